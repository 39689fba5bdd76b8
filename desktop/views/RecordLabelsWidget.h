#pragma once
#include "toolkit/helpers/ConnectionHelper.h"
#include <QStringList>
#include <QVector>
#include <QWidget>

class KorvantisModel;
class QComboBox;
class QLineEdit;
struct RecordLabel;

// The record-labels panel: the ten labels of the record-labels model, each with a button that
// adds its text as an annotation to the open record, its editable text and its Ctrl hot key.
// Ctrl with a bound key anywhere in the system adds the same annotation.
class RecordLabelsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RecordLabelsWidget(KorvantisModel *model, QWidget *parent = nullptr);
    ~RecordLabelsWidget() override;

    // "unknown", the digits, F1 to F12 and the offered letters, in the combo boxes' order.
    static const QStringList &keyNames();

private:
    void showLabels(const QVector<RecordLabel> &labels);

    ConnectionHelper m_connections;
    QVector<QLineEdit *> m_texts; // one per slot
    QVector<QComboBox *> m_keys;
};

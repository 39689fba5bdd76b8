#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"
#include "core/common/ResultRecords.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QTextEdit;

// The "Custom" view: the current value of every user-defined algorithm visible to control, in its
// colour (a formula switched off says why beside it), and a collapsible editor of the algorithm
// definitions (setting CustomAlgorithms).
class CustomRhythmsWidget : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    explicit CustomRhythmsWidget(KorvantisModel *model, QWidget *parent = nullptr);

    void setItemsVisible(bool visible);

    QLabel *valueLabel() const { return m_label; }
    QTextEdit *editor() const { return m_editor; }
    QPushButton *toggleButton() const { return m_toggle; }
    // The rich text of the value table for the engine's current algorithms and values.
    QString valueTable() const;

private:
    void applyText(const QString &text);
    void showEditor(bool shown);

    QLabel *m_label = nullptr;
    QPushButton *m_toggle = nullptr;
    QTextEdit *m_editor = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_editingWidgets;
};

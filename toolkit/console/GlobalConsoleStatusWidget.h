#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

class QGridLayout;
class QLabel;

// A two-column grid of the console's named status texts or running averages, following the
// console through queued connections.
class GlobalConsoleStatusWidget : public QWidget
{
    Q_OBJECT
public:
    enum ViewType { Averages = 0, Status = 1 };
    Q_ENUM(ViewType)

    explicit GlobalConsoleStatusWidget(ViewType type = Status, QWidget *parent = nullptr);

    ViewType viewType() const { return m_type; }

    using QWidget::update;

public slots:
    void refill();
    void update(QString name, QString value);
    void update(QString name, double value);
    void updateAll();
    void setPrecision(uchar precision);

private:
    ViewType m_type;
    uchar m_precision = 2;
    QMap<QString, QLabel *> m_valueLabels;
    QList<QLabel *> m_labels;
    QGridLayout *m_layout;
};

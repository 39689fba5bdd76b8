#pragma once

#include <QWidget>

// The console window: the lines on the left, averages above statuses on the right.
class GlobalConsoleTotalWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GlobalConsoleTotalWidget(QWidget *parent = nullptr);

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
};

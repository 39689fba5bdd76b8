#pragma once

#include <QTimeEdit>

// A duration field whose format follows the largest duration and whose steps follow the edited
// section (100 ms, 1 s, 1 min, 1 h).
class TimeEdit : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TimeEdit(QWidget *parent = nullptr);

    void setMaxMsAndAutoFormat(int maxMs, bool withMilliseconds);
    void setMaxTimeAndAutoFormat(const QTime &maxTime, bool withMilliseconds);

    void stepBy(int steps) override;
};

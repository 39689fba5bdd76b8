/*
 * Keeps a time field's display format, maximum and arrow steps in terms of one millisecond count
 * since midnight.
 */
#include "desktop/kit/TimeEdit.h"

TimeEdit::TimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    setWrapping(true);
}

// The format grows outward from the seconds: 90000 with milliseconds gives "mm:ss.zzz" and a
// maximum of 00:01:30.
void TimeEdit::setMaxMsAndAutoFormat(int maxMs, bool withMilliseconds)
{
    QString format = QStringLiteral("ss");
    if (withMilliseconds)
        format += QStringLiteral(".zzz");
    if (maxMs > 0)
        format.prepend(QStringLiteral("mm:"));
    if (maxMs > 3600000)
        format.prepend(QStringLiteral("hh:"));
    setDisplayFormat(format);
    setMaximumTime(QTime(0, 0).addMSecs(maxMs));
}

void TimeEdit::setMaxTimeAndAutoFormat(const QTime &maxTime, bool withMilliseconds)
{
    // An invalid time counts as 0, which leaves just the seconds in the format.
    setMaxMsAndAutoFormat(maxTime.isValid() ? maxTime.msecsSinceStartOfDay() : 0, withMilliseconds);
}

void TimeEdit::stepBy(int steps)
{
    int stepMs = 0;
    switch (currentSection()) {
    case MSecSection:
        stepMs = 100;
        break;
    case SecondSection:
        stepMs = 1000;
        break;
    case MinuteSection:
        stepMs = 60000;
        break;
    case HourSection:
        stepMs = 3600000;
        break;
    default:
        break;
    }
    const QTime current = time();
    const qint64 currentMs = current.isValid() ? current.msecsSinceStartOfDay() : 0;
    // The product is taken in 64 bits, since 600 hour steps (2160000000 ms) would overflow an int.
    const qint64 target = currentMs + qint64(stepMs) * steps;
    // Stepping stops at zero and at the maximum. Whole milliseconds carry between sections, so
    // 00:59 plus one second becomes 01:00.
    if (target > 0) {
        const qint64 limited = std::min<qint64>(target, maximumTime().msecsSinceStartOfDay());
        const QTime next = QTime(0, 0).addMSecs(int(limited));
        if (next != current)
            setTime(next);
    } else {
        setTime(QTime(0, 0, 0, 0));
    }
}

#include "toolkit/helpers/TextHelper.h"

namespace TextHelper {

QString DateTimeFileString(QDateTime time, bool withMilliseconds)
{
    if (!time.isValid())
        time = QDateTime::currentDateTime();
    return time.toString(withMilliseconds ? QStringLiteral("yyyy.MM.dd-hh.mm.ss.zzz")
                                          : QStringLiteral("yyyy.MM.dd-hh.mm.ss"));
}

QString TimeToText(double seconds, bool withMilliseconds)
{
    const qint64 totalMs = qint64(seconds * 1000.0);
    const qint64 totalSeconds = qint64(seconds);
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 secs = totalSeconds % 60;
    QString text = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    if (hours >= 1)
        text = QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0')) + text;
    if (withMilliseconds)
        text += QStringLiteral(".%1").arg(totalMs % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace TextHelper

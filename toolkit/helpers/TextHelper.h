#pragma once

#include <QDateTime>
#include <QString>

namespace TextHelper {

// File-name time stamp "yyyy.MM.dd-hh.mm.ss", with ".zzz" appended on request; an invalid time
// means now.
QString DateTimeFileString(QDateTime time = QDateTime(), bool withMilliseconds = false);

// Duration text "mm:ss" ("hh:mm:ss" from one hour on), with ".zzz" on request; parts truncated.
QString TimeToText(double seconds, bool withMilliseconds = false);

} // namespace TextHelper

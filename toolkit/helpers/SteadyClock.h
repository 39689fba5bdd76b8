#pragma once

#include <QtGlobal>

// Milliseconds on the system's monotonic clock: it moves on at the pace of real time and never
// jumps when the wall clock is set (a time server's step, a user's change), so durations and the
// pacing of devices are measured on it. Its zero is arbitrary (commonly the machine's start);
// the values are never 0.
namespace SteadyClock {

qint64 nowMs();

} // namespace SteadyClock

/*
 * Converts the time between calls into whole samples, keeping the remainder for the next call.
 */
#include "devices/virtual/SamplePacer.h"

#include "toolkit/console/GlobalConsole.h"

#include <cmath>

int SamplePacer::samplesDue(qint64 nowMs)
{
    // Zero stands for no earlier tick, so there is no interval to measure yet.
    if (lastTickTime == 0 || nowMs < lastTickTime) {
        lastTickTime = nowMs;
        return 0;
    }
    qint64 elapsedMs = nowMs - lastTickTime;
    lastTickTime = nowMs;
    if (elapsedMs > MaxCatchUpMs) {
        GlobalConsole::writeLine(QStringLiteral("A virtual device's tick came %1 ms late: %2 ms of samples are left out")
                                     .arg(elapsedMs)
                                     .arg(elapsedMs - MaxCatchUpMs));
        elapsedMs = MaxCatchUpMs;
    }
    // At 0.125 samples per ms, 50 ms ticks give 6.25 each: three yield 6 and the fourth 7.
    const float due = float(elapsedMs) * samplesPerMs + sampleCarry;
    // A rate a file declares badly (infinite, not a number) must not become a sample count.
    if (!(due >= 0 && due < 2147483648.0f)) {
        sampleCarry = 0;
        return 0;
    }
    const float whole = std::floor(due);
    sampleCarry = due - whole;
    return int(whole);
}

#include "devices/virtual/SamplePacer.h"

#include <cmath>

int SamplePacer::samplesDue(qint64 nowMs)
{
    if (lastTickTime == 0 || nowMs < lastTickTime) {
        lastTickTime = nowMs;
        return 0;
    }
    const float due = float(nowMs - lastTickTime) * samplesPerMs + sampleCarry;
    lastTickTime = nowMs;
    // A rate a file declares badly (infinite, not a number) must not become a sample count.
    if (!(due >= 0 && due < 2147483648.0f)) {
        sampleCarry = 0;
        return 0;
    }
    const float whole = std::floor(due);
    sampleCarry = due - whole;
    return int(whole);
}

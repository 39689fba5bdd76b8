#include "toolkit/helpers/SteadyClock.h"

#include <QElapsedTimer>

#include <algorithm>

namespace SteadyClock {

qint64 nowMs()
{
    QElapsedTimer timer;
    timer.start();
    // Callers keep 0 for "no time taken yet".
    return std::max<qint64>(1, timer.msecsSinceReference());
}

} // namespace SteadyClock

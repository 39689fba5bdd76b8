/*
 * Bounds a script's run through a small state shared by two threads. The evaluating thread arms it
 * with a start time and a limit, runs the engine unlocked and disarms it; the watcher sleeps until
 * armed, then compares time and memory with the limits at each look and interrupts the engine.
 * m_mutex guards that state, and m_changed wakes the watcher when it is armed, disarmed or
 * stopped.
 */
#include "core/algorithms/ScriptWatchdog.h"

#include <QJSEngine>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr auto LookInterval = std::chrono::milliseconds(1);

std::chrono::nanoseconds clockTime(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

ScriptWatchdog::ScriptWatchdog(QJSEngine *engine) : m_engine(engine)
{
    // Started in the body, when the other members are already constructed, since the new thread
    // uses the mutex and the flags at once.
    m_thread = std::thread([this] { watch(); });
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

qint64 ScriptWatchdog::residentBytes()
{
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128] = {};
    const ssize_t length = ::read(file, text, sizeof(text) - 1);
    ::close(file);
    if (length <= 0)
        return 0;
    // "size resident shared ...", in pages.
    char *end = nullptr;
    std::strtoll(text, &end, 10);
    // Parsing goes on where the first number ended: "5000 1200 300" gives 1200 pages, which is
    // 4915200 bytes with pages of 4096.
    const long long pages = std::strtoll(end, nullptr, 10);
    return qint64(pages) * qint64(sysconf(_SC_PAGESIZE));
}

QJSValue ScriptWatchdog::evaluate(const QString &program, std::chrono::microseconds timeLimit)
{
    // The watcher reads this thread's clock; without one, the wall clock stands in.
    clockid_t clock = CLOCK_MONOTONIC;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
        clock = CLOCK_MONOTONIC;
    const std::chrono::nanoseconds start = clockTime(clock);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        // A short evaluation can end and another begin while the watcher is not holding the lock;
        // the new number tells it that its start memory is out of date.
        ++m_evaluation;
        m_outcome = Outcome::Finished;
        m_limit = timeLimit;
        m_clock = clock;
        m_startTime = start;
    }
    m_changed.notify_all();

    const QJSValue result = m_engine->evaluate(program, QString(), 1);

    const auto taken = std::chrono::duration_cast<std::chrono::microseconds>(clockTime(clock) - start);
    bool interrupted = false;
    {
        // Once disarmed under the lock, the watchdog can no longer interrupt this evaluation.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_lastTime = taken;
        interrupted = m_outcome != Outcome::Finished;
    }
    m_changed.notify_all();
    // The flag stays set on the engine until it is reset, and later evaluations would abort at
    // once.
    if (interrupted)
        m_engine->setInterrupted(false);
    return result;
}

ScriptWatchdog::Outcome ScriptWatchdog::lastOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outcome;
}

std::chrono::microseconds ScriptWatchdog::lastTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastTime;
}

// Call with m_mutex held: evaluate rewrites the clock and the start time for each run.
std::chrono::nanoseconds ScriptWatchdog::evaluatingThreadTime() const
{
    return clockTime(m_clock) - m_startTime;
}

void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const quint64 evaluation = m_evaluation;
        // The memory held when the evaluation began; read without the lock, which the
        // evaluating thread needs to finish.
        lock.unlock();
        const qint64 startMemory = residentBytes();
        lock.lock();
        // Most evaluations end long before the first look.
        while (!m_stopping && m_armed && m_evaluation == evaluation) {
            if (m_changed.wait_for(lock, LookInterval, [&] { return m_stopping || !m_armed || m_evaluation != evaluation; }))
                break;
            Outcome outcome = Outcome::Finished;
            // Time is tested first, so a script over both limits counts as timed out. Growth of
            // exactly 64 MiB still passes, and an unreadable start value of 0 turns the memory
            // test off.
            if (evaluatingThreadTime() >= m_limit)
                outcome = Outcome::TimedOut;
            else if (startMemory > 0 && residentBytes() - startMemory > MemoryLimitBytes)
                outcome = Outcome::OutOfMemory;
            if (outcome == Outcome::Finished)
                continue;
            m_outcome = outcome;
            m_engine->setInterrupted(true);
            // Wait for the interrupted evaluation to disarm before watching the next one.
            m_changed.wait(lock, [&] { return m_stopping || !m_armed || m_evaluation != evaluation; });
        }
    }
}

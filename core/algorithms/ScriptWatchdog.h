#pragma once

#include <QJSValue>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

class QJSEngine;

// Runs script evaluations with a time and a memory limit: a thread of its own looks at the
// evaluation in progress every millisecond and interrupts the engine (QJSEngine::setInterrupted)
// when it has taken more processor time than its limit, or when the process's resident memory
// has grown by more than MemoryLimitBytes since it began. Processor time, not the wall clock:
// on a busy machine a short script waits for a core, and that is not its fault.
class ScriptWatchdog
{
public:
    enum class Outcome { Finished, TimedOut, OutOfMemory };

    static constexpr qint64 MemoryLimitBytes = qint64(64) << 20;

    explicit ScriptWatchdog(QJSEngine *engine);
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    // Evaluates the program in the engine; an interrupted evaluation comes back as an error.
    QJSValue evaluate(const QString &program, std::chrono::microseconds timeLimit);
    // How the last evaluate ended, and the processor time it took.
    Outcome lastOutcome() const;
    std::chrono::microseconds lastTime() const;

    // The process's resident memory in bytes (0 where it cannot be read).
    static qint64 residentBytes();

private:
    void watch();
    std::chrono::nanoseconds evaluatingThreadTime() const;

    QJSEngine *m_engine;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_stopping = false;
    quint64 m_evaluation = 0; // counts the evaluations, so the watcher tells one from the next
    Outcome m_outcome = Outcome::Finished;
    std::chrono::microseconds m_lastTime{0};
    std::chrono::microseconds m_limit{0};
    std::chrono::nanoseconds m_startTime{0};
    clockid_t m_clock = CLOCK_MONOTONIC; // the evaluating thread's processor-time clock
    std::thread m_thread;
};

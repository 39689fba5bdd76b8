#pragma once

#include <QJSValue>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Runs script evaluations with a time limit: a thread of its own waits for the deadline of the
// evaluation in progress and interrupts the engine (QJSEngine::setInterrupted) when it passes,
// so a runaway script cannot hold the calling thread.
class ScriptWatchdog
{
public:
    explicit ScriptWatchdog(QJSEngine *engine);
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    // Evaluates the program in the engine; an interrupted evaluation comes back as an error.
    QJSValue evaluate(const QString &program, int timeLimitMs);
    // True when the last evaluate was interrupted.
    bool lastTimedOut() const;

private:
    void watch();

    QJSEngine *m_engine;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_stopping = false;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};

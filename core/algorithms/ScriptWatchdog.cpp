#include "core/algorithms/ScriptWatchdog.h"

#include <QJSEngine>

ScriptWatchdog::ScriptWatchdog(QJSEngine *engine) : m_engine(engine)
{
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

QJSValue ScriptWatchdog::evaluate(const QString &program, int timeLimitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_timedOut = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    }
    m_changed.notify_all();

    const QJSValue result = m_engine->evaluate(program, QString(), 1);

    bool timedOut = false;
    {
        // Once disarmed under the lock, the watchdog can no longer interrupt this evaluation.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        timedOut = m_timedOut;
    }
    m_changed.notify_all();
    if (timedOut)
        m_engine->setInterrupted(false);
    return result;
}

bool ScriptWatchdog::lastTimedOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timedOut;
}

void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const auto deadline = m_deadline;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_armed
            && !m_timedOut && std::chrono::steady_clock::now() >= m_deadline) {
            m_timedOut = true;
            m_engine->setInterrupted(true);
        }
        // Wait for the interrupted evaluation to disarm before watching the next one.
        while (m_armed && m_timedOut && !m_stopping)
            m_changed.wait(lock);
    }
}

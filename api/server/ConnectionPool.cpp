#include "api/server/ConnectionPool.h"

#include "toolkit/console/GlobalConsole.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <locale.h>
#include <chrono>

class ConnectionPool::ConnectionThread : public QThread
{
public:
    ConnectionThread(ConnectionPool &pool, std::function<void()> first) : m_pool(pool), m_first(std::move(first))
    {
        setObjectName(QStringLiteral("ApiConnection"));
    }

protected:
    void run() override
    {
        // The HTTP library compares header names with the C library's tolower, which follows the
        // locale the program was started in: under a Turkish one "I" does not become "i", so
        // "CONNECTION" or "TRANSFER-ENCODING" would go unrecognised. The connections keep to C.
        static const locale_t plainC = newlocale(LC_ALL_MASK, "C", locale_t(0));
        uselocale(plainC);
        m_pool.serve(this, std::move(m_first));
    }

private:
    ConnectionPool &m_pool;
    std::function<void()> m_first;
};

ConnectionPool::~ConnectionPool()
{
    stopAndJoin(0, [] {});
}

void ConnectionPool::enqueue(std::function<void()> request)
{
    joinFinished();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_idleThreads > int(m_waiting.size()) || m_poolThreads >= MaxThreads) {
        m_waiting.push_back(std::move(request));
        m_wake.notify_one();
        return;
    }
    ++m_poolThreads;
    auto *thread = new ConnectionThread(*this, std::move(request));
    m_threads.push_back(thread);
    thread->start();
}

void ConnectionPool::serve(ConnectionThread *thread, std::function<void()> request)
{
    for (;;) {
        if (request) {
            request();
            request = nullptr;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_idleThreads;
        const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(IdleThreadMs),
                                           [this] { return !m_waiting.empty() || m_stopping; });
        --m_idleThreads;
        if (!m_waiting.empty()) {
            request = std::move(m_waiting.front());
            m_waiting.pop_front();
            continue;
        }
        if (m_stopping || (!woken && m_poolThreads > 1)) {
            --m_poolThreads;
            m_finished.push_back(thread);
            return;
        }
    }
}

void ConnectionPool::joinFinished()
{
    std::vector<ConnectionThread *> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done.swap(m_finished);
        for (ConnectionThread *thread : done)
            m_threads.erase(std::find(m_threads.begin(), m_threads.end(), thread));
    }
    // Each has left its loop; wait() only sees it return from run().
    for (ConnectionThread *thread : done) {
        thread->wait();
        delete thread;
    }
}

bool ConnectionPool::stopAndJoin(int deadlineMs, const std::function<void()> &whileWaiting)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    const QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        joinFinished();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_threads.empty())
                return true;
        }
        if (deadline.hasExpired())
            break;
        whileWaiting();
        QThread::msleep(2);
    }
    std::vector<ConnectionThread *> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_threads);
        m_finished.clear();
    }
    GlobalConsole::writeLine(QStringLiteral("API connection pool: %1 threads still running after %2 ms, terminated")
                                 .arg(left.size())
                                 .arg(deadlineMs));
    constexpr int TerminateWaitMs = 1000;
    for (ConnectionThread *thread : left) {
        thread->terminate();
        // A thread blocked where it cannot be cancelled (a futex wait) never ends: the program,
        // ending, leaves it rather than waiting for ever.
        if (thread->wait(TerminateWaitMs)) {
            delete thread;
        } else {
            m_leftBehind = true;
            GlobalConsole::writeLine(QStringLiteral("API connection pool: a thread did not end, left behind"));
        }
    }
    return false;
}

#include "core/engine/RecordWriterThread.h"

#include <utility>

RecordWriterThread::RecordWriterThread(qint64 batchMs, std::chrono::milliseconds gatherTime,
                                       qint64 limitMs)
    : m_batchMs(batchMs), m_gatherTime(gatherTime), m_limitMs(limitMs)
{
}

RecordWriterThread::~RecordWriterThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void RecordWriterThread::post(Job job, qint64 durationMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_unfinishedMs > m_limitMs) {
        ++m_waiters;
        m_wake.notify_one();
        m_progress.wait(lock, [this] { return m_unfinishedMs <= m_limitMs; });
        --m_waiters;
    }
    // An idle writer needs a call for the first job; a gathering one wakes by itself when its
    // gather time is up, or needs a call once the batch is full.
    const bool wake = m_idle || (m_queuedMs < m_batchMs && m_queuedMs + durationMs >= m_batchMs);
    m_queue.push_back({std::move(job), durationMs});
    m_queuedMs += durationMs;
    m_unfinishedMs += durationMs;
    ++m_unfinished;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    lock.unlock();
    if (wake)
        m_wake.notify_one();
}

void RecordWriterThread::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_unfinished == 0)
        return;
    ++m_waiters;
    m_wake.notify_one();
    m_progress.wait(lock, [this] { return m_unfinished == 0; });
    --m_waiters;
}

void RecordWriterThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, m_gatherTime, [this] {
            return m_queuedMs >= m_batchMs || m_waiters > 0 || m_stopping;
        });
        if (m_queue.empty()) {
            if (m_stopping)
                return;
            // Nothing came within a gather time: sleep until the next job comes.
            m_idle = true;
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            m_idle = false;
            continue; // gather the batch that job begins
        }
        std::deque<Queued> batch;
        batch.swap(m_queue);
        m_queuedMs = 0;
        lock.unlock();
        qint64 doneMs = 0;
        for (Queued &queued : batch) {
            queued.job();
            doneMs += queued.durationMs;
            queued.job = nullptr; // its data goes now, not with the whole batch
        }
        lock.lock();
        m_unfinishedMs -= doneMs;
        m_unfinished -= int(batch.size());
        m_progress.notify_all();
    }
}

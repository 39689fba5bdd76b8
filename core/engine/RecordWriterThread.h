#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// One thread that writes the record's data in the order it came, so that the engine's thread
// only copies each block into the open batch.
//
// Blocks are appended to the open batch; the writer takes it as a whole: after each batch it
// waits up to `gatherTime` on its own, and takes the open batch when that time is up or once it
// holds `batchMs` of data. So the appending thread wakes it at most once per batch (when the
// batch is full), and not at all while data comes slower than a batch per gather time. Only a
// writer that found nothing in a whole gather time sleeps until the next append wakes it.
// Whoever waits (drain, a full queue, the end) has the open batch written at once.
//
// There are two batches, the open one and the one being written, and they trade places: a
// batch's buffers are cleared after writing but keep their room, so a block costs no allocation
// and nothing is freed on another thread than the one that allocated it. Batch needs clear().
// Appends and the writer's hand-overs pass through one std::mutex, so the thread sanitizer sees
// every one of them. The thread starts with the first append.
template <typename Batch>
class RecordWriterThread
{
public:
    using Write = std::function<void(Batch &)>;

    // More than `limitMs` of data not yet written make the next append wait: a slow disk holds
    // the appending thread back instead of growing the batch.
    RecordWriterThread(Write write, qint64 batchMs, std::chrono::milliseconds gatherTime, qint64 limitMs)
        : m_write(std::move(write)), m_batchMs(batchMs), m_gatherTime(gatherTime), m_limitMs(limitMs)
    {
    }

    // Writes what is still open, then ends the thread and waits for it.
    ~RecordWriterThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    RecordWriterThread(const RecordWriterThread &) = delete;
    RecordWriterThread &operator=(const RecordWriterThread &) = delete;

    // Calls fill(batch) with the open batch, under the lock, for `durationMs` of data; first
    // waits while more than the limit is unwritten. Nothing is ever dropped.
    template <typename Fill>
    void append(qint64 durationMs, Fill &&fill)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_unwrittenMs > m_limitMs) {
            ++m_waiters;
            m_wake.notify_one();
            m_progress.wait(lock, [this] { return m_unwrittenMs <= m_limitMs; });
            --m_waiters;
        }
        fill(m_open);
        // An idle writer needs a call for the first append; a gathering one wakes by itself when
        // its gather time is up, or needs a call once the batch is full.
        const bool wake = m_idle || (m_openMs < m_batchMs && m_openMs + durationMs >= m_batchMs);
        m_openMs += durationMs;
        ++m_openAppends;
        m_unwrittenMs += durationMs;
        ++m_unwritten;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        lock.unlock();
        if (wake)
            m_wake.notify_one();
    }

    // Returns once everything appended so far is written.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_unwritten == 0)
            return;
        ++m_waiters;
        m_wake.notify_one();
        m_progress.wait(lock, [this] { return m_unwritten == 0; });
        --m_waiters;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait_for(lock, m_gatherTime, [this] {
                return m_openMs >= m_batchMs || m_waiters > 0 || m_stopping;
            });
            if (m_openAppends == 0) {
                if (m_stopping)
                    return;
                // Nothing came within a gather time: sleep until the next append.
                m_idle = true;
                m_wake.wait(lock, [this] { return m_openAppends > 0 || m_stopping; });
                m_idle = false;
                continue; // gather the batch that append begins
            }
            std::swap(m_open, m_writing);
            const qint64 writingMs = m_openMs;
            const int writingAppends = m_openAppends;
            m_openMs = 0;
            m_openAppends = 0;
            lock.unlock();
            m_write(m_writing);
            m_writing.clear();
            lock.lock();
            m_unwrittenMs -= writingMs;
            m_unwritten -= writingAppends;
            m_progress.notify_all();
        }
    }

    const Write m_write;
    const qint64 m_batchMs;
    const std::chrono::milliseconds m_gatherTime;
    const qint64 m_limitMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;     // to the writer: a full batch, an append when idle, a waiter, the end
    std::condition_variable m_progress; // to the waiters: a batch is written
    Batch m_open;                       // appended to under the lock
    Batch m_writing;                    // the writer's alone while it writes
    qint64 m_openMs = 0;
    int m_openAppends = 0;
    qint64 m_unwrittenMs = 0; // data open or being written
    int m_unwritten = 0;
    int m_waiters = 0;
    bool m_idle = false; // the writer sleeps until an append comes
    bool m_stopping = false;
    std::thread m_thread;
};

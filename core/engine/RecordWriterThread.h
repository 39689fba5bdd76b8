#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs the record's file work in the order it was queued, so that the engine's
// thread only hands each block's data over. The thread starts with the first job.
//
// The writer gathers jobs into batches before it runs them: after each batch it waits up to
// `gatherTime` on its own, and the batch is run when that time is up or once it holds `batchMs`
// of data. So the queuing thread wakes it at most once per batch (when the batch is full), and
// not at all while data comes slower than a batch per gather time. Only a writer that found
// nothing in a whole gather time sleeps until the next job wakes it. Whoever waits (drain, a
// full queue, the end) has the queue run at once.
// The jobs and their completion pass through one std::mutex, so the thread sanitizer sees every
// hand-over.
class RecordWriterThread
{
public:
    using Job = std::function<void()>;

    // More than `limitMs` of data not yet written make the next post wait: a slow disk holds the
    // queuing thread back instead of growing the queue.
    RecordWriterThread(qint64 batchMs, std::chrono::milliseconds gatherTime, qint64 limitMs);
    // Runs what is still queued, then ends the thread and waits for it.
    ~RecordWriterThread();
    RecordWriterThread(const RecordWriterThread &) = delete;
    RecordWriterThread &operator=(const RecordWriterThread &) = delete;

    // Queues a job that carries `durationMs` of data; first waits while more than the limit is
    // queued. Nothing is ever dropped.
    void post(Job job, qint64 durationMs);
    // Returns once every job queued so far has run.
    void drain();

private:
    struct Queued {
        Job job;
        qint64 durationMs;
    };

    void run();

    const qint64 m_batchMs;
    const std::chrono::milliseconds m_gatherTime;
    const qint64 m_limitMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;     // to the writer: a full batch, a job when idle, a waiter, the end
    std::condition_variable m_progress; // to the waiters: jobs have run
    std::deque<Queued> m_queue;
    qint64 m_queuedMs = 0;     // data of the jobs not yet taken by the writer
    qint64 m_unfinishedMs = 0; // data of the jobs queued or running
    int m_unfinished = 0;
    int m_waiters = 0;
    bool m_idle = false; // the writer sleeps until a job comes
    bool m_stopping = false;
    std::thread m_thread;
};

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// The threads that serve the API's HTTP requests or WebSocket messages (each server has a pool of
// its own): one request per thread, up to MaxThreads at once; a request beyond them waits for the
// first thread to finish. A thread that has finished waits for the next request, and idle threads
// beyond one end after IdleThreadMs. The threads are QThreads, so the commands they run may use Qt
// objects and local event loops.
class ConnectionPool
{
public:
    static constexpr int MaxThreads = 100;
    static constexpr int IdleThreadMs = 1000;

    ConnectionPool() = default;
    // Joins what stopAndJoin has not.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // Runs one request.
    void enqueue(std::function<void()> request);

    // Ends the idle threads and waits up to deadlineMs for the busy ones, calling whileWaiting
    // every few milliseconds. Threads still running then are terminated as a last resort (logged);
    // returns false in that case.
    bool stopAndJoin(int deadlineMs, const std::function<void()> &whileWaiting);
    // True once stopAndJoin has left a thread that a forced end could not stop: it may still
    // wake and use the pool.
    bool leftThreadsBehind() const { return m_leftBehind; }

private:
    class ConnectionThread;

    void serve(ConnectionThread *thread, std::function<void()> request);
    void joinFinished();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_waiting;
    std::vector<ConnectionThread *> m_threads;
    std::vector<ConnectionThread *> m_finished;
    int m_poolThreads = 0;
    int m_idleThreads = 0;
    bool m_stopping = false;
    bool m_leftBehind = false; // written and read by the thread that stops the pool
};

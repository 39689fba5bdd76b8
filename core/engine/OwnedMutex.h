#pragma once

#include <QThread>

#include <atomic>
#include <mutex>

// A non-recursive mutex that remembers which thread holds it. The engine holds its data lock
// for the whole block step, signal emissions included, so a receiver connected directly runs
// under it; such a receiver must not call an operation that takes the lock again. Debug builds
// stop on that mistake; release builds let the holding thread go on without locking a second
// time (it already has the data to itself) instead of deadlocking.
class OwnedMutex
{
public:
    bool heldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == QThread::currentThreadId();
    }

    class Locker
    {
    public:
        explicit Locker(OwnedMutex &mutex) : m_mutex(mutex)
        {
            Q_ASSERT_X(!mutex.heldByCurrentThread(), "CortexCore",
                       "the engine's data lock was taken again by the thread that holds it "
                       "(a receiver connected directly to the block step called a locking getter)");
            m_locked = !mutex.heldByCurrentThread();
            if (m_locked) {
                m_mutex.m_mutex.lock();
                m_mutex.m_owner.store(QThread::currentThreadId(), std::memory_order_relaxed);
            }
        }
        ~Locker()
        {
            if (m_locked) {
                m_mutex.m_owner.store(nullptr, std::memory_order_relaxed);
                m_mutex.m_mutex.unlock();
            }
        }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        OwnedMutex &m_mutex;
        bool m_locked = false;
    };

private:
    // std::mutex rather than QMutex: the thread sanitizer sees every hand-over of a std::mutex.
    std::mutex m_mutex;
    std::atomic<Qt::HANDLE> m_owner{nullptr};
};

#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Runs work on the thread of this object (its owner's thread) and waits for it: called on that
// thread the work runs at once; called on another thread it is queued, the owner's event loop
// runs it, and the caller blocks until it has run. Work still queued when the object is
// destroyed is dropped and its callers are released.
//
// The work and its completion pass through a std::mutex, not through the event's arguments, so
// the thread sanitizer sees the hand-over in both directions.
class OwnerThreadCalls : public QObject
{
    Q_OBJECT
public:
    explicit OwnerThreadCalls(QObject *parent = nullptr);
    ~OwnerThreadCalls() override;

    // False when the work was dropped without running.
    bool run(const std::function<void()> &work);
    // Calls handed over from other threads and not yet run.
    int queuedCalls() const;
    // Runs the queued calls of every OwnerThreadCalls living on the calling thread, for a thread
    // that waits for others without running its event loop (a server joining its threads while
    // they wait for calls to this thread).
    static void runPendingOnThisThread();

private slots:
    void runQueued();

private:
    struct Call {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool ran = false;
        void finish(bool hasRun);
    };

    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<Call>> m_queue;
};

/*
 * Passes a function between threads through a shared Call: run queues it and sleeps on the call's
 * condition variable, runQueued on the owning thread takes it out, runs it and wakes the sleeper,
 * and the destructor wakes whoever is left with false. The registry, the queue and each call have
 * separate locks, and none of them is held while work runs, so work may hand over further calls.
 */
#include "core/engine/OwnerThreadCalls.h"

#include <QList>
#include <QPointer>
#include <QThread>

#include <set>

namespace {
// Every living OwnerThreadCalls, for runPendingOnThisThread.
std::mutex registryMutex;
std::set<OwnerThreadCalls *> &registry()
{
    // Built on first use, so an object constructed during static initialisation finds it ready.
    static std::set<OwnerThreadCalls *> objects;
    return objects;
}
} // namespace

OwnerThreadCalls::OwnerThreadCalls(QObject *parent) : QObject(parent)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().insert(this);
}

OwnerThreadCalls::~OwnerThreadCalls()
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(this);
    }
    std::deque<std::shared_ptr<Call>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
    // Finished after m_mutex is released; each waiting run then returns false.
    for (const auto &call : dropped)
        call->finish(false);
}

void OwnerThreadCalls::Call::finish(bool hasRun)
{
    {
        // Set under the lock the waiter tests done with, or the wake-up could fall between its
        // test and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ran = hasRun;
    }
    finished.notify_all();
}

bool OwnerThreadCalls::run(const std::function<void()> &work)
{
    // Queueing here would make the thread wait for itself.
    if (QThread::currentThread() == thread()) {
        work();
        return true;
    }
    // Shared, because the caller can return as soon as done is set, while finish has yet to notify
    // on the condition variable.
    auto call = std::make_shared<Call>();
    call->work = work;
    {
        // Posted under the lock, so the destructor cannot run between queueing and posting.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(call);
        QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(call->mutex);
    call->finished.wait(lock, [&call] { return call->done; });
    return call->ran;
}

int OwnerThreadCalls::queuedCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queue.size());
}

void OwnerThreadCalls::runPendingOnThisThread()
{
    // Guarded pointers: a call may delete another object of this thread.
    QList<QPointer<OwnerThreadCalls>> here;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (OwnerThreadCalls *calls : registry()) {
            if (calls->thread() == QThread::currentThread())
                here.append(calls);
        }
    }
    for (const QPointer<OwnerThreadCalls> &calls : here) {
        if (calls)
            calls->runQueued();
    }
}

void OwnerThreadCalls::runQueued()
{
    // One event may empty the whole queue; the events posted for the other calls then find nothing
    // and return.
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty())
                return;
            call = m_queue.front();
            m_queue.pop_front();
        }
        call->work();
        call->finish(true);
    }
}

#include "toolkit/threads/ThreadRegistry.h"

#include "toolkit/console/GlobalConsole.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace {

// QPointer, so a thread deleted by its owner before shut-down reads as null instead of dangling.
std::mutex registryMutex;
QList<QPointer<QThread>> registry;

// How long to wait for a thread that was terminated to be gone.
constexpr int TerminateWaitMs = 1000;

} // namespace

void registerThread(QThread *thread)
{
    std::lock_guard<std::mutex> locker(registryMutex);
    registry.append(QPointer<QThread>(thread));
}

QList<QThread *> registeredThreads()
{
    std::lock_guard<std::mutex> locker(registryMutex);
    QList<QThread *> threads;
    threads.reserve(registry.size());
    for (const QPointer<QThread> &thread : qAsConst(registry))
        threads.append(thread.data());
    return threads;
}

int clearRegisteredThreads(int waitMs)
{
    QList<QPointer<QThread>> entries;
    {
        std::lock_guard<std::mutex> locker(registryMutex);
        entries.swap(registry);
    }
    qDebug() << "CLEARING THREADS" << entries.size();

    // Ask every running thread to stop first, so they all wind down during the same wait.
    QList<QThread *> running;
    for (const QPointer<QThread> &thread : qAsConst(entries)) {
        if (thread && thread->isRunning()) {
            running.append(thread.data());
            thread->requestInterruption();
            thread->quit();
        }
    }

    const QDeadlineTimer deadline(qMax(0, waitMs));
    int unfinished = 0;
    int number = 0;
    for (const QPointer<QThread> &thread : qAsConst(entries)) {
        if (!thread)
            continue;
        ++number;
        const bool wasRunning = running.contains(thread.data());
        if (wasRunning) {
            ++unfinished;
            // A thread cannot wait for itself; it ends when the caller returns.
            const bool self = thread == QThread::currentThread();
            if (!self && !thread->wait(deadline)) {
                GlobalConsole::writeLine(QStringLiteral("Thread %1 did not stop in time, terminating it")
                                             .arg(thread->objectName()));
                thread->terminate();
                thread->wait(TerminateWaitMs);
            }
            qDebug().noquote() << QStringLiteral("#%1:%2").arg(number).arg(thread->objectName())
                               << "WAS UNFINISHED";
        } else {
            qDebug().noquote() << QStringLiteral("#%1:%2").arg(number).arg(thread->objectName());
        }
    }
    qDebug() << "Total unfinished" << unfinished;
    return unfinished;
}

/*
 * Checks how registered threads are stopped and how a worker thread moves between working, idling
 * and ending, all with real threads. Small thread classes react differently to a stop: one watches
 * for interruption, one leaves its event loop, one ignores both. The registry cases register such
 * threads, clear the registry, and compare the debug lines and the returned count. Registry and
 * console text are shared by the whole process, so they are emptied after each case.
 */
#include "common/TestSupport.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/threads/ThreadRegistry.h"
#include "toolkit/threads/WVThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Polls until the condition holds or ten seconds pass.
template <typename Condition>
bool eventually(Condition condition)
{
    // The condition is tested before the clock, so one that already holds succeeds without
    // sleeping.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(10000))
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A thread that runs until it is asked to stop and then records that it ended on its own.
class PoliteThread : public QThread
{
public:
    explicit PoliteThread(const QString &name) { setObjectName(name); }
    // Atomic, because the thread writes these flags while the test reads them.
    std::atomic<bool> running{false};
    std::atomic<bool> endedNormally{false};

protected:
    void run() override
    {
        running = true;
        while (!isInterruptionRequested())
            msleep(1);
        // Reached only when run() returns by itself; a terminated thread leaves the flag false.
        endedNormally = true;
    }
};

// A thread that runs its event loop; quit() ends it.
class LoopThread : public QThread
{
public:
    explicit LoopThread(const QString &name) { setObjectName(name); }
    std::atomic<bool> endedNormally{false};

protected:
    void run() override
    {
        exec();
        endedNormally = true;
    }
};

// A thread that ignores every request until the test lets it go.
class StubbornThread : public QThread
{
public:
    explicit StubbornThread(const QString &name) { setObjectName(name); }
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};

protected:
    void run() override
    {
        running = true;
        while (!release)
            msleep(5);
    }
};

// Counts its calls; every work step takes a little time, so "currently processing" can be seen.
class CountingThread : public WVThread
{
public:
    explicit CountingThread(int idlePauseMs = 100) { m_idlePauseMs = idlePauseMs; }
    std::atomic<int> starts{0};
    std::atomic<int> works{0};
    std::atomic<int> ends{0};
    std::atomic<bool> sawProcessingFlag{false};
    std::atomic<bool> workBeforeStart{false};
    // A plain pointer will do: the tests expect endwork() on the thread that calls finish(), so
    // the same thread writes and reads it.
    QThread *endworkThread = nullptr;

    void startwork() override { ++starts; }
    void work() override
    {
        // Stays set once raised, so a single early step is still seen at the end of the test.
        if (starts == 0)
            workBeforeStart = true;
        if (isCurrentlyProcessing())
            sawProcessingFlag = true;
        ++works;
        msleep(1);
    }
    void endwork() override
    {
        ++ends;
        endworkThread = QThread::currentThread();
    }
};

} // namespace

class ThreadsTest : public QObject
{
    Q_OBJECT

    QStringList clearAndCapture(int waitMs, int *unfinished)
    {
        // The capture still holds earlier lines, so its size marks where this call's output
        // begins: with 7 lines before and 9 after, mid(7) gives the last two.
        const int before = TestSupport::capturedDebug().size();
        *unfinished = clearRegisteredThreads(waitMs);
        return TestSupport::capturedDebug().mid(before);
    }

private slots:
    void initTestCase() { TestSupport::captureDebugOutput(); }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }
    // Without this, the "terminating" text logged by the stubborn case would fail a later case
    // that checks for its absence.
    void cleanup()
    {
        clearRegisteredThreads();
        GlobalConsole::freeData();
    }

    void emptyRegistry()
    {
        // Starts at -1 so that a 0 afterwards shows the count was really returned.
        int unfinished = -1;
        QCOMPARE(clearAndCapture(100, &unfinished), (QStringList{"CLEARING THREADS 0", "Total unfinished 0"}));
        QCOMPARE(unfinished, 0);
        QCOMPARE(clearAndCapture(100, &unfinished), (QStringList{"CLEARING THREADS 0", "Total unfinished 0"}));
    }

    void registryKeepsOrderAndForgetsDeletedThreads()
    {
        QThread first;
        first.setObjectName("first");
        // Held by pointer so it can be destroyed in the middle of the test while its neighbours
        // live on.
        auto gone = std::make_unique<QThread>();
        QThread last;
        last.setObjectName("last");
        registerThread(&first);
        registerThread(gone.get());
        registerThread(&last);
        QCOMPARE(registeredThreads(), (QList<QThread *>{&first, gone.get(), &last}));
        gone.reset();
        QCOMPARE(registeredThreads(), (QList<QThread *>{&first, nullptr, &last}));

        // The heading counts all three slots, the null one too, but numbers go only to threads
        // that still exist, so the third slot prints as #2.
        int unfinished = -1;
        // A finished or never started thread is listed but not counted; a deleted one is skipped.
        QCOMPARE(clearAndCapture(100, &unfinished),
                 (QStringList{"CLEARING THREADS 3", "#1:first", "#2:last", "Total unfinished 0"}));
        QCOMPARE(unfinished, 0);
        QVERIFY(registeredThreads().isEmpty());
    }

    void cooperativeThreadsEndWithoutTermination()
    {
        PoliteThread polite("polite");
        LoopThread loop("loop");
        QThread finished;
        finished.setObjectName("finished");
        polite.start();
        loop.start();
        finished.start();
        finished.quit();
        // Ended before it is registered, so it must be listed as #2 without adding to the count.
        QVERIFY(finished.wait(10000));
        QVERIFY(eventually([&] { return polite.running.load() && loop.isRunning(); }));
        registerThread(&polite);
        registerThread(&finished);
        registerThread(&loop);

        int unfinished = -1;
        const QStringList lines = clearAndCapture(10000, &unfinished);
        // "Unfinished" means still running when the clearing came to it, not that it failed to
        // stop: both threads end on their own here and still count, giving 2 of 3.
        QCOMPARE(lines, (QStringList{"CLEARING THREADS 3", "#1:polite WAS UNFINISHED", "#2:finished",
                                     "#3:loop WAS UNFINISHED", "Total unfinished 2"}));
        QCOMPARE(unfinished, 2);
        QVERIFY(polite.endedNormally);
        QVERIFY(loop.endedNormally);
        QVERIFY(!GlobalConsole::currentText().contains("terminating"));
    }

    void stubbornThreadIsTerminatedAndLogged()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("terminating a thread is not supported under the thread sanitizer");
#endif
        StubbornThread stubborn("stubborn");
        stubborn.start();
        QVERIFY(eventually([&] { return stubborn.running.load(); }));
        registerThread(&stubborn);

        int unfinished = -1;
        // The thread reacts to neither interruption nor quit(), so the short wait runs out and
        // termination has to follow; the console text confirms it.
        const QStringList lines = clearAndCapture(200, &unfinished);
        QCOMPARE(unfinished, 1);
        QVERIFY(lines.contains("#1:stubborn WAS UNFINISHED"));
        QVERIFY(lines.last() == "Total unfinished 1");
        QVERIFY(GlobalConsole::currentText().contains("Thread stubborn did not stop in time, terminating it"));
        // QThread::terminate() need not take effect at once, and the thread must have ended before
        // the local object is destroyed.
        QVERIFY(stubborn.wait(10000));
    }

    void workerLoopRunsWorkThenIdlesThenEnds()
    {
        CountingThread thread(5);
        std::atomic<int> idles{0};
        // Direct, because this thread runs no event loop here: a queued call would never be
        // delivered. The counter is atomic as it then grows on the worker's thread.
        connect(&thread, &WVThread::idle, &thread, [&] { ++idles; }, Qt::DirectConnection);
        QVERIFY(!thread.isWorking());
        thread.initAndStart();
        QVERIFY(thread.isWorking());
        QVERIFY(thread.isProcessing());
        QVERIFY(eventually([&] { return thread.works >= 5; }));
        QCOMPARE(thread.starts.load(), 1);
        QVERIFY(!thread.workBeforeStart);
        QVERIFY(thread.sawProcessingFlag);

        thread.stopProcessing();
        // The count is taken only once the step under way is over; otherwise that step could still
        // add one and break the comparison below.
        QVERIFY(eventually([&] { return !thread.isCurrentlyProcessing(); }));
        const int worksWhenStopped = thread.works;
        const int idlesWhenStopped = idles;
        // Three more idle rounds, say from 4 to 7, show that the loop is still turning while the
        // work count stands still.
        QVERIFY(eventually([&] { return idles >= idlesWhenStopped + 3; }));
        QCOMPARE(thread.works.load(), worksWhenStopped);

        thread.startProcessing();
        QVERIFY(eventually([&] { return thread.works > worksWhenStopped; }));

        thread.finish();
        QVERIFY(!thread.isWorking());
        // isWorking() turns false as soon as finish() returns, but the thread may still be leaving
        // its loop, so its end is waited for separately.
        QVERIFY(thread.wait(10000));
        QCOMPARE(thread.ends.load(), 1);
        QCOMPARE(thread.endworkThread, QThread::currentThread());
        // Stopping and resuming must not run startwork() a second time.
        QCOMPARE(thread.starts.load(), 1);
    }

    void finishBeforeInitLeavesThreadUnstarted()
    {
        CountingThread thread;
        // Even on a thread that was never started, finish() calls endwork() once, so an endwork()
        // must cope with startwork() not having run.
        thread.finish();
        QCOMPARE(thread.ends.load(), 1);
        QVERIFY(!thread.isRunning());
        QVERIFY(!thread.isWorking());
        QCOMPARE(thread.starts.load(), 0);
    }

    void initWithoutProcessingOnlyIdles()
    {
        CountingThread thread(5);
        std::atomic<int> idles{0};
        connect(&thread, &WVThread::idle, &thread, [&] { ++idles; }, Qt::DirectConnection);
        // Unlike initAndStart(), this starts the loop without asking for work, so rounds pass with
        // idle signals alone.
        thread.init();
        QVERIFY(eventually([&] { return idles >= 3; }));
        QCOMPARE(thread.works.load(), 0);
        thread.finish();
        QVERIFY(thread.wait(10000));
    }

    void destroyingARunningWorkerStopsIt()
    {
        auto thread = std::make_unique<CountingThread>(5);
        thread->initAndStart();
        // Makes sure the loop is really turning, so that the destructor meets a live thread and
        // not one that has yet to begin.
        QVERIFY(eventually([&] { return thread->works > 0; }));
        thread.reset(); // a running QThread destroyed without waiting would abort the process
    }

    void registryStopsAWorkerLoop()
    {
        CountingThread thread(5);
        thread.setObjectName("worker");
        thread.initAndStart();
        QVERIFY(eventually([&] { return thread.works > 0; }));
        registerThread(&thread);
        int unfinished = -1;
        const QStringList lines = clearAndCapture(10000, &unfinished);
        QCOMPARE(lines, (QStringList{"CLEARING THREADS 1", "#1:worker WAS UNFINISHED", "Total unfinished 1"}));
        // No wait() is needed first: the clearing has already waited for the thread, and the
        // missing "terminating" text shows that it left its loop by itself.
        QVERIFY(thread.isFinished());
        QVERIFY(!GlobalConsole::currentText().contains("terminating"));
    }
};

QTEST_GUILESS_MAIN(ThreadsTest)
#include "tst_threads.moc"

// The record's writer thread: batches run by themselves, an idle writer wakes for the next job,
// and nothing is lost or reordered.
#include "core/engine/RecordWriterThread.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
// Device-paced blocks of 40 ms: a batch of 200 ms, gathered for at most 100 ms.
constexpr qint64 BlockMs = 40;
} // namespace

class RecordWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void jobsRunWithoutAnyoneWaiting();
    void drainRunsEveryJobInOrder();
};

// A job that never fills a batch runs once its gather time is up; a writer that then idled
// (no job within a gather time) wakes for the next job by itself.
void RecordWriterTest::jobsRunWithoutAnyoneWaiting()
{
    RecordWriterThread writer(200, 100ms, 2000);
    std::atomic<int> ran{0};
    for (int round = 1; round <= 3; ++round) {
        writer.post([&ran] { ++ran; }, BlockMs);
        QTRY_COMPARE_WITH_TIMEOUT(ran.load(), round, 30000);
        std::this_thread::sleep_for(300ms); // the writer finds nothing and sleeps
    }
}

// Jobs from a thread that outpaces the writer (beyond the queue limit) all run, in order, by the
// time drain returns.
void RecordWriterTest::drainRunsEveryJobInOrder()
{
    RecordWriterThread writer(200, 100ms, 400);
    std::mutex mutex;
    std::vector<int> order;
    constexpr int Jobs = 2000;
    for (int i = 0; i < Jobs; ++i) {
        writer.post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        }, BlockMs);
        if (i == Jobs / 2)
            writer.drain();
    }
    writer.drain();
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(int(order.size()), Jobs);
    for (int i = 0; i < Jobs; ++i)
        QCOMPARE(order[size_t(i)], i);
}

int runRecordWriterTests(int argc, char **argv)
{
    RecordWriterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordwriter.moc"

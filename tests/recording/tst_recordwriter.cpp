// The record's writer thread: batches are written by themselves, an idle writer wakes for the
// next append, and nothing is lost or reordered.
#include "core/engine/RecordWriterThread.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {
// Device-paced blocks of 40 ms: a batch of 200 ms, gathered for at most 100 ms.
constexpr qint64 BlockMs = 40;
using Batch = std::vector<int>;
} // namespace

class RecordWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void appendsAreWrittenWithoutAnyoneWaiting();
    void drainWritesEveryAppendInOrder();
};

// An append that never fills a batch is written once its gather time is up; a writer that then
// idled (nothing within a gather time) wakes for the next append by itself.
void RecordWriterTest::appendsAreWrittenWithoutAnyoneWaiting()
{
    std::atomic<int> written{0};
    RecordWriterThread<Batch> writer([&written](Batch &batch) { written += int(batch.size()); },
                                     200, 100ms, 2000);
    for (int round = 1; round <= 3; ++round) {
        writer.append(BlockMs, [round](Batch &batch) { batch.push_back(round); });
        QTRY_COMPARE_WITH_TIMEOUT(written.load(), round, 30000);
        std::this_thread::sleep_for(300ms); // the writer finds nothing and sleeps
    }
}

// Appends from a thread that outpaces a slow writer (beyond the limit) are all written, in
// order, by the time drain returns; no batch holds much more than the limit.
void RecordWriterTest::drainWritesEveryAppendInOrder()
{
    std::mutex mutex;
    std::vector<int> order;
    size_t largestBatch = 0;
    RecordWriterThread<Batch> writer([&](Batch &batch) {
        std::this_thread::sleep_for(1ms);
        std::lock_guard<std::mutex> lock(mutex);
        order.insert(order.end(), batch.begin(), batch.end());
        largestBatch = std::max(largestBatch, batch.size());
    }, 200, 100ms, 400);
    constexpr int Appends = 2000;
    for (int i = 0; i < Appends; ++i) {
        writer.append(BlockMs, [i](Batch &batch) { batch.push_back(i); });
        if (i == Appends / 2) {
            writer.drain();
            std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(int(order.size()), i + 1);
        }
    }
    writer.drain();
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(int(order.size()), Appends);
    for (int i = 0; i < Appends; ++i)
        QCOMPARE(order[size_t(i)], i);
    QVERIFY2(largestBatch * BlockMs <= 400 + BlockMs, QByteArray::number(qulonglong(largestBatch)));
}

int runRecordWriterTests(int argc, char **argv)
{
    RecordWriterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordwriter.moc"

#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/algorithms/CustomRhythmAlgorithm.h"
#include "core/engine/OwnerThreadCalls.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

void EngineTest::settersFromOtherThreadsRunOnEngineThread()
{
    CortexCore engine;
    engine.createDevice(2, 100.0f);
    QThread *rebuiltOn = nullptr;
    connect(&engine, &CortexCore::dataRecreated, &engine,
            [&rebuiltOn] { rebuiltOn = QThread::currentThread(); }, Qt::DirectConnection);

    std::atomic<bool> done{false};
    bool renamed = false;
    bool spectra = false;
    std::thread caller([&] {
        renamed = engine.setMontageChannelNames({"A", "B"});
        engine.setFilters(30, 1, 50, 0);
        engine.setStorageTimeSeconds(3);
        engine.enableDataGrabMode(true);
        spectra = engine.startSpectrumCalculation(1.0f, 0.5f, 0.0f);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    caller.join();

    QVERIFY(renamed);
    QVERIFY(spectra);
    QCOMPARE(rebuiltOn, QThread::currentThread());
    QCOMPARE(engine.getCurrentMontageChannelNames(), (QStringList{"A", "B"}));
    QCOMPARE(engine.getLPF(), 30.0f);
    QCOMPARE(engine.getStorageTimeSeconds(), 3);
    QVERIFY(engine.isDataGrabModeEnabled());
    QCOMPARE(engine.getSpectrumWindowSeconds(), 1.0f);
}

// Work queued for an object that goes away is dropped, and its caller released.
void EngineTest::droppedCallReleasesCaller()
{
    auto *calls = new OwnerThreadCalls;
    std::atomic<int> ran{0};
    std::atomic<int> result{-1};
    std::thread caller([&] { result = calls->run([&ran] { ++ran; }) ? 1 : 0; });
    while (calls->queuedCalls() == 0)
        std::this_thread::yield();
    delete calls;
    caller.join();
    QCOMPARE(result.load(), 0);
    QCOMPARE(ran.load(), 0);
}

// A thread that waits without its event loop runs the calls queued for it, and only those.
void EngineTest::pendingCallsRunOnWaitingThread()
{
    OwnerThreadCalls here;
    OwnerThreadCalls alsoHere;
    QThread elsewhereThread;
    elsewhereThread.start();
    auto *elsewhere = new OwnerThreadCalls;
    elsewhere->moveToThread(&elsewhereThread);

    std::atomic<int> ranHere{0};
    std::atomic<QThread *> ranOn{nullptr};
    std::thread first([&] { here.run([&] { ++ranHere; ranOn = QThread::currentThread(); }); });
    std::thread second([&] { alsoHere.run([&] { ++ranHere; }); });
    while (here.queuedCalls() + alsoHere.queuedCalls() < 2)
        std::this_thread::yield();
    OwnerThreadCalls::runPendingOnThisThread();
    first.join();
    second.join();
    QCOMPARE(ranHere.load(), 2);
    QCOMPARE(ranOn.load(), QThread::currentThread());

    // A call for another thread's object is left to that thread.
    std::atomic<bool> ranElsewhere{false};
    QThread *elsewhereRanOn = nullptr;
    std::thread third([&] { elsewhere->run([&] { elsewhereRanOn = QThread::currentThread(); ranElsewhere = true; }); });
    OwnerThreadCalls::runPendingOnThisThread();
    third.join();
    QVERIFY(ranElsewhere);
    QCOMPARE(elsewhereRanOn, &elsewhereThread);
    elsewhere->deleteLater();
    elsewhereThread.quit();
    elsewhereThread.wait();
}

// A receiver connected directly to the block step runs under the data lock. Debug builds stop
// when it calls a locking getter; release builds answer it without deadlocking.
void EngineTest::lockedGetterInsideBlockStep()
{
#ifndef QT_NO_DEBUG
    QSKIP("debug builds stop on a locking getter inside the block step");
#else
    CortexCore engine;
    engine.createDevice(1, 100.0f);
    int bufferedInside = -1;
    connect(&engine, &CortexCore::newDataByChannel, &engine,
            [&] { bufferedInside = engine.getFilteredData().value(0).size(); }, Qt::DirectConnection);
    engine.addDataChannelWise(constantBlock(1, 10, 1.0f));
    QCOMPARE(bufferedInside, 10);
#endif
}

// Other threads drain, read, change filters, storage time and grab mode while blocks flow. Run it
// in the thread-sanitizer build to see that every shared access is guarded.
void EngineTest::concurrentReadersWhileBlocksFlow()
{
    // Channel 4 counts the samples, so every raw sample grabbed can be told apart.
    EngineRig rig(5, 250.0f);
    CortexCore &engine = rig.engine;
    engine.setMontageChannelNames({"O1", "O2", "F3", "F4", "N"});
    engine.startSpectrumCalculation(1.0f, 0.1f, 50.0f);
    engine.startMetaIndexMetering(0, QVector<int>{0, 1}, 20, 60, 0, 45, 5, 80, 40, 20, 20, 4, true);
    engine.startMetaIndexMetering(1, QVector<int>{2, 3}, 20, 60, 0, 45, 5, 80, 40, 20, 20, 4, true);
    engine.addCustomBCIAlgorithm(new CustomRhythmAlgorithm("alphaShare", "#fff", 8, 12, "O1,O2"));
    engine.addCustomBCIAlgorithm(new CustomMathAlgorithm("twice", "#fff", "2*alphaShare"));
    engine.enableDataGrabMode(true);

    constexpr int Rounds = 300;
    constexpr int MinimumBlocks = 1000; // readers keep going until this many blocks went by
    constexpr int MaximumRing = 250 * 10;
    std::atomic<int> finished{0};
    std::atomic<int> blocksFed{0};
    const auto keepReading = [&](int round) { return round < Rounds || blocksFed.load() < MinimumBlocks; };
    std::atomic<int> longestDrain{0};
    std::atomic<int> longestCopy{0};
    const auto keepLongest = [](std::atomic<int> &longest, const ChannelDataVector &buffers) {
        for (const QVector<float> &buffer : buffers) {
            int seen = longest.load();
            while (buffer.size() > seen && !longest.compare_exchange_weak(seen, buffer.size())) {
            }
        }
    };

    // Copies are read after the engine's lock is gone, as a reply is built from them.
    std::atomic<double> readSum{0.0};
    const auto readChannels = [&readSum](const ChannelDataVector &channels) {
        double sum = 0.0;
        for (const QVector<float> &channel : channels)
            sum = std::accumulate(channel.cbegin(), channel.cend(), sum);
        readSum = readSum + sum;
    };

    std::vector<std::thread> threads;
    // Grab clients: two threads share one (as HTTP requests do), a third has its own and opens and
    // closes another on every round. Each keeps the counter samples it grabbed.
    const CortexCore::GrabClient shared = engine.openGrabClient();
    const CortexCore::GrabClient own = engine.openGrabClient();
    std::vector<std::vector<float>> counted(3);
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; keepReading(i); ++i) {
                const CortexCore::GrabClient client = t < 2 ? shared : own;
                keepLongest(longestDrain, engine.grabFilteredData(client));
                const ChannelDataVector raw = engine.grabOriginalData(client);
                keepLongest(longestDrain, raw);
                counted[size_t(t)].insert(counted[size_t(t)].end(), raw.value(4).cbegin(), raw.value(4).cend());
                engine.grabSpectrumData(client);
                engine.grabLastStandartRhythms(client);
                engine.grabMetaIndexData(i % 2, client);
                if (t == 2) {
                    const CortexCore::GrabClient passing = engine.openGrabClient();
                    keepLongest(longestDrain, engine.grabOriginalData(passing));
                    engine.closeGrabClient(passing);
                }
            }
            ++finished;
        });
    }
    threads.emplace_back([&] { // copies
        for (int i = 0; keepReading(i); ++i) {
            keepLongest(longestCopy, engine.getFilteredData());
            engine.getRawData();
            engine.getRawDeviceData();
            const QList<int> quality = engine.getSignalQuality();
            readSum = readSum + std::accumulate(quality.cbegin(), quality.cend(), 0);
            engine.getLastStandartRhythms();
            for (const TimestampedData &entry : engine.getSpectrumData())
                readChannels(entry.data);
            readChannels(engine.getLastSpectrum());
            engine.getLastMetaIndexResult(i % 2);
            engine.getCurrentMetaIndexLevel(i % 2);
            const QMap<QString, double> values = engine.customValues();
            readSum = readSum + std::accumulate(values.cbegin(), values.cend(), 0.0);
            engine.getCurrentMontage();
            engine.getCurrentSpectrumFrequencies();
            for (const auto &algorithm : engine.getCustomAlgoritms())
                algorithm->name();
            float lpf, hpf, bsf, bsf2;
            engine.getFilters(lpf, hpf, bsf, bsf2);
        }
        ++finished;
    });
    threads.emplace_back([&] { // filters
        for (int i = 0; i < Rounds / 10; ++i) {
            engine.setFilters(30.0f + i % 10, 1.0f + i % 3, i % 2 ? 50.0f : 0.0f, 0.0f);
            engine.setLPFOrder(2 + i % 4, i % 3 == 0);
        }
        ++finished;
    });
    threads.emplace_back([&] { // storage time and grab mode
        for (int i = 0; i < Rounds / 10; ++i) {
            engine.setStorageTimeSeconds(1 + i % 10);
            engine.enableDataGrabMode(i % 4 != 3);
        }
        ++finished;
    });

    const QVector<float> cycle = sines(2500, 250.0f, {{10.0, 60.0}, {20.0, 20.0}, {6.0, 10.0}}, 10.0);
    int blocks = 0;
    while (finished.load() < int(threads.size())) {
        const int start = (blocks * 10) % 2500;
        ChannelDataVector block(4, cycle.mid(start, 10));
        block.append(QVector<float>(10));
        std::iota(block[4].begin(), block[4].end(), float(blocks * 10));
        rig.feed(block);
        QCoreApplication::processEvents();
        blocksFed = ++blocks;
    }
    for (std::thread &thread : threads)
        thread.join();

    QVERIFY(blocks >= MinimumBlocks);
    // No client got a sample twice, nor one before one it had already got; the two threads of the
    // shared client took each sample once between them. (A rebuild or the ring's bound drops
    // samples, so they need not have all.)
    for (const std::vector<float> &samples : counted)
        QVERIFY(std::adjacent_find(samples.cbegin(), samples.cend(), std::greater_equal<float>()) == samples.cend());
    std::vector<float> sharedSamples = counted[0];
    sharedSamples.insert(sharedSamples.end(), counted[1].cbegin(), counted[1].cend());
    std::sort(sharedSamples.begin(), sharedSamples.end());
    QVERIFY(std::adjacent_find(sharedSamples.cbegin(), sharedSamples.cend()) == sharedSamples.cend());
    QVERIFY(sharedSamples.size() > 1000 && counted[2].size() > 1000);
    QCOMPARE(engine.grabClientCount(), 2);
    QVERIFY(longestDrain.load() <= MaximumRing);
    QVERIFY(longestCopy.load() <= MaximumRing);
    QVERIFY(readSum.load() > 0.0); // the copies held spectra
    QCOMPARE(engine.getStorageTimeSeconds(), 1 + (Rounds / 10 - 1) % 10);
    for (const QVector<float> &buffer : engine.getFilteredData())
        QVERIFY(buffer.size() <= engine.getStorageTimeSeconds() * 250);
}

// A connection thread's copy of the montage shares the engine's list. The block step reads the
// montage outside the settings lock, so it must not detach it (a non-const access would): the
// detach rewrites the list's storage while another thread may be copying it. The sanitizer cannot
// see that write (QList detaches inside QtCore), so the sharing is checked here directly.
void EngineTest::blockStepLeavesReadersCopyShared()
{
    EngineRig rig(4, 250.0f);
    rig.feed(constantBlock(4, 25, 1.0f));
    const QList<MontageChannel> held = rig.engine.getCurrentMontage();
    QCOMPARE(held.size(), 4);
    for (int block = 0; block < 5; ++block)
        rig.feed(constantBlock(4, 25, 1.0f));
    QVERIFY(held.isSharedWith(rig.engine.getCurrentMontage()));
}

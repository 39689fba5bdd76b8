#include "EngineTest.h"
#include "EngineTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

ChannelDataVector blockAt(int index, int length)
{
    return {sines(length, 100.0f, {{10.0, 80.0}}, 0.0, index * length),
            sines(length, 100.0f, {{20.0, 80.0}}, 5.0, index * length)};
}

} // namespace

// The number of items a drain returns; -1 when a per-channel drain loses its channel list.
using Drain = std::function<int(CortexCore &)>;
Q_DECLARE_METATYPE(Drain)

namespace {

int samplesIn(const ChannelDataVector &channels)
{
    if (channels.size() != 2)
        return -1;
    return channels[0].size() + channels[1].size();
}

} // namespace

void EngineTest::drainsFollowGrabMode_data()
{
    QTest::addColumn<Drain>("drain");
    QTest::addColumn<int>("queuedWhileOn"); // over four blocks of 25 samples, two spectra among them
    QTest::newRow("filtered samples") << Drain([](CortexCore &e) { return samplesIn(e.grabFilteredData()); }) << 200;
    QTest::newRow("original samples") << Drain([](CortexCore &e) { return samplesIn(e.grabOriginalData()); }) << 200;
    QTest::newRow("spectrum history") << Drain([](CortexCore &e) { return e.grabSpectrumData().size(); }) << 4;
    QTest::newRow("rhythm history") << Drain([](CortexCore &e) { return e.grabLastStandartRhythms().size(); }) << 2;
    QTest::newRow("meditation history") << Drain([](CortexCore &e) { return e.grabMetaIndexData(0).size(); }) << 2;
    QTest::newRow("concentration history") << Drain([](CortexCore &e) { return e.grabMetaIndexData(1).size(); }) << 2;
}

// Off: nothing is queued; on: everything of the blocks is; off again: the queue is kept but
// grows no more; a drain empties it.
void EngineTest::drainsFollowGrabMode()
{
    QFETCH(Drain, drain);
    QFETCH(int, queuedWhileOn);
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f); // spectra at 100, 150, 200... samples
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.startMetaIndexMetering(1, QVector<int>{1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    int b = 0;
    for (; b < 8; ++b)
        rig.feed(blockAt(b, 25));
    QCOMPARE(drain(rig.engine), 0);

    rig.engine.enableDataGrabMode(true);
    QVERIFY(rig.engine.isDataGrabModeEnabled());
    for (int i = 0; i < 4; ++i)
        rig.feed(blockAt(b++, 25));
    rig.engine.enableDataGrabMode(false);
    for (int i = 0; i < 4; ++i)
        rig.feed(blockAt(b++, 25));
    QCOMPARE(drain(rig.engine), queuedWhileOn);
    QCOMPARE(drain(rig.engine), 0);
}

// What the sample drains return is exactly what the blocks carried, unfiltered and filtered.
void EngineTest::grabbedSamplesAreTheBlocks()
{
    EngineRig rig(2, 100.0f);
    QSignalSpy filteredBlocks(&rig.engine, &CortexCore::newDataByChannel);
    rig.engine.enableDataGrabMode(true);
    ChannelDataVector raw(2);
    ChannelDataVector filtered(2);
    for (int b = 0; b < 6; ++b) {
        const ChannelDataVector block = blockAt(b, 25);
        rig.feed(block);
        const ChannelDataVector out = filteredBlocks.last().at(0).value<ChannelDataVector>();
        for (int c = 0; c < 2; ++c) {
            raw[c] += block[c];
            filtered[c] += out[c];
        }
    }
    QCOMPARE(rig.engine.grabOriginalData(), raw);
    QCOMPARE(rig.engine.grabFilteredData(), filtered);
}

void EngineTest::grabKeepsNewestStorageTime()
{
    EngineRig rig(1, 125.0f);
    rig.engine.enableDataGrabMode(true);
    const QVector<float> signal = sines(125 * 30, 125.0f, {{7.0, 30.0}, {23.0, 5.0}}, 12.0);
    rig.feedInBlocks({signal}, 5);
    const ChannelDataVector raw = rig.engine.grabOriginalData();
    QCOMPARE(raw.value(0), signal.mid(signal.size() - 1250));
    QCOMPARE(rig.engine.grabFilteredData().value(0).size(), 1250);
}

void EngineTest::spectrumAccess()
{
    EngineRig rig(2, 100.0f);
    QVERIFY(rig.engine.getLastSpectrum().isEmpty());
    QCOMPARE(rig.engine.getCurrentSpectrumFrequencies(), QVector<float>{1.0f});

    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    const QVector<float> frequencies = rig.engine.getCurrentSpectrumFrequencies();
    QCOMPARE(frequencies.size(), 65);
    QCOMPARE(frequencies[64], 50.0f);
    QCOMPARE(frequencies[1], rig.engine.getSpectrumFrequencyStep());

    rig.engine.enableDataGrabMode(true);
    CortexDataResult last;
    for (int b = 0; b < 4; ++b)
        last = rig.feed(blockAt(b, 25));
    QVERIFY(last.hasSpectrum);
    QCOMPARE(rig.engine.getLastSpectrum(), last.spectrum);
    const QVector<TimestampedData> history = rig.engine.getSpectrumData();
    QCOMPARE(history.size(), 4);
    QCOMPARE(history.last().timestamp, rig.now());
    QCOMPARE(history.last().data, last.spectrum);
    QVERIFY(history.first().data.value(0).isEmpty()); // before the first window: no spectrum yet
    QCOMPARE(rig.engine.getSpectrumData().size(), 4); // a copy leaves the history alone

    // Another window: the spectra of the old one are gone, so every entry has the new step's bins.
    rig.engine.startSpectrumCalculation(2.0f, 0.5f, 50.0f);
    QVERIFY(rig.engine.getSpectrumData().isEmpty());
    for (int b = 4; b < 12; ++b)
        last = rig.feed(blockAt(b, 25));
    QVERIFY(last.hasSpectrum);
    const int bins = rig.engine.getCurrentSpectrumFrequencies().size();
    QCOMPARE(bins, 129);
    for (const TimestampedData &entry : rig.engine.getSpectrumData()) {
        for (const QVector<float> &channel : entry.data)
            QVERIFY(channel.isEmpty() || channel.size() == bins);
    }
}

void EngineTest::montageLookup_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QVector<int>>("indexes");
    QTest::newRow("one name, case ignored") << "o1" << QVector<int>{0};
    QTest::newRow("unknown names skipped") << "O1,Cz,o2" << QVector<int>{0, 1};
    QTest::newRow("duplicates kept") << "O2,O2" << QVector<int>{1, 1};
    QTest::newRow("empty pieces skipped") << ",O1," << QVector<int>{0};
    QTest::newRow("no trimming") << " O1" << QVector<int>{};
    QTest::newRow("empty text") << "" << QVector<int>{};
}

void EngineTest::montageLookup()
{
    QFETCH(QString, names);
    QFETCH(QVector<int>, indexes);
    CortexCore engine;
    engine.createDevice(QStringList{"O1", "O2"}, 250.0f);
    QCOMPARE(engine.channelIndexesFromNameString(names), indexes);
    QCOMPARE(engine.getMontageChannelIndex(QStringLiteral("o2")), 1);
    QCOMPARE(engine.getMontageChannelIndex(QStringLiteral("Cz")), -1);
}

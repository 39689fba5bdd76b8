#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "core/engine/SpectrumHistory.h"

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

// The number of items a grab returns to a client; -1 when a per-channel grab loses its channel
// list.
using Drain = std::function<int(CortexCore &, CortexCore::GrabClient)>;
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
    using E = CortexCore;
    using C = CortexCore::GrabClient;
    QTest::addColumn<Drain>("drain");
    QTest::addColumn<int>("queuedWhileOn"); // over four blocks of 25 samples, two spectra among them
    QTest::newRow("filtered samples") << Drain([](E &e, C c) { return samplesIn(e.grabFilteredData(c)); }) << 200;
    QTest::newRow("original samples") << Drain([](E &e, C c) { return samplesIn(e.grabOriginalData(c)); }) << 200;
    QTest::newRow("spectrum history") << Drain([](E &e, C c) { return e.grabSpectrumData(c).size(); }) << 4;
    QTest::newRow("rhythm history") << Drain([](E &e, C c) { return e.grabLastStandartRhythms(c).size(); }) << 2;
    QTest::newRow("meditation history") << Drain([](E &e, C c) { return e.grabMetaIndexData(0, c).size(); }) << 2;
    QTest::newRow("concentration history") << Drain([](E &e, C c) { return e.grabMetaIndexData(1, c).size(); }) << 2;
}

// Off: nothing is queued; on: everything of the blocks is; off again: the history is kept but
// grows no more; a grab takes it for its client.
void EngineTest::drainsFollowGrabMode()
{
    QFETCH(Drain, drain);
    QFETCH(int, queuedWhileOn);
    EngineRig rig(2, 100.0f);
    const CortexCore::GrabClient client = rig.engine.openGrabClient();
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f); // spectra at 100, 150, 200... samples
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.startMetaIndexMetering(1, QVector<int>{1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    int b = 0;
    for (; b < 8; ++b)
        rig.feed(blockAt(b, 25));
    QCOMPARE(drain(rig.engine, client), 0);

    rig.engine.enableDataGrabMode(true);
    QVERIFY(rig.engine.isDataGrabModeEnabled());
    for (int i = 0; i < 4; ++i)
        rig.feed(blockAt(b++, 25));
    rig.engine.enableDataGrabMode(false);
    for (int i = 0; i < 4; ++i)
        rig.feed(blockAt(b++, 25));
    QCOMPARE(drain(rig.engine, client), queuedWhileOn);
    QCOMPARE(drain(rig.engine, client), 0);
    // Another client, and one that keeps no position, still find all of it.
    QCOMPARE(drain(rig.engine, rig.engine.openGrabClient()), queuedWhileOn);
    QCOMPARE(drain(rig.engine, CortexCore::NoGrabClient), queuedWhileOn);
    QCOMPARE(drain(rig.engine, CortexCore::NoGrabClient), queuedWhileOn);
}

// What one grab gives a client, as a list of items that tell the entries apart: channel 0's
// samples, or the entries' times.
using Grab = std::function<QVector<double>(CortexCore &, CortexCore::GrabClient)>;
Q_DECLARE_METATYPE(Grab)

namespace {

QVector<double> firstChannel(const ChannelDataVector &channels)
{
    const QVector<float> samples = channels.value(0);
    return QVector<double>(samples.cbegin(), samples.cend());
}

template <typename Entries, typename Time>
QVector<double> timesOf(const Entries &entries, Time time)
{
    QVector<double> times;
    for (const auto &entry : entries)
        times.append(double(time(entry)));
    return times;
}

} // namespace

void EngineTest::grabClientsShareOneHistory_data()
{
    using E = CortexCore;
    using C = CortexCore::GrabClient;
    QTest::addColumn<Grab>("grab");
    QTest::newRow("filtered samples") << Grab([](E &e, C c) { return firstChannel(e.grabFilteredData(c)); });
    QTest::newRow("original samples") << Grab([](E &e, C c) { return firstChannel(e.grabOriginalData(c)); });
    QTest::newRow("spectrum history") << Grab([](E &e, C c) {
        return timesOf(e.grabSpectrumData(c), [](const TimestampedData &d) { return d.timestamp; });
    });
    QTest::newRow("rhythm history") << Grab([](E &e, C c) {
        return timesOf(e.grabLastStandartRhythms(c), [](const QVector<StandartRhythmSample> &r) { return r.value(0).timestamp; });
    });
    QTest::newRow("meditation history") << Grab([](E &e, C c) {
        return timesOf(e.grabMetaIndexData(0, c), [](const RhythmNormSample &r) { return r.timestamp; });
    });
    QTest::newRow("concentration history") << Grab([](E &e, C c) {
        return timesOf(e.grabMetaIndexData(1, c), [](const RhythmNormSample &r) { return r.timestamp; });
    });
}

// Clients grabbing at their own pace each receive the whole history once, whoever else grabs; one
// that comes late first receives what the history holds; a closed client's position is gone.
void EngineTest::grabClientsShareOneHistory()
{
    QFETCH(Grab, grab);
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.25f, 50.0f); // a spectrum every 25 samples from 100 on
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.startMetaIndexMetering(1, QVector<int>{1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.enableDataGrabMode(true);
    CortexCore &engine = rig.engine;
    const CortexCore::GrabClient every = engine.openGrabClient();
    const CortexCore::GrabClient third = engine.openGrabClient();
    CortexCore::GrabClient late = CortexCore::NoGrabClient;
    QVector<double> gotEvery, gotThird, gotLate;
    for (int b = 0; b < 24; ++b) {
        rig.feed(blockAt(b, 25));
        gotEvery += grab(engine, every);
        if (b % 3 == 2)
            gotThird += grab(engine, third);
        if (b == 10)
            late = engine.openGrabClient();
        if (b >= 10 && b % 4 == 1)
            gotLate += grab(engine, late);
    }
    gotThird += grab(engine, third);
    gotLate += grab(engine, late);
    const QVector<double> whole = grab(engine, CortexCore::NoGrabClient);
    QVERIFY(whole.size() >= 8);
    QCOMPARE(gotEvery, whole);
    QCOMPARE(gotThird, whole);
    QCOMPARE(gotLate, whole);
    QVERIFY(grab(engine, every).isEmpty());

    QCOMPARE(engine.grabClientCount(), 3);
    engine.closeGrabClient(third);
    QCOMPARE(engine.grabClientCount(), 2);
    QCOMPARE(grab(engine, third), whole); // no position kept for it any more
    QCOMPARE(grab(engine, third), whole);
}

// What the sample drains return is exactly what the blocks carried, unfiltered and filtered.
void EngineTest::grabbedSamplesAreTheBlocks()
{
    EngineRig rig(2, 100.0f);
    QSignalSpy filteredBlocks(&rig.engine, &CortexCore::newDataByChannel);
    rig.engine.enableDataGrabMode(true);
    const CortexCore::GrabClient client = rig.engine.openGrabClient();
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
    QCOMPARE(rig.engine.grabOriginalData(client), raw);
    QCOMPARE(rig.engine.grabFilteredData(client), filtered);
}

void EngineTest::grabKeepsNewestStorageTime()
{
    EngineRig rig(1, 125.0f);
    rig.engine.enableDataGrabMode(true);
    const QVector<float> signal = sines(125 * 30, 125.0f, {{7.0, 30.0}, {23.0, 5.0}}, 12.0);
    const CortexCore::GrabClient client = rig.engine.openGrabClient();
    rig.feedInBlocks({signal}, 5);
    const ChannelDataVector raw = rig.engine.grabOriginalData(client);
    QCOMPARE(raw.value(0), signal.mid(signal.size() - 1250));
    QCOMPARE(rig.engine.grabFilteredData(client).value(0).size(), 1250);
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

// The spectrum history holds at most its value limit (every entry counted whole, as a grab hands
// it out), dropping the oldest; entries of blocks that computed no new spectrum share the list
// of the entry before, and a channel's unchanged spectrum is shared with the entries before it.
void EngineTest::spectrumHistoryBound()
{
    const auto spectrum = [](float value) { return QVector<float>(5, value); };
    const QVector<float> a = spectrum(1), b = spectrum(2), c = spectrum(3);
    SpectrumHistory history(100); // ten entries of two channels of five bins
    const qint64 day = 86400000;

    history.append(1000, ChannelDataVector{{}, {}}, day); // before the first window: no values
    QCOMPARE(history.valueCount(), qint64(0));
    history.append(1010, ChannelDataVector{a, b}, day);
    history.append(1020, ChannelDataVector{a, b}, day);
    history.append(1030, ChannelDataVector{a, c}, day);
    QVector<TimestampedData> entries = history.since(0);
    QCOMPARE(entries.size(), 4);
    QCOMPARE(history.valueCount(), qint64(30));
    QCOMPARE(entries[2].data, (ChannelDataVector{a, b}));
    QCOMPARE(entries[2].data.constData(), entries[1].data.constData()); // the whole list shared
    QVERIFY(entries[3].data.constData() != entries[2].data.constData());
    QCOMPARE(entries[3].data.at(0).constData(), a.constData());            // the unchanged channel
    QCOMPARE(entries[3].data.at(1), c);

    // Past the limit the oldest go; positions go on counting.
    for (int i = 0; i < 20; ++i)
        history.append(1040 + 10 * i, ChannelDataVector{a, i % 2 ? b : c}, day);
    QCOMPARE(history.size(), 10);
    QCOMPARE(history.valueCount(), qint64(100));
    QCOMPARE(history.end(), qint64(24));
    entries = history.since(20);
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.first().timestamp, qint64(1040 + 10 * 16));
    QCOMPARE(history.since(0).first().timestamp, qint64(1040 + 10 * 10));

    // The storage time still bounds it; an entry larger than the limit is kept alone.
    history.append(5000, ChannelDataVector{a, b}, 1000);
    QCOMPARE(history.size(), 1);
    const QVector<float> large(200, 1.0f);
    history.append(5010, ChannelDataVector{large}, day);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.valueCount(), qint64(200));
    history.clear();
    QVERIFY(history.isEmpty());
    QCOMPARE(history.valueCount(), qint64(0));

    // In the engine: consecutive entries repeating a spectrum share its storage.
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    rig.engine.enableDataGrabMode(true);
    for (int block = 0; block < 12; ++block)
        rig.feed(blockAt(block, 25));
    entries = rig.engine.getSpectrumData();
    QCOMPARE(entries.size(), 12);
    int shared = 0;
    for (int i = 1; i < entries.size(); ++i) {
        if (!entries.at(i).data.at(0).isEmpty() && entries.at(i).data == entries.at(i - 1).data) {
            QCOMPARE(entries.at(i).data.at(0).constData(), entries.at(i - 1).data.at(0).constData());
            ++shared;
        }
    }
    QVERIFY(shared >= 4);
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

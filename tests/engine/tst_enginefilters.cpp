/*
 * Checks how the engine takes filter, spectrum and metering settings, and when a changed setting
 * reaches the running filter chains. A setter first stores its clamped value; setFilters, or a
 * setter called with true, then rebuilds the montage if there is one, which empties the filtered
 * buffers, signals dataRecreated and annotates an attached record. Several cases therefore make a
 * quiet change first and a rebuilding one after it, and look at the state in between. Each test
 * builds its own engine, but the algorithms' list of channel names is static and outlives it.
 */
#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "core/algorithms/CustomRhythmAlgorithm.h"
#include "common/TestSupport.h"
#include "records/EDFWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <limits>

using EngineOperation = std::function<void(CortexCore &)>;
// QtTest keeps column values in QVariant, so a std::function can be a column only once it is
// declared a metatype. The declaration has to stand at global scope, ahead of the addColumn and
// QFETCH that use it.
Q_DECLARE_METATYPE(EngineOperation)

void EngineTest::setterClamps_data()
{
    // Each row runs one operation on a fresh engine and lists the full state afterwards, so a
    // setter that disturbs a neighbour fails too. Untouched entries keep the defaults 40, 2, 50,
    // 0, 4, 4, 10.
    QTest::addColumn<EngineOperation>("operation");
    QTest::addColumn<QVector<double>>("expected"); // lpf, hpf, bsf, bsf2, lpf order, hpf order, storage
    QTest::newRow("low-pass order 0 becomes 1")
        << EngineOperation([](CortexCore &e) { e.setLPFOrder(0, false); })
        << QVector<double>{40, 2, 50, 0, 1, 4, 10};
    QTest::newRow("high-pass order 12 becomes 8")
        << EngineOperation([](CortexCore &e) { e.setHPFOrder(12, false); })
        << QVector<double>{40, 2, 50, 0, 4, 8, 10};
    // Negative frequencies end at 0, which means off: -5 and -1 both give 0, while 1 and 50 pass
    // unchanged.
    QTest::newRow("setFilters clamps negative frequencies")
        << EngineOperation([](CortexCore &e) { e.setFilters(-5, 1, 50, -1); })
        << QVector<double>{0, 1, 50, 0, 4, 4, 10};
    QTest::newRow("single setters")
        << EngineOperation([](CortexCore &e) {
               e.setLPF(-3, false);
               e.setHPF(0.5f, false);
               e.setBSF(60, false);
               e.setBSF2(-1, false);
           })
        << QVector<double>{0, 0.5, 60, 0, 4, 4, 10};
    // NaN fails every ordered comparison, so a plain test for "below zero" would let it through;
    // the engine has to store 0 instead.
    QTest::newRow("a frequency that is not a number switches the filter off")
        << EngineOperation([](CortexCore &e) { e.setLPF(std::numeric_limits<float>::quiet_NaN(), false); })
        << QVector<double>{0, 2, 50, 0, 4, 4, 10};
    QTest::newRow("storage time")
        << EngineOperation([](CortexCore &e) { e.setStorageTimeSeconds(7); })
        << QVector<double>{40, 2, 50, 0, 4, 4, 7};
}

void EngineTest::setterClamps()
{
    QFETCH(EngineOperation, operation);
    QFETCH(QVector<double>, expected);
    CortexCore engine;
    operation(engine);
    // Clamping cannot produce -1, so a value that getFilters failed to write would show up in the
    // comparison.
    float lpf = -1, hpf = -1, bsf = -1, bsf2 = -1;
    engine.getFilters(lpf, hpf, bsf, bsf2);
    // The vectors are compared exactly, after float has widened to double. Row values must
    // therefore be ones that float holds exactly: 0.5 matches, whereas 0.1f becomes about
    // 0.1000000015 and would not equal 0.1.
    const QVector<double> actual = {lpf, hpf, bsf, bsf2, double(engine.getLPFOrder()),
                                    double(engine.getHPFOrder()), double(engine.getStorageTimeSeconds())};
    QCOMPARE(actual, expected);
    QCOMPARE(double(engine.getLPF()), expected[0]);
    QCOMPARE(double(engine.getBSF2()), expected[3]);
}

// Follows one rebuild of a filled engine: settings stored beforehand take effect together, derived
// data goes, unfiltered montage data stays, and an open grab client carries on from the new start.
void EngineTest::rebuildAppliesSettingsAndEmptiesBuffers()
{
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    rig.engine.enableDataGrabMode(true);
    QCOMPARE(rig.engine.chainLength(0), 3); // high-pass, low-pass, notch
    rig.feedInBlocks({sines(200, 100.0f, {{10.0, 80.0}}), sines(200, 100.0f, {{20.0, 80.0}})}, 25);
    QVERIFY(!rig.engine.getSpectrumData().isEmpty());
    QCOMPARE(rig.engine.getSignalQuality(), (QList<int>{100, 100}));
    // A client that took everything before the rebuild.
    const CortexCore::GrabClient client = rig.engine.openGrabClient();
    QCOMPARE(rig.engine.grabFilteredData(client).value(0).size(), 200);
    // One entry for each of the eight blocks of 25, although a window of 100 samples moving by 50
    // fills only three times in 200 samples.
    QCOMPARE(rig.engine.grabSpectrumData(client).size(), 8);
    QSignalSpy recreated(&rig.engine, &CortexCore::dataRecreated);

    // Without `recreate` nothing is rebuilt yet.
    rig.engine.setLPFOrder(2, false);
    QCOMPARE(recreated.count(), 0);
    // The stored order is already 2, but the montage channels carry the values their chains were
    // built with, still 4.
    QCOMPARE(rig.engine.getCurrentMontage()[0].lpfOrder, 4);

    // setFilters takes no order and rebuilds at once, so the order 2 stored above comes into
    // effect here along with the new frequencies.
    rig.engine.setFilters(30, 1, 0, 0);
    QCOMPARE(recreated.count(), 1);
    for (const MontageChannel &channel : rig.engine.getCurrentMontage()) {
        QCOMPARE(channel.lpf, 30.0f);
        QCOMPARE(channel.hpf, 1.0f);
        QCOMPARE(channel.bsf, 0.0f);
        QCOMPARE(channel.bsf2, 0.0f);
        QCOMPARE(channel.lpfOrder, 2);
        QCOMPARE(channel.hpfOrder, 4);
    }
    // Both notches are at 0 and add no stage, leaving high-pass and low-pass.
    QCOMPARE(rig.engine.chainLength(0), 2);
    // Two channels without samples: a rebuild keeps the channel count and clears only the
    // contents.
    const ChannelDataVector two(2);
    QCOMPARE(rig.engine.getFilteredData(), two);
    QCOMPARE(rig.engine.grabFilteredData(CortexCore::NoGrabClient), two);
    QCOMPARE(rig.engine.grabOriginalData(CortexCore::NoGrabClient), two);
    QCOMPARE(rig.engine.getRawDeviceData(), two);
    QVERIFY(rig.engine.getSpectrumData().isEmpty());
    QCOMPARE(rig.engine.getSignalQuality(), (QList<int>{0, 0}));
    // The unfiltered montage buffers survive a rebuild.
    QCOMPARE(rig.engine.getRawData().value(0).size(), 200);
    // The client's next grab begins with the next block.
    rig.feed({sines(25, 100.0f, {{10.0, 80.0}}), sines(25, 100.0f, {{20.0, 80.0}})});
    QCOMPARE(rig.engine.grabFilteredData(client).value(1).size(), 25);
    QCOMPARE(rig.engine.grabSpectrumData(client).size(), 1);

    rig.engine.setFilters(0, 0, 0, 0);
    QCOMPARE(rig.engine.chainLength(1), 0);
}

// Settings given before a device exists are still stored, but with no montage there is nothing to
// rebuild, so even an explicit true raises no signal.
void EngineTest::rebuildWithoutMontageDoesNothing()
{
    CortexCore engine;
    QSignalSpy recreated(&engine, &CortexCore::dataRecreated);
    engine.setFilters(30, 1, 60, 0);
    engine.setHPFOrder(2, true);
    QCOMPARE(recreated.count(), 0);
    QVERIFY(engine.getCurrentMontage().isEmpty());
    QCOMPARE(engine.getBSF(), 60.0f);
    QCOMPARE(engine.getHPFOrder(), 2);
}

void EngineTest::renamingMontageChannels()
{
    CortexCore engine;
    engine.createDevice(2, 100.0f);
    QCOMPARE(engine.getCurrentMontageChannelNames(), (QStringList{"0", "1"}));
    // The device starts with the channel names 0 and 1, so O2 finds no channel until the rename
    // below.
    auto *rhythm = new CustomRhythmAlgorithm("r", "#fff", 8, 12, "O2");
    engine.addCustomBCIAlgorithm(rhythm);
    QVERIFY(rhythm->channelIndexes().isEmpty());
    QSignalSpy recreated(&engine, &CortexCore::dataRecreated);
    QSignalSpy changed(&engine, &CortexCore::montageChanged);

    // Three names for two channels are refused as a whole: no name changes and neither signal
    // fires.
    QVERIFY(!engine.setMontageChannelNames({"O1", "O2", "Cz"}));
    QCOMPARE(engine.getCurrentMontageChannelNames(), (QStringList{"0", "1"}));
    QCOMPARE(recreated.count() + changed.count(), 0);

    QVERIFY(engine.setMontageChannelNames({"O1", "O2"}));
    QCOMPARE(engine.getCurrentMontageChannelNames(), (QStringList{"O1", "O2"}));
    QCOMPARE(recreated.count(), 1);
    QCOMPARE(changed.count(), 1);
    // This list is static, shared by the algorithms rather than held by one engine, so it has to
    // be renewed along with the montage.
    QCOMPARE(CustomBCIAlgorithm::DeviceChannels, (QStringList{"O1", "O2"}));
    // Channel references follow the new names.
    QCOMPARE(rhythm->channelIndexes(), QList<int>{1});
}

void EngineTest::filterAnnotationText_data()
{
    // An order appears in brackets only when it differs from 4, and BS2 only when the second notch
    // is on; LP, HP and BS are written even at 0.
    QTest::addColumn<QVector<float>>("frequencies"); // lpf, hpf, bsf, bsf2
    QTest::addColumn<int>("lpfOrder");
    QTest::addColumn<int>("hpfOrder");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << QVector<float>{40, 2, 50, 0} << 4 << 4 << "LP:40.0;HP:2.0;BS:50.0;";
    QTest::newRow("low-pass order 2, second notch 60 Hz")
        << QVector<float>{40, 2, 50, 60} << 2 << 4 << "LP:40.0(2);HP:2.0;BS:50.0;BS2:60.0;";
    QTest::newRow("high-pass order 8") << QVector<float>{35.5f, 0.5f, 50, 0} << 4 << 8
                                       << "LP:35.5;HP:0.5(8);BS:50.0;";
    QTest::newRow("all off") << QVector<float>{0, 0, 0, 0} << 4 << 4 << "LP:0.0;HP:0.0;BS:0.0;";
}

void EngineTest::filterAnnotationText()
{
    QFETCH(QVector<float>, frequencies);
    QFETCH(int, lpfOrder);
    QFETCH(int, hpfOrder);
    QFETCH(QString, text);
    EngineProbe engine;
    // With no device there is no montage, so the text has to come from the stored settings alone.
    engine.setLPFOrder(lpfOrder, false);
    engine.setHPFOrder(hpfOrder, false);
    engine.setFilters(frequencies[0], frequencies[1], frequencies[2], frequencies[3]);
    QCOMPARE(engine.filterAnnotationText(), text);
}

// A rebuild during a record writes the new filter settings as an annotation into the EDF and the
// raw BDF file (read back with MNE).
void EngineTest::rebuildAnnotatesOpenRecord()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    EngineProbe engine;
    engine.createDevice(QStringList{"O1", "O2"}, 100.0f);
    const QString edfPath = folder.filePath("record.edf");
    const QString rawPath = folder.filePath("record.raw.bdf");
    EDFWriter edf(edfPath, engine.getCurrentMontageChannelNames(), 100, {});
    EDFWriter raw(rawPath, engine.getCurrentMontageChannelNames(), 100, {});
    edf.takeStartTime();
    raw.takeStartTime();
    engine.attachRecord(&edf, &raw);

    // One second of signal goes in before and after the change, so the annotation falls inside the
    // record rather than at its edge.
    const ChannelDataVector second = {sines(100, 100.0f, {{10.0, 20.0}}), sines(100, 100.0f, {{5.0, 20.0}})};
    for (EDFWriter *writer : {&edf, &raw})
        writer->writeData(second);
    // Passing false leaves this change unannounced; the setFilters call then writes a single
    // annotation holding both the order and the second notch.
    engine.setLPFOrder(2, false);
    engine.setFilters(40, 2, 50, 60);
    for (EDFWriter *writer : {&edf, &raw})
        writer->writeData(second);
    // The engine was declared before the writers and so outlives them; detaching leaves it no
    // pointers to writers that are closed and destroyed.
    engine.attachRecord(nullptr, nullptr);
    QVERIFY(edf.close());
    QVERIFY(raw.close());

    const TestSupport::ProcessResult read = TestSupport::runReference("edf_mne_read.py", {edfPath, rawPath});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    const QJsonArray files = QJsonDocument::fromJson(read.out).array();
    // Output that is not valid JSON gives an empty array, and the loop below would then pass
    // without checking anything.
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &file : files) {
        QStringList descriptions;
        for (const QJsonValue &annotation : file.toObject().value("annotations").toArray())
            descriptions << annotation.toObject().value("description").toString();
        // Comparing the whole list also shows that the quiet order change added no annotation of
        // its own.
        QCOMPARE(descriptions, QStringList{"LP:40.0(2);HP:2.0;BS:50.0;BS2:60.0;"});
    }
}

// Starting succeeds even without a device but creates no analysers, so the window and frequency
// step read 0. Started again with four channels, the engine has one analyser for each, in montage
// order.
void EngineTest::spectrumCalculationSetUp()
{
    EngineProbe engine;
    QVERIFY(engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f));
    QCOMPARE(engine.analyserCount(), 0);
    QCOMPARE(engine.getSpectrumWindowSeconds(), 0.0f);
    QCOMPARE(engine.getSpectrumFrequencyStep(), 0.0f);

    engine.createDevice(QStringList{"O1", "O2", "F3", "F4"}, 250.0f);
    QVERIFY(engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f));
    QCOMPARE(engine.analyserCount(), 4);
    // The bands meet without gaps from 0.5 to 50 Hz, but the analyser lists them in this order,
    // not by frequency.
    const QStringList bands = {"alpha", "beta", "theta", "delta", "gamma"};
    const QVector<QPair<float, float>> edges = {{8, 14}, {14, 35}, {4, 8}, {0.5f, 4}, {35, 50}};
    for (int i = 0; i < 4; ++i) {
        const SpectrumAnalyzer &analyser = engine.analyser(i);
        QCOMPARE(analyser.channelName(), engine.getCurrentMontageChannelNames()[i]);
        QCOMPARE(analyser.getDataFrequency(), 250.0f);
        // 4 s at 250 Hz is 1000 samples, and the 0.2 s step is 50.
        QCOMPARE(analyser.windowSamples(), 1000);
        QCOMPARE(analyser.stepSamples(), 50);
        QCOMPARE(analyser.getSmoothingWindowPercent(), 50.0f);
        const QList<SpectrumRhythm> rhythms = analyser.rhythms();
        QCOMPARE(rhythms.size(), 5);
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(rhythms[r].name, bands[r]);
            QCOMPARE(rhythms[r].low, edges[r].first);
            QCOMPARE(rhythms[r].high, edges[r].second);
        }
    }
    QCOMPARE(engine.getSpectrumWindowSeconds(), 4.0f);
    QCOMPARE(engine.getSpectrumWindowStepSeconds(), 0.2f);
    QCOMPARE(engine.getSpectrumHanningPercent(), 50.0f);
    // The transform length is 1024, the next power of two above the 1000-sample window. Bins
    // therefore lie about 0.244 Hz apart, and a real signal gives 1024 / 2 + 1 = 513 of them, from
    // 0 to 125 Hz.
    QCOMPARE(engine.getSpectrumFrequencyStep(), 250.0f / 1024.0f);
    QCOMPARE(engine.getCurrentSpectrumFrequencies().size(), 513);
}

// The metering operation lists the history sizes as value, low, top; the normaliser takes them
// as low, top, value. Distinct values show each lands in its place.
void EngineTest::meteringMapsParametersToNormaliser()
{
    EngineProbe engine;
    engine.createDevice(2, 100.0f);
    QVERIFY(engine.startMetaIndexMetering(1, QVector<int>{0, 1}, 20, 60, 1, 45, 5, 80, 300, 100, 30, 4, false));
    const MetaIndex &index = engine.index(1);
    QCOMPARE(index.channels, (QVector<int>{0, 1}));
    QCOMPARE(index.normalizer.getHistorySize(), 300);
    QCOMPARE(index.normalizer.getHistorySizeLow(), 100);
    QCOMPARE(index.normalizer.getHistorySizeTop(), 30);
    QCOMPARE(index.normalizer.getLow(), 20.0f);
    QCOMPARE(index.normalizer.getTop(), 60.0f);
    QVERIFY(!index.normalizer.isLimitedTo100());
    // Metering index 1 leaves index 0 untouched, and an index of 2 is refused.
    QVERIFY(engine.index(0).channels.isEmpty());
    QVERIFY(!engine.startMetaIndexMetering(2, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 10, 10, 10, 1, true));
}

// Names are resolved to montage positions when metering starts. Unknown ones are dropped, so
// "O1,O2" gives only 0; case is ignored and the order of the text is kept, so "fp1,o1" gives 1, 0.
void EngineTest::meteringByChannelNames()
{
    EngineProbe engine;
    engine.createDevice(QStringList{"O1", "Fp1"}, 100.0f);
    QVERIFY(engine.startMetaIndexMetering(0, QStringLiteral("O1,O2"), 0, 100, 0, 45, 5, 80, 20, 10, 10, 1, true));
    QCOMPARE(engine.index(0).channels, QVector<int>{0});
    QVERIFY(engine.startMetaIndexMetering(1, QStringLiteral("fp1,o1"), 0, 100, 0, 45, 5, 80, 20, 10, 10, 1, true));
    QCOMPARE(engine.index(1).channels, (QVector<int>{1, 0}));
}

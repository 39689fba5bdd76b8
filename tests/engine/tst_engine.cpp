/*
 * Checks what an engine reports before any device runs, and what changes when one is created or
 * started. The table-driven tests build a new CortexCore for each row, so the expected values are
 * those of an untouched engine. Refused calls are tested as closely as accepted ones: they must
 * return false, leave montage and rate as they were, and emit nothing. The meta-object is used as
 * well, to pin the order of the engine's signals. The program's main function also stands here,
 * for all slots of the shared test class.
 */
#include "EngineTest.h"
#include "EngineTestSupport.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using Getter = std::function<double(const CortexCore &)>;
// Makes the function type known to Qt's meta-type system, so that it can be a test-data column and
// be read back with QFETCH. The macro has to stand outside any function and before the first use
// as a column.
Q_DECLARE_METATYPE(Getter)

void EngineTest::initTestCase()
{
    // The name given here has to match the spelling in the signal signature
    // newDataByChannel(ChannelDataVector), because Qt looks up argument types by name when a
    // signal is spied on or queued.
    qRegisterMetaType<ChannelDataVector>("ChannelDataVector");
    qRegisterMetaType<QList<int>>();
}

// Each getter returns double, so one column serves floats, integers, flags and sizes: false
// becomes 0.0, and an empty montage becomes 0.0 through its size.
void EngineTest::defaults_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<double>("expected");
    QTest::newRow("low-pass") << Getter([](const CortexCore &e) { return e.getLPF(); }) << 40.0;
    QTest::newRow("high-pass") << Getter([](const CortexCore &e) { return e.getHPF(); }) << 2.0;
    QTest::newRow("band-stop") << Getter([](const CortexCore &e) { return e.getBSF(); }) << 50.0;
    QTest::newRow("second band-stop") << Getter([](const CortexCore &e) { return e.getBSF2(); }) << 0.0;
    QTest::newRow("low-pass order") << Getter([](const CortexCore &e) { return e.getLPFOrder(); }) << 4.0;
    QTest::newRow("high-pass order") << Getter([](const CortexCore &e) { return e.getHPFOrder(); }) << 4.0;
    QTest::newRow("storage time") << Getter([](const CortexCore &e) { return e.getStorageTimeSeconds(); }) << 10.0;
    QTest::newRow("sample rate") << Getter([](const CortexCore &e) { return e.getCurrentDeviceFrequency(); }) << 0.0;
    QTest::newRow("spectrum step") << Getter([](const CortexCore &e) { return e.getSpectrumFrequencyStep(); }) << 0.0;
    QTest::newRow("spectrum window") << Getter([](const CortexCore &e) { return e.getSpectrumWindowSeconds(); }) << 0.0;
    QTest::newRow("spectrum window step") << Getter([](const CortexCore &e) { return e.getSpectrumWindowStepSeconds(); }) << 0.0;
    QTest::newRow("spectrum taper") << Getter([](const CortexCore &e) { return e.getSpectrumHanningPercent(); }) << 0.0;
    // Folds a list into one number: a single entry gives its value, while an empty or longer list
    // gives -1.0 and fails. The row therefore demands exactly one entry, equal to 1.0.
    QTest::newRow("frequencies before spectra") << Getter([](const CortexCore &e) {
        const QVector<float> f = e.getCurrentSpectrumFrequencies();
        return f.size() == 1 ? f[0] : -1.0;
    }) << 1.0;
    QTest::newRow("data-grab mode") << Getter([](const CortexCore &e) { return e.isDataGrabModeEnabled(); }) << 0.0;
    QTest::newRow("device started") << Getter([](const CortexCore &e) { return e.isDeviceStarted(); }) << 0.0;
    QTest::newRow("montage") << Getter([](const CortexCore &e) { return e.getCurrentMontage().size(); }) << 0.0;
    QTest::newRow("algorithms") << Getter([](const CortexCore &e) { return e.getCustomAlgoritms().size(); }) << 0.0;
    QTest::newRow("device record battery") << Getter([](const CortexCore &e) { return e.getCurrentDevice().battery; }) << -1.0;
    // The device record is readable without a device and holds its own defaults, so 8 preferred
    // channels here go together with an empty montage above.
    QTest::newRow("device record channels") << Getter([](const CortexCore &e) { return e.getCurrentDevice().preferredChannelCount; }) << 8.0;
}

void EngineTest::defaults()
{
    QFETCH(Getter, getter);
    QFETCH(double, expected);
    CortexCore engine;
    // Doubles are compared with a relative tolerance, which shrinks to nothing at zero, so the
    // rows expecting 0.0 need an exact zero.
    QCOMPARE(getter(engine), expected);
}

void EngineTest::newEngineHasTwoUnmeteredIndexes()
{
    EngineProbe engine;
    QCOMPARE(engine.index(CortexCore::Meditation).name, QStringLiteral("Meditation"));
    QCOMPARE(engine.index(CortexCore::Concentration).name, QStringLiteral("Concentration"));
    // The probe's index() subscripts the engine's container without a bounds check, so this loop
    // must stay within 0 and 1.
    for (int i : {0, 1}) {
        QVERIFY(engine.index(i).channels.isEmpty());
        QCOMPARE(engine.index(i).noDataSince, qint64(-1));
        QCOMPARE(engine.index(i).noDataTimeoutMs, qint64(1000));
    }
    // Indexes 0 and 1 have their default sample; others are answered without reading outside.
    for (int i : {0, 1, 2, -1}) {
        // The ids 2 and -1 lie just past either end. They yield the same -1 sample with timestamp
        // 0 as an index without results, so a caller cannot tell the two cases apart by the
        // sample.
        const RhythmNormSample sample = engine.getLastMetaIndexResult(i);
        QCOMPARE(sample.value, -1.0f);
        QCOMPARE(sample.lowThreshold, -1.0f);
        QCOMPARE(sample.topThreshold, -1.0f);
        QCOMPARE(sample.level, -1.0f);
        QCOMPARE(sample.timestamp, qint64(0));
        QVERIFY(engine.grabMetaIndexData(i, engine.openGrabClient()).isEmpty());
    }
    // An unknown id gives level 0 here, unlike the -1 in the level field of the sample above.
    QCOMPARE(engine.getCurrentMetaIndexLevel(5), 0.0f);
    // initTestCase registers neither of these two names, so finding them shows that users of the
    // engine need not register them.
    QVERIFY(QMetaType::type("CortexDataResult") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("DeviceInfo") != QMetaType::UnknownType);
}

// Views, the API and the classifier connect to these signals; their order is the meta-object's.
void EngineTest::signalsInDeclaredOrder()
{
    // These are normalised signatures: no spaces, no parameter names, and types spelled as the
    // meta-object holds them.
    const QStringList expected = {
        "deviceFound(DeviceInfo)", "deviceLost(DeviceInfo)", "deviceSearchStarted()",
        "deviceSearchFinished()", "deviceStarting()", "deviceStarted()",
        "deviceStartedInfo(DeviceInfo)", "deviceStopped()", "deviceBatteryLevelUpdated(int)",
        "montageChanged()", "recordStarted(QString)", "recordPaused()", "recordContinued()",
        "recordStopped(QStringList,float)", "isRecordingChanged(bool)",
        "recordDurationChanged(float)", "newData(QList<float>,int)",
        "newChannelWiseData(QList<float>,int)", "newDataByChannel(ChannelDataVector)",
        "newAnnotation(QString,int)", "newSignalQuality(QList<int>)",
        "newCortexDataResult(CortexDataResult)", "dataRecreated()",
        "newImpedances(QList<double>)", "stateRecordStarted(int)", "stateRecordStopped(int)",
        "stateRecognized(int)"};
    const QMetaObject &meta = CortexCore::staticMetaObject;
    QStringList signalList;
    // Starting at methodOffset() leaves out what QObject itself declares, such as destroyed().
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        // The meta-object also lists slots and invokable methods, which are not part of the
        // expected order.
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            signalList << QString::fromLatin1(meta.method(i).methodSignature());
    }
    QCOMPARE(signalList, expected);
}

void EngineTest::createDeviceArguments_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<float>("rate");
    QTest::addColumn<bool>("created");
    QTest::newRow("two channels") << QStringList{"O1", "O2"} << 250.0f << true;
    // Zero is the lowest rate accepted; the last row shows that a negative one is refused.
    QTest::newRow("rate 0") << QStringList{"O1"} << 0.0f << true;
    QTest::newRow("no channels") << QStringList{} << 250.0f << false;
    QTest::newRow("negative rate") << QStringList{"O1"} << -1.0f << false;
}

void EngineTest::createDeviceArguments()
{
    QFETCH(QStringList, names);
    QFETCH(float, rate);
    QFETCH(bool, created);
    CortexCore engine;
    // The spy counts only emissions after it is connected, so it has to exist before the device is
    // created.
    QSignalSpy recreated(&engine, &CortexCore::dataRecreated);
    QCOMPARE(engine.createDevice(names, rate), created);
    QCOMPARE(engine.getCurrentMontageChannelNames(), created ? names : QStringList());
    QCOMPARE(engine.getCurrentDeviceFrequency(), created ? rate : 0.0f);
    QCOMPARE(recreated.count(), created ? 1 : 0);
    if (!created)
        return;
    for (const MontageChannel &channel : engine.getCurrentMontage()) {
        // indexOf returns the first match, so the names within a row must differ. For O1 and O2
        // the indexes are 0 and 1.
        QCOMPARE(channel.index, names.indexOf(channel.name));
        QCOMPARE(channel.referenceIndex, -1);
        QCOMPARE(channel.scale, 1.0f);
        QCOMPARE(channel.lpf, 40.0f);
    }
    // Numbered channels, and a second made-up device replacing the first.
    QVERIFY(engine.createDevice(3, 125.0f));
    QCOMPARE(engine.getCurrentMontageChannelNames(), (QStringList{"0", "1", "2"}));
    // A refused call must not clear the device already there: the three channels of the previous
    // call remain.
    QVERIFY(!engine.createDevice(0, 125.0f));
    QCOMPARE(engine.getCurrentMontageChannelNames().size(), 3);
}

void EngineTest::startingTheSameNamedDeviceTwice()
{
    CortexCore engine;
    DeviceInfo info;
    info.name = QStringLiteral("Recorder (A1B2)");
    // Maps a channel count to its rate. Starting with 2 channels picks this entry, which gives the
    // 500 Hz and the two montage channels checked below, although the list passed is empty.
    info.channelModes.insert(2, 500.0f);
    QSignalSpy starting(&engine, &CortexCore::deviceStarting);
    QVERIFY(engine.startDevice(info, {}, 2));
    QVERIFY(!engine.startDevice(info, {}, 2));
    // Read after both calls, so a count of 1 means that the refused start emitted nothing.
    QCOMPARE(starting.count(), 1);
    QCOMPARE(engine.getCurrentDeviceFrequency(), 500.0f);
    QCOMPARE(engine.getCurrentMontage().size(), 2);
}

// Expands to main() with a QCoreApplication, so no display is needed. It may stand in only one of
// the source files that share this class.
QTEST_GUILESS_MAIN(EngineTest)

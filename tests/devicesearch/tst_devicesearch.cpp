// Device search and start: the found-device rules, the virtual devices offered first, the
// channel-mode choice at start, and starts that fail and are tried again.
#include "core/engine/CortexCore.h"
#include "core/engine/DeviceFinder.h"
#include "devices/KorvantisDevice.h"
#include "devices/virtual/GeneratorVirtualDevice.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "devices/ble/BleDiscovery.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/ble/sim/SimulatedBelt.h"
#include "devices/ble/sim/SimulatedHeadset.h"
#include "records/EDFWriter.h"
#include "toolkit/console/GlobalConsole.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class DeviceSearchTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test runs in a simulated radio neighbourhood, empty unless the test fills it.
    void init();
    void cleanup();
    void virtualDevicesComeFirst();
    void channelModeChoiceAtStart_data();
    void channelModeChoiceAtStart();
    void failedStartsCanBeRetried();
    void runningDeviceIsNotStartedTwice();
    void playerStartsAtItsFileRate();
    void runningGeneratorKeepsItsRateAndChannels();
    void simulatedHeadsetStreamsAndRecordSurvivesSilence();
    void stoppedDeviceStreamsAgainAtItsNextStart_data();
    void stoppedDeviceStreamsAgainAtItsNextStart();
    void searchStoppedWhileAHeadsetConnects();

private:
    SimulatedWorld *world = nullptr;
};

void DeviceSearchTest::init()
{
    world = new SimulatedWorld;
    BleBackend::useSimulation(world);
}

void DeviceSearchTest::cleanup()
{
    BleBackend::reset();
    delete world;
    world = nullptr;
}

void DeviceSearchTest::virtualDevicesComeFirst()
{
    QTemporaryDir dir;
    const QString edfPath = dir.filePath(QStringLiteral("play.edf"));
    {
        EDFWriter writer(edfPath, QStringList{"A", "B", "C"}, 250, {});
        writer.writeData(QVector<QVector<float>>(3, QVector<float>(500, 1.0f)));
        QVERIFY(writer.close());
    }
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QStringLiteral(" O1, O2 ,T3"));
    settings.setEDFPath(edfPath);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    QSignalSpy searchStarted(&engine, &CortexCore::deviceSearchStarted);
    QVERIFY(engine.startDeviceSearch());
    QCOMPARE(searchStarted.size(), 1);
    QVERIFY(found.size() >= 2);
    const DeviceInfo generator = found[0][0].value<DeviceInfo>();
    const DeviceInfo player = found[1][0].value<DeviceInfo>();
    QCOMPARE(generator.name, QStringLiteral("GeneratorDevice"));
    QCOMPARE(generator.serialNumber, QStringLiteral("GeneratorDevice"));
    QCOMPARE(generator.model, QStringLiteral("Virtual"));
    QCOMPARE(generator.maxChannels, 10);
    QCOMPARE(generator.preferredChannelCount, 3);
    QCOMPARE(generator.channelNames, QStringList({"O1", "O2", "T3"}));
    QVERIFY(generator.channelModes.isEmpty());
    QCOMPARE(player.name, QStringLiteral("EDFVirtualDevice"));
    QCOMPARE(player.maxChannels, 3);
    QCOMPARE(player.preferredChannelCount, 8);
    QCOMPARE(player.channelNames, QStringList({"A", "B", "C"}));
    QCOMPARE(engine.getFoundDevices().size(), engine.getDeviceCount());
    QCOMPARE(engine.getFoundDevices().mid(0, 2).first().name, generator.name);

    // Switched off: a new search offers neither.
    settings.setIsEnabled(false);
    found.clear();
    engine.startDeviceSearch();
    QCOMPARE(found.size(), 0);
    QCOMPARE(engine.getDeviceCount(), 0);
    engine.stopDeviceSearch();
    QVERIFY(!engine.isSearchingDevices());
}

void DeviceSearchTest::channelModeChoiceAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceChannels");
    QTest::addColumn<int>("requested");
    QTest::addColumn<float>("rate");
    QTest::addColumn<QStringList>("montage");
    QTest::newRow("belt with count 0") << "FL2 (1)" << 16 << 0 << 250.0f
                                       << QStringList{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "P4",
                                                      "O1", "O2", "T7", "T8", "Fz", "Cz", "Pz", "Aux"};
    QTest::newRow("unknown count takes the largest") << "KR8" << 8 << 3 << 125.0f
                                                     << KorvantisDevice::KV_ChanNames8;
    QTest::newRow("Gran one channel") << "Gran" << 1 << -1 << 1000.0f << QStringList{"ECG"};
}

void DeviceSearchTest::channelModeChoiceAtStart()
{
    QFETCH(QString, name);
    QFETCH(int, deviceChannels);
    QFETCH(int, requested);
    QFETCH(float, rate);
    QFETCH(QStringList, montage);
    CortexCore engine;
    // No device object is registered under the name: the montage is built, nothing connects.
    QVERIFY(!engine.startDevice(DeviceFinder::bluetoothRecord(name, deviceChannels), {}, requested));
    QCOMPARE(engine.getCurrentDeviceFrequency(), rate);
    QCOMPARE(engine.getCurrentMontageChannelNames(), montage);
}

void DeviceSearchTest::failedStartsCanBeRetried()
{
    CortexCore engine;
    QSignalSpy starting(&engine, &CortexCore::deviceStarting);
    DeviceInfo noModes = DeviceFinder::bluetoothRecord(QStringLiteral("KR3"), 3);
    QVERIFY(!engine.startDevice(noModes, {}, -1));
    QVERIFY(!engine.startDevice(noModes, {}, -1));
    const DeviceInfo missing = DeviceFinder::bluetoothRecord(QStringLiteral("KR8 (9)"), 8);
    const QString reason = QStringLiteral("Cannot start KR8 (9): the devices found now do not include it");
    const int reasonsBefore = GlobalConsole::currentText().count(reason);
    QVERIFY(!engine.startDevice(missing, {}, -1));
    QVERIFY(!engine.startDevice(missing, {}, -1));
    // A device no search has found now fails with a reason on the console.
    QCOMPARE(GlobalConsole::currentText().count(reason) - reasonsBefore, 2);
    // Every attempt got as far as starting: none was refused as "already connecting".
    QCOMPARE(starting.size(), 4);
    QVERIFY(!engine.isDeviceStarted());
    QVERIFY(engine.currentDevice().isNull());
}

void DeviceSearchTest::runningDeviceIsNotStartedTwice()
{
    QTemporaryDir dir;
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    engine.startDeviceSearch();
    const DeviceInfo generator = found[0][0].value<DeviceInfo>();
    QSignalSpy started(&engine, &CortexCore::deviceStarted);
    QSignalSpy startedInfo(&engine, &CortexCore::deviceStartedInfo);
    QVERIFY(engine.startDevice(generator, {}, -1));
    QCOMPARE(started.size(), 1);
    QCOMPARE(startedInfo[0][0].value<DeviceInfo>().name, generator.name);
    QVERIFY(!engine.isSearchingDevices());
    QVERIFY(!engine.startDevice(generator, {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    QCOMPARE(engine.getCurrentDevice().name, generator.name);
    QSignalSpy stopped(&engine, &CortexCore::deviceStopped);
    engine.stopDevice();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!engine.isDeviceStarted());
    // Stopped, it can be started again.
    QVERIFY(engine.startDevice(generator, {}, -1));
}

void DeviceSearchTest::playerStartsAtItsFileRate()
{
    QTemporaryDir dir;
    const QString edfPath = dir.filePath(QStringLiteral("play.edf"));
    {
        EDFWriter writer(edfPath, QStringList{"X", "Y"}, 200, {});
        writer.writeData(QVector<QVector<float>>(2, QVector<float>(400, 1.0f)));
        QVERIFY(writer.close());
    }
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QString());
    settings.setEDFPath(edfPath);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    engine.startDeviceSearch();
    QCOMPARE(found[0][0].value<DeviceInfo>().name, QStringLiteral("EDFVirtualDevice"));
    QVERIFY(engine.startDevice(found[0][0].value<DeviceInfo>(), {}, -1));
    QCOMPARE(engine.getCurrentDeviceFrequency(), 200.0f);
    QCOMPARE(engine.getCurrentMontageChannelNames(), QStringList({"X", "Y"}));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
}

// The generator's rate and channel names take effect at the next search. Before, a change of
// the signal applied them to the running generator as well: a new rate made the data four times
// as fast under the old rate's label (records included), and new names stopped the data.
void DeviceSearchTest::runningGeneratorKeepsItsRateAndChannels()
{
    QTemporaryDir dir;
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setEDFPath(QString());
    settings.setGeneratorChannelNames(QStringLiteral("A,B"));
    settings.setGeneratorSamplingRate(250);
    settings.setSignalType(GeneratorSignal::Sine);
    settings.setGeneratorAmplitude(250);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    engine.startDeviceSearch();
    QVERIFY(engine.startDevice(found[0][0].value<DeviceInfo>(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    auto *generator = qobject_cast<GeneratorVirtualDevice *>(engine.getDeviceList().first());
    QVERIFY(generator);

    settings.setGeneratorSamplingRate(1000);
    settings.setGeneratorChannelNames(QStringLiteral("X,Y,Z"));
    settings.setGeneratorAmplitude(100); // the signal changes at once
    QSignalSpy blocks(generator, &KorvantisDevice::dataReady);
    QTRY_VERIFY_WITH_TIMEOUT(blocks.size() >= 2, 30000);
    const auto block = blocks.last()[0].value<QVector<QVector<float>>>();
    QCOMPARE(block.size(), 2);
    for (float value : block[0])
        QVERIFY2(std::fabs(value) <= 100.0f, qPrintable(QString::number(value)));
    QCOMPARE(generator->getSampleRate(), 250.0f);
    QCOMPARE(generator->getChannelNames(), QStringList({"A", "B"}));
    QCOMPARE(engine.getCurrentDeviceFrequency(), 250.0f);
    QCOMPARE(engine.getCurrentMontageChannelNames(), QStringList({"A", "B"}));

    // The next search offers a generator with the new ones.
    found.clear();
    engine.startDeviceSearch();
    QCOMPARE(found[0][0].value<DeviceInfo>().channelNames, QStringList({"X", "Y", "Z"}));
    QVERIFY(engine.startDevice(found[0][0].value<DeviceInfo>(), {}, -1));
    QCOMPARE(engine.getCurrentDeviceFrequency(), 1000.0f);
    QCOMPARE(engine.getCurrentMontageChannelNames(), QStringList({"X", "Y", "Z"}));
}

// The main road with a headset: found with its record, connected, started, streaming into a
// record; silence makes the device report a disconnect, the record pauses, the device is found
// and started again, and the record continues with "DISCONNECT".
void DeviceSearchTest::simulatedHeadsetStreamsAndRecordSurvivesSilence()
{
    const QString name = QStringLiteral("Korvantis-8 (A1B2)");
    SimulatedHeadset *headset =
        world->add(new SimulatedHeadset(name, QBluetoothAddress(QStringLiteral("00:11:22:33:44:01"))));
    QTemporaryDir dir;
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 30000);
    const DeviceInfo found = engine.getFoundDevices().first();
    QCOMPARE(found.name, name);
    QCOMPARE(found.serialNumber, QStringLiteral("A1B2"));
    QCOMPARE(found.model, QStringLiteral("Korvantis"));
    QCOMPARE(found.channelModes, (QMap<qint32, float>{{8, 125.0f}}));

    QVERIFY(engine.startDevice(found, {}, -1));
    QCOMPARE(engine.getCurrentDevice().name, name);
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    QCOMPARE(headset->rate(), 125);

    const QString base = dir.filePath(QStringLiteral("headset"));
    engine.startRecord(base, true);
    QVERIFY(engine.isRecording());
    // Every block from here to the stop: the silent headset sends none while the record pauses.
    QSignalSpy blocks(&engine, &CortexCore::newDataByChannel);
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= 2.0f, 30000);

    QSignalSpy paused(&engine, &CortexCore::recordPaused);
    QSignalSpy continued(&engine, &CortexCore::recordContinued);
    QSignalSpy annotations(&engine, &CortexCore::newAnnotation);
    // In range again as soon as the record pauses, so the restart finds it answering.
    connect(&engine, &CortexCore::recordPaused, headset, [headset] { headset->setSilent(false); },
            Qt::DirectConnection);
    headset->setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, 90000);
    QCOMPARE(paused.size(), 1);
    // The record's clock ran on through the silence until the pause, so the annotation lies
    // that much later than the samples before it: record until the data reaches past it.
    QCOMPARE(annotations.size(), 1);
    const int onsetMs = annotations[0][1].toInt();
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() * 1000 >= onsetMs + 1000, 30000);
    const QStringList files = engine.stopRecord();
    QCOMPARE(files.first(), base + QStringLiteral(".edf"));

    const QString log = QString::fromUtf8([&] {
        QFile file(base + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    QVERIFY(log.contains(QStringLiteral("\tDevice\t") + name + QStringLiteral("\r\n")));
    QVERIFY(log.contains(QStringLiteral("\tRECORD_PAUSE\t\r\n")));
    // The gap runs from the last block before the silence: the device is taken for lost only after
    // the silence limit, and the pause marks everything the record lacks.
    const QRegularExpressionMatch gap =
        QRegularExpression(QStringLiteral("\tDISCONNECT\t(\\d+\\.\\d)s\r\n")).match(log);
    QVERIFY(gap.hasMatch());
    QVERIFY2(gap.captured(1).toDouble() * 1000 >= KorvantisDevice::SilenceLimitMs, qPrintable(gap.captured(0)));

    const TestSupport::ProcessResult read =
        TestSupport::runReference(QStringLiteral("record_read.py"), {base + QStringLiteral(".edf")});
    QCOMPARE(read.exitCode, 0);
    const QJsonObject edf = QJsonDocument::fromJson(read.out).array().first().toObject();
    QCOMPARE(edf[QStringLiteral("sfreq")].toDouble(), 125.0);
    QCOMPARE(edf[QStringLiteral("ch_names")].toArray().size(), 8);
    QStringList descriptions;
    for (const QJsonValue &a : edf[QStringLiteral("annotations")].toArray())
        descriptions.append(a[QStringLiteral("description")].toString());
    QVERIFY2(!descriptions.filter(QRegularExpression(QStringLiteral("^DISCONNECT \\d+\\.\\ds$"))).isEmpty(),
             qPrintable(descriptions.join(QLatin1Char('|'))));

    // The file holds every block of the record's time in order, the first blocks of the restarted
    // headset included (they arrive while its start is still returning), up to the last whole
    // second (a data record is written only when full). It stores the filtered samples
    // sign-turned, to within half of its 1 uV step.
    QVector<float> delivered;
    for (const QList<QVariant> &emission : std::as_const(blocks))
        delivered += emission[0].value<ChannelDataVector>().at(0);
    const QJsonArray stored = edf[QStringLiteral("data")].toArray().at(0).toArray();
    QCOMPARE(stored.size(), delivered.size() - delivered.size() % 125);
    int firstDifferent = -1;
    for (int i = 0; i < stored.size() && firstDifferent < 0; ++i) {
        if (qAbs(stored[i].toDouble() + delivered[i]) > 0.51)
            firstDifferent = i;
    }
    QVERIFY2(firstDifferent < 0, qPrintable(QStringLiteral("sample %1 of %2: stored %3, delivered %4")
                                                .arg(firstDifferent).arg(stored.size())
                                                .arg(stored[qMax(firstDifferent, 0)].toDouble())
                                                .arg(delivered[qMax(firstDifferent, 0)])));
    engine.stopDevice();
}

void DeviceSearchTest::stoppedDeviceStreamsAgainAtItsNextStart_data()
{
    QTest::addColumn<bool>("belt");
    QTest::newRow("headset") << false;
    QTest::newRow("belt") << true;
}

// A device stopped and started again without a new search connects its link anew and streams;
// it is not taken for started on the services of its closed link, silent until its watchdog
// reports a disconnect and a search brings it back.
void DeviceSearchTest::stoppedDeviceStreamsAgainAtItsNextStart()
{
    QFETCH(bool, belt);
    const QBluetoothAddress address(QStringLiteral("00:11:22:33:44:02"));
    if (belt)
        world->add(new SimulatedBelt(QStringLiteral("FL2-EEG (0007)"), address));
    else
        world->add(new SimulatedHeadset(QStringLiteral("Korvantis-8 (A1B3)"), address));
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 30000);
    const DeviceInfo found = engine.getFoundDevices().first();
    for (int start = 1; start <= 3; ++start) {
        QSignalSpy searches(&engine, &CortexCore::deviceSearchStarted);
        QSignalSpy blocks(&engine, &CortexCore::newDataByChannel);
        QVERIFY(engine.startDevice(found, {}, -1));
        QTRY_VERIFY_WITH_TIMEOUT(blocks.size() >= 25, 30000);
        QVERIFY2(searches.isEmpty(), qPrintable(QStringLiteral("start %1 streamed only after a search").arg(start)));
        engine.stopDevice();
        QVERIFY(!engine.isDeviceStarted());
    }
}

// The search's thread carries the connection of a headset being started; stopping the search
// stops the scan, and the start still ends with the headset streaming.
void DeviceSearchTest::searchStoppedWhileAHeadsetConnects()
{
    SimulatedHeadset *headset = world->add(
        new SimulatedHeadset(QStringLiteral("Korvantis-8 (A1B4)"), QBluetoothAddress(QStringLiteral("00:11:22:33:44:03"))));
    SimulatedPeripheral::Timing slow;
    slow.connectMs = 1500;
    headset->setTiming(slow);
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 30000);
    const DeviceInfo found = engine.getFoundDevices().first();
    QSignalSpy blocks(&engine, &CortexCore::newDataByChannel);
    // Run by the start's first wait, which begins once it has asked for the connection.
    connect(&engine, &CortexCore::deviceStarting, &engine,
            [&engine] { QTimer::singleShot(0, &engine, [&engine] { engine.stopDeviceSearch(); }); });
    // A start left without its connection would wait for ever: a stop ends it after 20 s.
    QTimer::singleShot(20000, &engine, [&engine, &blocks] {
        if (blocks.isEmpty())
            engine.stopDevice();
    });
    QSignalSpy searchEnded(&engine, &CortexCore::deviceSearchFinished);
    QVERIFY(engine.startDevice(found, {}, -1));
    QVERIFY(!searchEnded.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(blocks.size() >= 25, 30000);
    engine.stopDevice();
}

int runDeviceSearchTests(int argc, char **argv)
{
    DeviceSearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicesearch.moc"

// Changing devices while the engine runs: Bluetooth starts after a virtual device or a stopped
// search, records across a channel switch and a reconnect, blocks of a device already left,
// the player started twice, and what callers on other threads get hold of.
#include "core/algorithms/CustomBCIAlgorithm.h"
#include "core/engine/CortexCore.h"
#include "core/engine/DeviceFinder.h"
#include "devices/KorvantisDevice.h"
#include "devices/ble/BleDiscovery.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/ble/sim/SimulatedBelt.h"
#include "devices/ble/sim/SimulatedHeadset.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "records/EDFWriter.h"
#include "toolkit/console/GlobalConsole.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr float HeadsetRate = 125.0f;
constexpr float Marker = 12345.0f; // a sample value no device here delivers

QJsonObject readJson(const QString &script, const QString &path)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(script, {path});
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    return QJsonDocument::fromJson(result.out).isArray()
               ? QJsonDocument::fromJson(result.out).array().first().toObject()
               : QJsonDocument::fromJson(result.out).object();
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Channel c carries a 10 Hz sine of amplitude `amplitudes[c]`.
ChannelDataVector sineBlock(const QVector<float> &amplitudes, qint64 firstSample, int length, float rate)
{
    ChannelDataVector block(amplitudes.size(), QVector<float>(length));
    for (int c = 0; c < amplitudes.size(); ++c) {
        for (int i = 0; i < length; ++i)
            block[c][i] = amplitudes[c] * float(std::sin(2 * M_PI * 10.0 * double(firstSample + i) / rate));
    }
    return block;
}

QStringList namesOf(const QList<MontageChannel> &montage)
{
    QStringList names;
    for (const MontageChannel &channel : montage)
        names.append(channel.name);
    return names;
}

class ProbeAlgorithm : public CustomBCIAlgorithm
{
public:
    QString name() const override { return QStringLiteral("probe"); }
    QString color() const override { return QStringLiteral("#fff"); }
    CustomBCIAlgorithm_DataType dataType() const override { return DataType_Data; }
};

// An engine that offers the signal generator.
struct GeneratorEngine {
    VirtualDevicesSettings settings;
    CortexCore engine;
    explicit GeneratorEngine(const QString &settingsPath) : settings(settingsPath)
    {
        settings.setIsEnabled(true);
        engine.setVirtualDeviceSettings(&settings);
    }
};

// Searches and starts the first device found; true once it runs.
bool startFirstFound(CortexCore &engine)
{
    engine.startDeviceSearch();
    return QTest::qWaitFor([&engine] { return engine.getDeviceCount() == 1; }, 20000)
           && engine.startDevice(engine.getFoundDevices().first(), {}, -1)
           && QTest::qWaitFor([&engine] { return engine.isDeviceStarted(); }, 10000);
}

// Starts a full record at `base`; true once it holds a second.
bool recordASecond(CortexCore &engine, const QString &base)
{
    engine.startRecord(base, true);
    return QTest::qWaitFor([&engine] { return engine.currentRecordDuration() >= 1.0f; }, 20000);
}

} // namespace

class DeviceChangeTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test runs in a simulated radio neighbourhood, empty unless the test fills it.
    void init();
    void cleanup();
    void bluetoothStartAlwaysEnds_data();
    void bluetoothStartAlwaysEnds();
    void channelSwitchClosesTheRecord();
    void spectrumChangeClosesTheRecord();
    void analysersComeWithTheMontage();
    void reconnectKeepsTheMontageAndTheRecord();
    void silentBeltPausesAndReconnects();
    void aDeviceLeftWhileConnectingIsLetGo();
    void lostDevicesAreSearchedForAtAPace();
    void aLostDeviceLeftForAnotherIsNotSearchedForLater();
    void aStartGivenUpCanBeTriedAgain();
    void annotationsStayOnTheirSamples();
    void searchDuringARecordMarksTheGap();
    void aPauseOfTheUserOutlastsADeviceRestart();
    void blocksOfALeftDeviceAreDropped();
    void playerPlaysOnEveryStart();
    void storageTimeIsBounded();
    void algorithmsOutliveTheirRemovalForHolders();

private:
    SimulatedHeadset *addHeadset(const QString &name, int addressNumber);
    SimulatedWorld *world = nullptr;
    QTemporaryDir folder;
};

void DeviceChangeTest::init()
{
    world = new SimulatedWorld;
    BleBackend::useSimulation(world);
}

void DeviceChangeTest::cleanup()
{
    BleBackend::reset();
    delete world;
    world = nullptr;
}

SimulatedHeadset *DeviceChangeTest::addHeadset(const QString &name, int addressNumber)
{
    return world->add(new SimulatedHeadset(
        name, QBluetoothAddress(quint64(0x00A050000000) + quint64(addressNumber))));
}

void DeviceChangeTest::bluetoothStartAlwaysEnds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("connectFailures");
    QTest::addColumn<bool>("starts");
    QTest::newRow("after the generator") << "generator" << 0 << true;
    QTest::newRow("after a stopped search") << "stopped search" << 0 << true;
    QTest::newRow("refused after a stopped search") << "stopped search" << -1 << false;
}

// A start of a found headset connects it, or fails, within the connection time-out; it never
// waits for a connection nobody tries.
void DeviceChangeTest::bluetoothStartAlwaysEnds()
{
    QFETCH(QString, before);
    QFETCH(int, connectFailures);
    QFETCH(bool, starts);
    const QString name = QStringLiteral("Korvantis-8 (E1E2)");
    addHeadset(name, 1)->setConnectFailures(connectFailures);
    world->setConnectTimeoutMs(3000);
    VirtualDevicesSettings settings(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 30000);
    const QList<DeviceInfo> found = engine.getFoundDevices();
    QCOMPARE(found[0].name, DeviceFinder::GeneratorName);
    QCOMPARE(found[1].name, name);

    if (before == QStringLiteral("generator")) {
        QVERIFY(engine.startDevice(found[0], {}, -1));
        QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    } else {
        engine.stopDeviceSearch();
    }
    // A start that never ends is ended from outside, so that the test can report it.
    bool endedFromOutside = false;
    QTimer::singleShot(30000, &engine, [&] {
        endedFromOutside = true;
        engine.stopDevice();
    });
    QSignalSpy failedConnections(&engine, &CortexCore::deviceSearchStarted);
    const bool started = engine.startDevice(found[1], {}, -1);
    QVERIFY2(!endedFromOutside, "the start did not end by itself");
    QCOMPARE(started, starts);
    if (starts) {
        QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
        QCOMPARE(engine.getCurrentDevice().name, name);
    } else {
        // Given up, and not searched for again: a device that never ran is not restarted by
        // every search after it (a search would be queued, so give it time to come).
        QTest::qWait(500);
        QCOMPARE(failedConnections.size(), 0);
        QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("Could not connect to ") + name));
        QVERIFY(GlobalConsole::currentText().contains(
            QStringLiteral("Start of %1 given up: it could not be connected").arg(name)));
        QVERIFY(!engine.currentDevice());
    }
    QVERIFY(!world->log(SimulatedLogEntry::ConnectRequest).isEmpty());
    engine.stopDevice();
}

// A six-channel device makes way for a four-channel one during a record: the record is closed
// at the switch, its files whole and readable, the reason in its log.
void DeviceChangeTest::channelSwitchClosesTheRecord()
{
    constexpr int BlockLength = 25;
    constexpr int RecordSeconds = 4;
    qint64 nowMs = 1700000000000;
    CortexCore engine;
    engine.setClock([&nowMs] { return nowMs; });
    const QStringList six{"Fp1", "Fp2", "C3", "C4", "O1", "O2"};
    QVERIFY(engine.createDevice(six, HeadsetRate));
    QVERIFY(engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    const QString base = folder.filePath(QStringLiteral("switch"));
    engine.startRecord(base, true);
    QVERIFY(engine.isRecording());

    // Growing amplitudes along the channels before the switch, falling ones after it.
    const QVector<float> rising{10, 20, 40, 80, 160, 320};
    const QVector<float> falling{320, 160, 80, 40};
    qint64 sample = 0;
    const auto feed = [&](const QVector<float> &amplitudes, int seconds) {
        for (int i = 0; i < seconds * int(HeadsetRate) / BlockLength; ++i) {
            engine.addDataChannelWise(sineBlock(amplitudes, sample, BlockLength, HeadsetRate));
            sample += BlockLength;
            nowMs += qint64(BlockLength * 1000 / HeadsetRate);
        }
    };
    feed(rising, RecordSeconds);

    QSignalSpy stopped(&engine, &CortexCore::recordStopped);
    QVERIFY(engine.createDevice(QStringList{"A", "B", "C", "D"}, HeadsetRate));
    QVERIFY(!engine.isRecording());
    QCOMPARE(stopped.size(), 1);
    const QStringList files = stopped[0][0].toStringList();
    for (const char *extension : {".edf", ".spectrum", ".log", ".kvd"})
        QVERIFY2(files.contains(base + QLatin1String(extension)), qPrintable(files.join(QLatin1Char(' '))));
    // A stop asked for afterwards gets them with the reason.
    QCOMPARE(engine.recordStoppedFiles(), files);
    QVERIFY(engine.recordStopReason().startsWith(QStringLiteral("Record stopped: the channel layout changed")));
    QVERIFY(engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    feed(falling, 2);
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("Record stopped: the channel layout changed from 6 channels (%1) at 125 Hz to 4 channels (A, B, C, D) at 125 Hz")
            .arg(six.join(QStringLiteral(", ")))));
    QVERIFY(fileText(base + QStringLiteral(".log")).contains(QStringLiteral("\tStopReason\tthe channel layout changed")));

    const QJsonObject edf = readJson(QStringLiteral("record_read.py"), base + QStringLiteral(".edf"));
    QCOMPARE(edf[QStringLiteral("ch_names")].toVariant().toStringList(), six);
    QCOMPARE(edf[QStringLiteral("n_times")].toInt(), RecordSeconds * int(HeadsetRate));

    const QJsonObject spectrum = readJson(QStringLiteral("spectrum_struct.py"), base + QStringLiteral(".spectrum"));
    QCOMPARE(spectrum[QStringLiteral("channels")].toInt(), six.size());
    const QJsonArray spectrumRecords = spectrum[QStringLiteral("data")].toArray();
    QVERIFY(spectrumRecords.size() >= RecordSeconds - 1);
    QCOMPARE(spectrum[QStringLiteral("records")].toInt(), spectrumRecords.size());
    QCOMPARE(spectrum[QStringLiteral("trailing_bytes")].toInt(), 0);

    // Python's csv by heading: each channel's power lies under its own name.
    const QJsonObject kvd = readJson(QStringLiteral("kvd_csv.py"), base + QStringLiteral(".kvd"));
    const QStringList headers = kvd[QStringLiteral("headers")].toVariant().toStringList();
    const QJsonArray rows = kvd[QStringLiteral("rows")].toArray();
    QVERIFY(rows.size() >= RecordSeconds);
    for (const QJsonValue &row : rows) {
        const QStringList cells = row.toVariant().toStringList();
        double previous = 0.0;
        for (const QString &channel : six) {
            const int column = headers.indexOf(QStringLiteral("spectrum_power_") + channel);
            QVERIFY(column > 0);
            const double power = cells.value(column).toDouble();
            QVERIFY2(power > previous, qPrintable(cells.join(QLatin1Char(';'))));
            previous = power;
        }
    }
}

// The same spectrum settings again leave the record open; other ones close it first.
void DeviceChangeTest::spectrumChangeClosesTheRecord()
{
    CortexCore engine;
    QVERIFY(engine.createDevice(QStringList{"A", "B"}, HeadsetRate));
    QVERIFY(engine.startSpectrumCalculation(2.0f, 0.5f, 10.0f));
    const QString base = folder.filePath(QStringLiteral("spectrum"));
    engine.startRecord(base, true);
    engine.addDataChannelWise(sineBlock({10, 20}, 0, 500, HeadsetRate));
    QVERIFY(engine.startSpectrumCalculation(2.0f, 0.5f, 10.0f));
    QVERIFY(engine.isRecording());
    QSignalSpy stopped(&engine, &CortexCore::recordStopped);
    QVERIFY(engine.startSpectrumCalculation(1.0f, 0.5f, 10.0f));
    QVERIFY(!engine.isRecording());
    QCOMPARE(stopped.size(), 1);
    QVERIFY(stopped[0][0].toStringList().contains(base + QStringLiteral(".spectrum")));
    QVERIFY(fileText(base + QStringLiteral(".log")).contains(QStringLiteral("\tStopReason\tthe spectrum settings changed")));
    const QJsonObject spectrum = readJson(QStringLiteral("spectrum_struct.py"), base + QStringLiteral(".spectrum"));
    QCOMPARE(spectrum[QStringLiteral("trailing_bytes")].toInt(), 0);
}

// The spectrum settings come before any device, as the application gives them: each device's
// montage gets its analysers as it is installed, so a record begun before the first block has
// its spectrum file; the same settings given again keep the spectra gathered so far.
void DeviceChangeTest::analysersComeWithTheMontage()
{
    CortexCore engine;
    QVERIFY(engine.startSpectrumCalculation(2.0f, 0.5f, 10.0f));
    QCOMPARE(engine.getSpectrumFrequencyStep(), 0.0f); // no channels yet
    const auto recordFiles = [&](const QString &name, const QStringList &channels, const QVector<float> &amplitudes) {
        QVERIFY(engine.createDevice(channels, HeadsetRate));
        QVERIFY(engine.getSpectrumFrequencyStep() > 0.0f);
        const QString base = folder.filePath(name);
        engine.startRecord(base, true);
        engine.addDataChannelWise(sineBlock(amplitudes, 0, 500, HeadsetRate));
        const ChannelDataVector spectra = engine.getLastSpectrum();
        QCOMPARE(spectra.size(), channels.size());
        QVERIFY(!spectra.first().isEmpty());
        QVERIFY(engine.startSpectrumCalculation(2.0f, 0.5f, 10.0f));
        QCOMPARE(engine.getLastSpectrum(), spectra);
        QVERIFY(engine.isRecording());
        QVERIFY(engine.stopRecord().contains(base + QStringLiteral(".spectrum")));
        const QJsonObject spectrum = readJson(QStringLiteral("spectrum_struct.py"), base + QStringLiteral(".spectrum"));
        QCOMPARE(spectrum[QStringLiteral("trailing_bytes")].toInt(), 0);
    };
    recordFiles(QStringLiteral("first"), {"A", "B"}, {10, 20});
    recordFiles(QStringLiteral("second"), {"C", "D", "E"}, {10, 20, 30});
}

// A headset started with a montage of its own goes silent during a record and comes back: it
// is started again with that montage, and the record goes on with it.
void DeviceChangeTest::reconnectKeepsTheMontageAndTheRecord()
{
    const QString name = QStringLiteral("Korvantis-8 (C3D4)");
    SimulatedHeadset *headset = addHeadset(name, 2);
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 30000);
    const DeviceInfo found = engine.getFoundDevices().first();

    // Reversed channels against the last one, renamed.
    QList<MontageChannel> montage;
    for (int i = 0; i < 8; ++i)
        montage.append(MontageChannel(QStringLiteral("M%1").arg(i + 1), 7 - i, i == 7 ? -1 : 7,
                                      CortexCore::DefaultLPF, CortexCore::DefaultHPF,
                                      CortexCore::DefaultBSF, 1.0f));
    QVERIFY(engine.startDevice(found, montage, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    const QString base = folder.filePath(QStringLiteral("reconnect"));
    engine.startRecord(base, true);
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= 2.0f, 30000);

    QSignalSpy continued(&engine, &CortexCore::recordContinued);
    QSignalSpy stopped(&engine, &CortexCore::recordStopped);
    // Back, but its first round of connection attempts fails: a device that ran is searched for
    // again until it runs.
    connect(&engine, &CortexCore::recordPaused, headset, [headset] {
        headset->setConnectFailures(BleDiscovery::DefaultConnectRetries + 1);
        headset->setSilent(false);
    }, Qt::DirectConnection);
    headset->setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, 90000);
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("Could not connect to %1 after %2 attempts").arg(name).arg(BleDiscovery::DefaultConnectRetries + 1)));
    QCOMPARE(stopped.size(), 0);
    QVERIFY(engine.isRecording());
    const QList<MontageChannel> active = engine.getCurrentMontage();
    QCOMPARE(namesOf(active), namesOf(montage));
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(active[i].index, montage[i].index);
        QCOMPARE(active[i].referenceIndex, montage[i].referenceIndex);
    }
    const float resumedAt = engine.currentRecordDuration();
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= resumedAt + 2.0f, 30000);
    const QStringList files = engine.stopRecord();
    QCOMPARE(files.first(), base + QStringLiteral(".edf"));
    engine.stopDevice();

    const QJsonObject edf = readJson(QStringLiteral("record_read.py"), base + QStringLiteral(".edf"));
    QCOMPARE(edf[QStringLiteral("ch_names")].toVariant().toStringList(), namesOf(montage));
    QVERIFY(edf[QStringLiteral("n_times")].toInt() >= int((resumedAt + 2.0f) * HeadsetRate));
}

// The user starts a belt while a slow headset is still being connected: the headset's
// connection is given up, so it is neither linked nor kept busy in the background.
void DeviceChangeTest::aDeviceLeftWhileConnectingIsLetGo()
{
    const QString headsetName = QStringLiteral("Korvantis-8 (5A1E)");
    SimulatedHeadset *headset = addHeadset(headsetName, 3);
    SimulatedPeripheral::Timing slow;
    slow.connectMs = 2000;
    headset->setTiming(slow);
    world->add(new SimulatedBelt(QStringLiteral("FL2 (B0B1)"), QBluetoothAddress(quint64(0x00A0500000B1))));
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 20000);
    const QList<DeviceInfo> found = engine.getFoundDevices();
    const auto byName = [&found](const QString &name) {
        return *std::find_if(found.begin(), found.end(), [&name](const DeviceInfo &info) { return info.name == name; });
    };

    // The headset's start runs its own event loop; the belt's start comes from inside it.
    bool beltStarted = false;
    QTimer::singleShot(500, &engine, [&] { beltStarted = engine.startDevice(byName(QStringLiteral("FL2 (B0B1)")), {}, -1); });
    QVERIFY(!engine.startDevice(byName(headsetName), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(beltStarted && engine.isDeviceStarted(), 20000);
    QCOMPARE(engine.getCurrentDevice().name, QStringLiteral("FL2 (B0B1)"));

    // Well past the time the headset would have taken to answer.
    QTest::qWait(3000);
    QCOMPARE(headset->linkCount(), 0);
    QVERIFY(!GlobalConsole::currentText().contains(QStringLiteral("Service discovery finished for ") + headsetName));
    QVERIFY(engine.isDeviceStarted());

    // The headset let go is started again from the same list, and connected.
    bool endedFromOutside = false;
    QTimer::singleShot(20000, &engine, [&] {
        endedFromOutside = true;
        engine.stopDevice();
    });
    const bool started = engine.startDevice(byName(headsetName), {}, -1);
    QVERIFY2(!endedFromOutside, "the start waited for the connection given up before");
    QVERIFY(started);
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    QCOMPARE(engine.getCurrentDevice().name, headsetName);
    engine.stopDevice();
}

// Where every search fails at once (no adapter): a lost virtual device comes back with the
// search that offers it again, and a lost headset is searched for at a pace, not in a busy loop.
void DeviceChangeTest::lostDevicesAreSearchedForAtAPace()
{
    SimulatedHeadset *headset = addHeadset(QStringLiteral("Korvantis-8 (A7A8)"), 4);
    GeneratorEngine rig(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    CortexCore &engine = rig.engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 20000);
    world->setScanError(QBluetoothDeviceDiscoveryAgent::PoweredOffError);
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    QVERIFY(recordASecond(engine, folder.filePath(QStringLiteral("lost"))));

    QSignalSpy continued(&engine, &CortexCore::recordContinued);
    emit engine.currentDevice()->disconnected();
    QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, 20000);
    QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("RESTART DEVICE ") + DeviceFinder::GeneratorName));
    QCOMPARE(engine.getCurrentDevice().name, DeviceFinder::GeneratorName);
    engine.stopRecord();

    // The headset, started while the adapter still scanned, is lost for good.
    world->setScanError(QBluetoothDeviceDiscoveryAgent::NoError);
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().last(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    world->setScanError(QBluetoothDeviceDiscoveryAgent::PoweredOffError);
    QSignalSpy searches(&engine, &CortexCore::deviceSearchStarted);
    headset->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(searches.size() >= 1, 20000);
    QTest::qWait(3000);
    // One search at the loss, then one every two seconds at most.
    QVERIFY2(searches.size() <= 3, qPrintable(QString::number(searches.size())));
    QVERIFY(engine.isSearchingDevices() || searches.size() >= 2);

    // The user stops the search, between two of them: no other begins.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isSearchingDevices(), 5000);
    engine.stopDeviceSearch();
    searches.clear();
    QTest::qWait(3000);
    QCOMPARE(searches.size(), 0);
    QVERIFY(!engine.isSearchingDevices());
}

// A headset that ran and was lost, then left for the generator, is a device like any other when
// the user starts it again: if it cannot be connected, its start is given up, not searched for.
void DeviceChangeTest::aLostDeviceLeftForAnotherIsNotSearchedForLater()
{
    const QString name = QStringLiteral("Korvantis-8 (A9AA)");
    SimulatedHeadset *headset = addHeadset(name, 5);
    GeneratorEngine rig(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    CortexCore &engine = rig.engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().last(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    QCOMPARE(engine.getCurrentDevice().name, name);

    // Lost, and searched for where it cannot be found; meanwhile the user starts the generator.
    world->setScanError(QBluetoothDeviceDiscoveryAgent::PoweredOffError);
    QSignalSpy searches(&engine, &CortexCore::deviceSearchStarted);
    emit engine.currentDevice()->disconnected();
    QTRY_VERIFY_WITH_TIMEOUT(searches.size() >= 1, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));
    QCOMPARE(engine.getCurrentDevice().name, DeviceFinder::GeneratorName);

    // Later the user starts the headset, which now refuses every connection.
    world->setScanError(QBluetoothDeviceDiscoveryAgent::NoError);
    headset->setConnectFailures(-1);
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 2, 20000);
    searches.clear();
    QVERIFY(!engine.startDevice(engine.getFoundDevices().last(), {}, -1));
    QTest::qWait(500); // a search would be queued
    QCOMPARE(searches.size(), 0);
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("Start of %1 given up: it could not be connected").arg(name)));
    engine.stopDeviceSearch();
}

// A headset whose start was given up is started again from the same list once it accepts: the
// new start asks for a connection instead of waiting for the one given up.
void DeviceChangeTest::aStartGivenUpCanBeTriedAgain()
{
    const QString name = QStringLiteral("Korvantis-8 (ABAC)");
    addHeadset(name, 6)->setConnectFailures(BleDiscovery::DefaultConnectRetries + 1);
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 20000);
    const DeviceInfo found = engine.getFoundDevices().first();
    QVERIFY(!engine.startDevice(found, {}, -1));
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("Start of %1 given up: it could not be connected").arg(name)));
    const int requests = world->log(SimulatedLogEntry::ConnectRequest).size();

    bool endedFromOutside = false;
    QTimer::singleShot(20000, &engine, [&] {
        endedFromOutside = true;
        engine.stopDevice();
    });
    const bool started = engine.startDevice(found, {}, -1);
    QVERIFY2(!endedFromOutside, "the second start waited for a connection nobody asked for");
    QVERIFY(started);
    QVERIFY(world->log(SimulatedLogEntry::ConnectRequest).size() > requests);
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    QCOMPARE(engine.getCurrentDevice().name, name);
    engine.stopDevice();
}

// A belt that goes silent during a record (its link lost) reaches the engine as a headset does:
// the record pauses, the belt is searched for and started again, and the record goes on.
void DeviceChangeTest::silentBeltPausesAndReconnects()
{
    const QString name = QStringLiteral("FL2 (B0B7)");
    auto *belt = world->add(new SimulatedBelt(name, QBluetoothAddress(quint64(0x00A0500000B7))));
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    const QString base = folder.filePath(QStringLiteral("belt"));
    engine.startRecord(base, true);
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= 2.0f, 20000);

    QSignalSpy paused(&engine, &CortexCore::recordPaused);
    QSignalSpy continued(&engine, &CortexCore::recordContinued);
    connect(&engine, &CortexCore::recordPaused, belt, [belt] { belt->setSilent(false); },
            Qt::DirectConnection);
    belt->setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(paused.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, 90000);
    QVERIFY(engine.isRecording());
    const float resumedAt = engine.currentRecordDuration();
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= resumedAt + 1.0f, 30000);
    engine.stopRecord();
    engine.stopDevice();

    const QString log = fileText(base + QStringLiteral(".log"));
    QVERIFY(log.contains(QStringLiteral("\tRECORD_PAUSE\t")));
    QVERIFY(log.contains(QStringLiteral("\tDISCONNECT\t")));
    const QJsonObject edf = readJson(QStringLiteral("record_read.py"), base + QStringLiteral(".edf"));
    bool marked = false;
    for (const QJsonValue &annotation : edf[QStringLiteral("annotations")].toArray())
        marked = marked || annotation[QStringLiteral("description")].toString().startsWith(QStringLiteral("DISCONNECT "));
    QVERIFY(marked);
}

// A headset drops out twice during a record. Annotations made after each dropout lie where the
// samples written at that moment end, not seconds later (the silence before the pause began
// holds no samples), and every one of them inside the file.
void DeviceChangeTest::annotationsStayOnTheirSamples()
{
    const QString name = QStringLiteral("Korvantis-8 (A1A2)");
    SimulatedHeadset *headset = addHeadset(name, 3);
    CortexCore engine;
    engine.startDeviceSearch();
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 20000);
    const QString base = folder.filePath(QStringLiteral("drift"));
    engine.startRecord(base, true);
    connect(&engine, &CortexCore::recordPaused, headset, [headset] { headset->setSilent(false); },
            Qt::DirectConnection);
    QSignalSpy continued(&engine, &CortexCore::recordContinued);

    // (onset returned, seconds written when it was made)
    QList<QPair<int, float>> marks;
    for (int dropout = 0; dropout < 2; ++dropout) {
        const float from = engine.currentRecordDuration();
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= from + 2.0f, 20000);
        const float written = engine.currentRecordDuration();
        marks.append({engine.addAnnotation(QStringLiteral("mark %1").arg(dropout)), written});
        headset->setSilent(true);
        QTRY_COMPARE_WITH_TIMEOUT(continued.size(), dropout + 1, 90000);
    }
    const float from = engine.currentRecordDuration();
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= from + 2.0f, 20000);
    marks.append({engine.addAnnotation(QStringLiteral("mark 2")), engine.currentRecordDuration()});
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= marks.last().second + 2.0f, 20000);
    engine.stopRecord();
    engine.stopDevice();

    // Whole seconds written at the mark, and less than a second more buffered or in flight.
    for (const auto &mark : qAsConst(marks))
        QVERIFY2(mark.first >= int(mark.second * 1000) && mark.first < int(mark.second * 1000) + 1500,
                 qPrintable(QStringLiteral("onset %1 ms, %2 s written").arg(mark.first).arg(double(mark.second))));
    const QJsonObject edf = readJson(QStringLiteral("record_read.py"), base + QStringLiteral(".edf"));
    const double seconds = edf[QStringLiteral("n_times")].toDouble() / edf[QStringLiteral("sfreq")].toDouble();
    QMap<QString, double> onsets;
    for (const QJsonValue &annotation : edf[QStringLiteral("annotations")].toArray())
        onsets.insert(annotation[QStringLiteral("description")].toString(), annotation[QStringLiteral("onset")].toDouble());
    for (int i = 0; i < marks.size(); ++i) {
        const QString text = QStringLiteral("mark %1").arg(i);
        QVERIFY2(onsets.contains(text), qPrintable(text));
        QCOMPARE(qRound(onsets.value(text) * 1000), marks[i].first);
        QVERIFY(onsets.value(text) < seconds);
    }
}

// A device search during a record stops the device: the record pauses (the gap is marked in
// its log) and can be stopped without a device; a later start continues it with a mark.
void DeviceChangeTest::searchDuringARecordMarksTheGap()
{
    GeneratorEngine rig(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    CortexCore &engine = rig.engine;
    const QString base = folder.filePath(QStringLiteral("searched"));
    QVERIFY(startFirstFound(engine) && recordASecond(engine, base));

    QVERIFY(engine.startDeviceSearch());
    QVERIFY(!engine.isDeviceStarted());
    QVERIFY(engine.isRecording());
    QVERIFY(engine.isRecordPaused());
    QTRY_COMPARE_WITH_TIMEOUT(engine.getDeviceCount(), 1, 20000);
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));
    QVERIFY(!engine.isRecordPaused());
    const float resumedAt = engine.currentRecordDuration();
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= resumedAt + 1.0f, 20000);
    QCOMPARE(engine.stopRecord().first(), base + QStringLiteral(".edf"));
    engine.stopDevice();

    const QString log = fileText(base + QStringLiteral(".log"));
    QVERIFY(log.indexOf(QStringLiteral("\tRECORD_PAUSE\t")) < log.indexOf(QStringLiteral("\tDISCONNECT\t")));
    QVERIFY(log.indexOf(QStringLiteral("\tDISCONNECT\t")) < log.indexOf(QStringLiteral("\tRECORD_CONTINUE\t")));
}

// A record the user paused is not continued by a device that starts again: only the pause made
// for the device is.
void DeviceChangeTest::aPauseOfTheUserOutlastsADeviceRestart()
{
    GeneratorEngine rig(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    CortexCore &engine = rig.engine;
    const QString base = folder.filePath(QStringLiteral("paused"));
    QVERIFY(startFirstFound(engine) && recordASecond(engine, base));
    QVERIFY(engine.pauseRecord());
    const float pausedAt = engine.currentRecordDuration();

    QVERIFY(startFirstFound(engine)); // the search stops the device
    QTest::qWait(2500); // blocks of the new device have come
    QVERIFY(engine.isRecordPaused());
    QCOMPARE(engine.currentRecordDuration(), pausedAt);

    QVERIFY(engine.continueRecord());
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= pausedAt + 1.0f, 20000);
    QCOMPARE(engine.stopRecord().first(), base + QStringLiteral(".edf"));
    engine.stopDevice();

    const QString log = fileText(base + QStringLiteral(".log"));
    QVERIFY(log.contains(QStringLiteral("\tPAUSED\t")));
    QVERIFY(!log.contains(QStringLiteral("\tDISCONNECT\t")));
}

// Blocks a device queued before the engine left it are never processed: not after a stop, not
// after a start of another device with as many channels.
void DeviceChangeTest::blocksOfALeftDeviceAreDropped()
{
    const QString edfPath = folder.filePath(QStringLiteral("two.edf"));
    {
        EDFWriter writer(edfPath, QStringList{"X", "Y"}, 250, {});
        writer.writeData(ChannelDataVector(2, QVector<float>(1000, 1.0f)));
        QVERIFY(writer.close());
    }
    VirtualDevicesSettings settings(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QStringLiteral("A,B"));
    settings.setEDFPath(edfPath);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    engine.startDeviceSearch();
    engine.stopDeviceSearch();
    const QList<DeviceInfo> found = engine.getFoundDevices();
    QCOMPARE(found.size(), 2);

    const ChannelDataVector stale(2, QVector<float>(10, Marker));
    const auto holdsMarker = [&engine] {
        for (const QVector<float> &channel : engine.getRawDeviceData()) {
            if (channel.contains(Marker))
                return true;
        }
        return false;
    };
    int staleProcessed = 0;
    int startedWithoutData = 0;
    for (int i = 0; i < 200; ++i) {
        const DeviceInfo &next = found[i % 2];
        QPointer<KorvantisDevice> leaving = engine.currentDevice();
        if (leaving) {
            emit leaving->dataReady(stale);
            emit leaving->dataReady(stale);
        }
        if (i % 5 == 4) {
            engine.stopDevice();
            QCoreApplication::processEvents();
            startedWithoutData += engine.isDeviceStarted() ? 1 : 0;
        }
        QVERIFY(engine.startDevice(next, {}, -1));
        QCoreApplication::processEvents();
        staleProcessed += holdsMarker() ? 1 : 0;
    }
    QCOMPARE(staleProcessed, 0);
    QCOMPARE(startedWithoutData, 0);
    // The devices themselves are still heard.
    QTRY_VERIFY_WITH_TIMEOUT(engine.isDeviceStarted(), 30000);
    engine.stopDevice();
}

// The player started, stopped and started again without a new search plays again.
void DeviceChangeTest::playerPlaysOnEveryStart()
{
    const QString edfPath = folder.filePath(QStringLiteral("again.edf"));
    {
        EDFWriter writer(edfPath, QStringList{"P", "Q", "R"}, 200, {});
        writer.writeData(ChannelDataVector(3, QVector<float>(600, 2.0f)));
        QVERIFY(writer.close());
    }
    VirtualDevicesSettings settings(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QString());
    settings.setEDFPath(edfPath);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    engine.startDeviceSearch();
    engine.stopDeviceSearch();
    const DeviceInfo player = engine.getFoundDevices().first();
    QCOMPARE(player.name, DeviceFinder::EdfPlayerName);
    QSignalSpy blocks(&engine, &CortexCore::newDataByChannel);
    for (int start = 1; start <= 3; ++start) {
        QVERIFY(engine.startDevice(player, {}, -1));
        blocks.clear();
        QTRY_VERIFY2_WITH_TIMEOUT(blocks.size() >= 3, qPrintable(QStringLiteral("start %1").arg(start)), 30000);
        QVERIFY(engine.isDeviceStarted());
        engine.stopDevice();
    }
}

void DeviceChangeTest::storageTimeIsBounded()
{
    CortexCore engine;
    QVERIFY(engine.setStorageTimeSeconds(CortexCore::MaximumStorageTimeSeconds));
    QCOMPARE(engine.getStorageTimeSeconds(), CortexCore::MaximumStorageTimeSeconds);
    for (int refused : {CortexCore::MaximumStorageTimeSeconds + 1, std::numeric_limits<int>::max(), 0, -5}) {
        QVERIFY(!engine.setStorageTimeSeconds(refused));
        QCOMPARE(engine.getStorageTimeSeconds(), CortexCore::MaximumStorageTimeSeconds);
        QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("Storage time %1 s refused").arg(refused)));
    }
    // The largest storage at a very fast device: a ring length that fits an int, and memory
    // taken only for the samples that came.
    QVERIFY(engine.createDevice(1, 1.0e7f));
    engine.addDataChannelWise(ChannelDataVector(1, QVector<float>(8, 1.0f)));
    QCOMPARE(engine.getRawDeviceData().first().size(), 8);
}

// A caller on another thread keeps what getCustomAlgoritms gave it, whatever the engine's
// thread removes meanwhile; currentDevice follows the engine's state from there.
void DeviceChangeTest::algorithmsOutliveTheirRemovalForHolders()
{
    VirtualDevicesSettings settings(folder.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    engine.startDeviceSearch();
    engine.stopDeviceSearch();
    QVERIFY(engine.startDevice(engine.getFoundDevices().first(), {}, -1));

    QPointer<CustomBCIAlgorithm> probe = new ProbeAlgorithm;
    engine.addCustomBCIAlgorithm(probe);
    QList<std::shared_ptr<CustomBCIAlgorithm>> held;
    QString deviceSeen;
    std::thread caller([&] {
        held = engine.getCustomAlgoritms();
        if (QPointer<KorvantisDevice> device = engine.currentDevice())
            deviceSeen = engine.getCurrentDevice().name;
    });
    caller.join();
    QCOMPARE(deviceSeen, DeviceFinder::GeneratorName);
    QVERIFY(engine.removeCustomBCIAlgorithm(QStringLiteral("probe")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(engine.getCustomAlgoritms().isEmpty());
    QVERIFY(probe);
    QCOMPARE(held.first()->name(), QStringLiteral("probe"));
    held.clear(); // the last holder lets it go
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!probe);

    engine.stopDevice();
    bool goneForOthers = false;
    std::thread after([&] { goneForOthers = engine.currentDevice().isNull(); });
    after.join();
    QVERIFY(goneForOthers);
}

QTEST_MAIN(DeviceChangeTest)
#include "tst_devicechange.moc"

/*
 * Checks the device base class without hardware: channel count from the advertised name, ADC mode
 * from the requested rate, the data watchdog and the battery level. A probe subclass opens
 * protected state and logs events, and a recorder collects console lines. The watchdog tests play
 * the part of time and radio: they set a manual clock, apply a rate, feed notifications, move the
 * clock and then call checkDataFlow() as one tick. That order matters, since a tick judges what
 * arrived before it against the clock as it stands.
 */
#include "DeviceTestSupport.h"
#include "VirtualDevicesTest.h"

#include "devices/KorvantisDevice.h"
#include "toolkit/console/GlobalConsole.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

namespace {

// Opens the protected state of the base class to the tests and records the order of stopAdc
// and the signals.
class ProbeDevice : public KorvantisDevice
{
public:
    using KorvantisDevice::KorvantisDevice;
    using KorvantisDevice::applyAdcRate;
    using KorvantisDevice::checkDataFlow;
    using KorvantisDevice::noteNotification;

    // Makes a virtual device and is the only constructor that connects the signals to the log.
    // Devices built from Bluetooth info use an inherited constructor, so their log holds stopAdc
    // alone and tests watch their signals with QSignalSpy.
    ProbeDevice()
    {
        connect(this, &KorvantisDevice::disconnected, this, [this] { events << "disconnected"; });
        connect(this, &KorvantisDevice::wrongDataRate, this, [this] { events << "wrongDataRate"; });
    }

    bool stopAdc() override
    {
        // Logged before the base call, so the entry appears even when the base returns false, as
        // it does for a virtual device.
        events << "stopAdc";
        return KorvantisDevice::stopAdc();
    }

    int maxChannels() const { return maxChannelCount; }
    int activeChannels() const { return activeChannelCount; }
    int rate() const { return sampleRate; }
    int strikes() const { return badRateCount; }
    void setStrikes(int count) { badRateCount = count; }
    int ticks() const { return watchTicks; }
    // Lets a test start just below the tick limit instead of running about a hundred ticks to
    // reach it.
    void setTicks(int count) { watchTicks = count; }
    void setChannelCount(int count) { channelCount = count; }
    // Refreshes the time of the last data without adding a notification, so a tick can pass the
    // silence check while the row count stays at zero.
    void markDataFlowing() { lastDataTime = currentTimeMs(); }

    // Notifications that carry `rows` rows of samples (four notifications carry three rows).
    void receiveRows(int rows)
    {
        // Rounds 4 * rows / 3 up, so that three quarters of the count, cut to a whole number,
        // gives the rows back: 125 rows need 167 notifications, and 167 * 3 / 4 = 125.25.
        for (int i = 0; i < (4 * rows + 2) / 3; ++i)
            noteNotification();
    }

    // Entries stand in the order they happened; tests compare the whole list or clear it between
    // steps.
    QStringList events;
};

// Every console line written while it lives.
class ConsoleRecorder : public QObject
{
public:
    ConsoleRecorder()
    {
        // Drops everything up to the first space of a line, so tests compare the message alone.
        // The direct connection fills the list during the call that logs, with no event loop
        // needed.
        connect(GlobalConsole::Instance(), &GlobalConsole::newEntry, this,
                [this](const QString &line) { lines << line.section(QLatin1Char(' '), 1); },
                Qt::DirectConnection);
    }
    QStringList lines;
};

// The address is the same for every device made here, so tests tell devices apart by name alone.
QBluetoothDeviceInfo advertised(const QString &name)
{
    return QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("00:11:22:33:44:55")), name, 0);
}

} // namespace

void VirtualDevicesTest::channelCountFromName_data()
{
    // The rows fix the matching rules: "Gran" is case-sensitive, may stand anywhere and wins over
    // KR4, while KR4 ignores case but counts only at the start. Only the 2CH variant lowers the
    // maximum too; the other names keep 8 and change just the channel count.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxChannels");
    QTest::addColumn<int>("channels");

    QTest::newRow("plain name") << "Korvantis-8 (0042)" << 8 << 8;
    QTest::newRow("two-channel variant") << "KR8G (2CH) 0042" << 2 << 2;
    QTest::newRow("KR4 in lower case") << "kr4 (0042)" << 8 << 4;
    QTest::newRow("Korvantis-4") << "Korvantis-4 (0042)" << 8 << 4;
    QTest::newRow("KG6") << "KG6-0042" << 8 << 6;
    QTest::newRow("Korvantis6 in upper case") << "KORVANTIS6" << 8 << 6;
    QTest::newRow("Tavlix") << "tavlix band" << 8 << 6;
    QTest::newRow("Umbrasil") << "Umbrasil (7)" << 8 << 6;
    QTest::newRow("Gran after other letters") << "ECG Gran 3" << 8 << 1;
    QTest::newRow("gran in lower case") << "ecg gran 3" << 8 << 8;
    QTest::newRow("Gran wins over KR4") << "KR4 Gran" << 8 << 1;
    QTest::newRow("KR4 not at the start") << "X-KR4" << 8 << 8;
}

void VirtualDevicesTest::channelCountFromName()
{
    QFETCH(QString, name);
    QFETCH(int, maxChannels);
    QFETCH(int, channels);

    ProbeDevice device(advertised(name));
    QCOMPARE(device.name(), name);
    QCOMPARE(device.getChannelCount(), channels);
    QCOMPARE(device.maxChannels(), maxChannels);
    QVERIFY(!device.getIsVirtualFlag());
    QCOMPARE(device.bluetoothDeviceInfo().name(), name);
}

void VirtualDevicesTest::adcModeFromRate_data()
{
    QTest::addColumn<int>("deviceChannels");
    QTest::addColumn<int>("requestedRate");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("activeChannels");
    QTest::addColumn<int>("rateCode");

    // In these rows the code is rate / 125 and the active channels are the smaller of the
    // headset's channels and 1000 / rate: 250 Hz allows 4, so an 8-channel headset gets 4 and a
    // 2-channel one keeps 2. A rate outside the supported set is replaced by 125 Hz.
    QTest::newRow("300 Hz falls back to 125") << 8 << 300 << 125 << 8 << 1;
    QTest::newRow("0 Hz falls back to 125") << 8 << 0 << 125 << 8 << 1;
    QTest::newRow("250 Hz gives 4 channels") << 8 << 250 << 250 << 4 << 2;
    QTest::newRow("500 Hz gives 2 channels") << 8 << 500 << 500 << 2 << 4;
    QTest::newRow("1000 Hz on a 4-channel headset") << 4 << 1000 << 1000 << 1 << 8;
    QTest::newRow("125 Hz on a 6-channel headset") << 6 << 125 << 125 << 6 << 1;
    QTest::newRow("250 Hz on a 2-channel headset") << 2 << 250 << 250 << 2 << 2;
}

void VirtualDevicesTest::adcModeFromRate()
{
    QFETCH(int, deviceChannels);
    QFETCH(int, requestedRate);
    QFETCH(int, rate);
    QFETCH(int, activeChannels);
    QFETCH(int, rateCode);

    ProbeDevice device;
    // Must come before applyAdcRate(), which limits the active channels by this count.
    device.setChannelCount(deviceChannels);
    QCOMPARE(device.applyAdcRate(requestedRate), rateCode);
    QCOMPARE(device.rate(), rate);
    QCOMPARE(device.activeChannels(), activeChannels);
}

void VirtualDevicesTest::virtualDeviceHasNoLink()
{
    ProbeDevice device;
    QVERIFY(device.getIsVirtualFlag());
    QCOMPARE(device.getChannelCount(), 8);
    QCOMPARE(device.getCurrentBatteryLevel(), -1);
    QCOMPARE(device.connectStep, 1);
    QVERIFY(!device.canMeasureImpedance());
    // A refused start must leave the mode alone: the rate checked at the end is still 125, not the
    // 250 asked for here.
    QVERIFY(!device.startAdc(250));
    QVERIFY(!device.stopAdc());
    QCOMPARE(device.rate(), 125);
}

void VirtualDevicesTest::watchdogSilence_data()
{
    QTest::addColumn<qint64>("silenceMs");
    QTest::addColumn<bool>("disconnects");

    QTest::newRow("none") << qint64(0) << false;
    QTest::newRow("2999 ms") << qint64(2999) << false;
    // The limit itself still passes; silence has to be longer than 3000 ms.
    QTest::newRow("exactly 3000 ms") << qint64(3000) << false;
    QTest::newRow("3001 ms") << qint64(3001) << true;
    QTest::newRow("a minute") << qint64(60000) << true;
}

void VirtualDevicesTest::watchdogSilence()
{
    QFETCH(qint64, silenceMs);
    QFETCH(bool, disconnects);

    // Declared before the device because function() captures the clock's address; locals are
    // destroyed in reverse order, so the clock outlives its reader.
    ManualClock clock;
    ProbeDevice device;
    device.setClock(clock.function());
    device.applyAdcRate(125);
    device.receiveRows(125);
    clock.now += silenceMs;
    QSignalSpy disconnectedSpy(&device, &KorvantisDevice::disconnected);

    device.checkDataFlow();
    // The disconnection is reported from the event loop, never inside the tick.
    QCOMPARE(disconnectedSpy.count(), 0);
    if (disconnects) {
        QVERIFY(disconnectedSpy.wait(5000));
        // The ADC is stopped before the disconnection is announced, so listeners hear of it after
        // the stop.
        QCOMPARE(device.events, QStringList({"stopAdc", "disconnected"}));
        QCOMPARE(device.ticks(), 0); // a silent tick judges nothing else
    } else {
        // Lets queued calls run, so that a disconnection posted by mistake would show up here.
        QCoreApplication::processEvents();
        QCOMPARE(disconnectedSpy.count(), 0);
        QVERIFY(device.events.isEmpty());
        QCOMPARE(device.ticks(), 1);
    }
}

// A device that never sends is restarted (a new object each time) again and again: the first
// silence says why, the rest of the series does not; once it has sent, a new silence says it again.
void VirtualDevicesTest::watchdogSilenceToldOncePerSeries()
{
    ManualClock clock;
    ConsoleRecorder console;
    const QString name = QStringLiteral("Fendrolic Series 7");
    const QString told = QStringLiteral("KORVANTIS DISCONNECTED: no data from ") + name
                         + QStringLiteral(" for 3 s (said once while it stays silent)");
    // One start of the device: `rows` rows in its first second, then 3.5 s of silence.
    const auto runSilent = [&](int rows) {
        // A new object for each run, so nothing kept inside the device can carry the series from
        // one start to the next.
        ProbeDevice device(advertised(name));
        device.setClock(clock.function());
        device.applyAdcRate(125);
        device.markDataFlowing();
        if (rows > 0) {
            device.receiveRows(rows);
            clock.now += 1000;
            device.checkDataFlow();
            // Restarts the silence count at the tick that judged the rows, so the 3.5 s below are
            // measured from here.
            device.markDataFlowing();
        }
        QSignalSpy disconnectedSpy(&device, &KorvantisDevice::disconnected);
        clock.now += 3500;
        device.checkDataFlow();
        QVERIFY(disconnectedSpy.wait(5000));
    };

    for (int restart = 0; restart < 3; ++restart)
        runSilent(0);
    // Three silent starts, one line: the second and third belong to the same series.
    QCOMPARE(console.lines.filter(QStringLiteral("KORVANTIS DISCONNECTED")), QStringList{told});
    // Another device's silence is its own.
    const QString other = QStringLiteral("Fendrolic Series 8");
    {
        ProbeDevice device(advertised(other));
        device.setClock(clock.function());
        device.markDataFlowing();
        clock.now += 4000;
        // No event loop runs before the device goes out of scope, so the line checked next has to
        // be written during the tick itself.
        device.checkDataFlow();
    }
    QCOMPARE(console.lines.filter(other).size(), 1);
    // Data ends the series.
    runSilent(125);
    // Silent from the start, so it continues the series begun by the run before it and adds no
    // line; the total is two.
    runSilent(0);
    QCOMPARE(console.lines.filter(QStringLiteral("KORVANTIS DISCONNECTED: no data from ") + name),
             QStringList({told, told}));
}

void VirtualDevicesTest::watchdogRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("strikesBefore");
    QTest::addColumn<int>("strikesAfter");

    // At 1000 Hz, rows / 1000 is the ratio.
    QTest::newRow("0.3 is not judged") << 1000 << 300 << 2 << 2;
    // A ratio of 0.3 or less leaves the strikes as they are, from 0.59 to 1.3 takes one off, down
    // to 0 at the lowest, and anything else above 0.3 adds one.
    QTest::newRow("nothing received is not judged") << 1000 << 0 << 2 << 2;
    QTest::newRow("0.301 is bad") << 1000 << 301 << 2 << 3;
    QTest::newRow("0.589 is bad") << 1000 << 589 << 2 << 3;
    QTest::newRow("0.59 is good") << 1000 << 590 << 2 << 1;
    QTest::newRow("1.0 is good") << 1000 << 1000 << 2 << 1;
    QTest::newRow("1.3 is good") << 1000 << 1300 << 2 << 1;
    QTest::newRow("1.301 is bad") << 1000 << 1301 << 2 << 3;
    QTest::newRow("good stops at 0") << 1000 << 1000 << 0 << 0;
    QTest::newRow("125 Hz on time") << 125 << 125 << 1 << 0;
    QTest::newRow("125 Hz at 0.32") << 125 << 40 << 1 << 2;
    // 37 / 125 = 0.296 falls under the lower bound, while the 40 rows above give 0.32 and count as
    // bad.
    QTest::newRow("125 Hz at 0.296") << 125 << 37 << 1 << 1;
}

void VirtualDevicesTest::watchdogRate()
{
    QFETCH(int, rate);
    QFETCH(int, rows);
    QFETCH(int, strikesBefore);
    QFETCH(int, strikesAfter);

    ManualClock clock;
    ProbeDevice device;
    device.setClock(clock.function());
    device.applyAdcRate(rate);
    device.setStrikes(strikesBefore);
    // Needed for the row with no notifications, where the tick must get past the silence check to
    // reach the rate.
    device.markDataFlowing();
    device.receiveRows(rows);
    ConsoleRecorder console;

    clock.now += 1000;
    device.checkDataFlow();
    QCOMPARE(device.strikes(), strikesAfter);
    QCOMPARE(device.ticks(), 1);
    const bool loggedBad = console.lines.filter(QStringLiteral("KINDA WRONG DATA RATE ")).size() == 1;
    // The console line belongs to bad ticks only; good and unjudged ones are quiet.
    QCOMPARE(loggedBad, strikesAfter > strikesBefore);

    // The next tick counts afresh: nothing arrived since, so it is not judged.
    device.markDataFlowing();
    device.checkDataFlow();
    QCOMPARE(device.strikes(), strikesAfter);
}

void VirtualDevicesTest::watchdogStrikes()
{
    ManualClock clock;
    ProbeDevice device;
    device.setClock(clock.function());
    device.applyAdcRate(125);
    // Starting at 3 puts the first bad tick at 4, one short of the count that raises the signal.
    device.setStrikes(3);
    ConsoleRecorder console;

    struct Step {
        int rows;
        int strikes;
        bool raised;
    };
    // The signal is raised when a judged tick leaves the count at exactly 5, from either side: 3,
    // 4, 5 (raised), 6, 5 (raised), 4.
    const Step steps[] = {
        {60, 4, false}, // bad: 0.48
        {60, 5, true},  // 4 -> 5 raises
        {200, 6, false}, // bad: 1.6; 5 -> 6 does not
        {125, 5, true},  // good: falling back 6 -> 5 raises again
        {125, 4, false},
    };
    for (const Step &step : steps) {
        device.events.clear();
        device.receiveRows(step.rows);
        clock.now += 1000;
        device.checkDataFlow();
        QCOMPARE(device.strikes(), step.strikes);
        QCOMPARE(device.events.contains("wrongDataRate"), step.raised);
    }
    // Compares whole lines, so the KINDA lines, which contain similar words, are not counted;
    // there is one line per raised signal.
    QCOMPARE(console.lines.count(QStringLiteral("WRONG DATA RATE!!!")), 2);
    QCOMPARE(console.lines.count(QStringLiteral("KINDA WRONG DATA RATE 0.48")), 2);
    QCOMPARE(console.lines.count(QStringLiteral("KINDA WRONG DATA RATE 1.6")), 1);
}

void VirtualDevicesTest::watchdogStopsJudgingAfterLimit()
{
    ManualClock clock;
    ProbeDevice device;
    device.setClock(clock.function());
    device.applyAdcRate(125);
    // The next tick is number 99, the last one that is judged.
    device.setTicks(98);
    ConsoleRecorder console;

    device.receiveRows(60);
    clock.now += 1000;
    device.checkDataFlow(); // tick 99: still judged
    QCOMPARE(device.strikes(), 1);
    QVERIFY(!console.lines.contains(QStringLiteral("From now on bad frame rate is not watched")));

    // The same bad 0.48 goes on arriving, yet the strike stays at 1 while the tick count still
    // grows; the notice appears once over both ticks.
    for (int tick = 100; tick <= 101; ++tick) {
        device.receiveRows(60);
        clock.now += 1000;
        device.checkDataFlow();
        QCOMPARE(device.ticks(), tick);
        QCOMPARE(device.strikes(), 1);
    }
    QCOMPARE(console.lines.count(QStringLiteral("From now on bad frame rate is not watched")), 1);
}

void VirtualDevicesTest::batteryLevel()
{
    const QBluetoothUuid batteryLevel(QBluetoothUuid::BatteryLevel);
    ProbeDevice device(advertised(QStringLiteral("KR8 (0042)")));
    QSignalSpy levelSpy(&device, &KorvantisDevice::batteryLevelUpdated);
    ConsoleRecorder console;

    // Other characteristics and empty values change nothing.
    device.slotCharacteristicRead(KorvantisDevice::BLUETOOTH_UUID_EEGDATA, QByteArray("\x57", 1));
    device.slotCharacteristicRead(batteryLevel, QByteArray());
    QCOMPARE(levelSpy.count(), 0);
    QCOMPARE(device.getCurrentBatteryLevel(), -1);

    // Only the first byte is the level: 0x57 is 87, and the trailing 0x01 is ignored.
    device.slotCharacteristicRead(batteryLevel, QByteArray("\x57\x01", 2));
    QCOMPARE(device.getCurrentBatteryLevel(), 87);
    QCOMPARE(levelSpy.count(), 1);
    QCOMPARE(levelSpy.last().at(0).toInt(), 87);
    QVERIFY(console.lines.contains(QStringLiteral("BATTERY 87 KR8 (0042)")));

    // 0xC8 is 200; read as a signed char it would be -56. The value is stored as received, with no
    // cap at 100.
    device.slotCharacteristicRead(batteryLevel, QByteArray("\xC8", 1)); // an unsigned byte
    QCOMPARE(device.getCurrentBatteryLevel(), 200);
}

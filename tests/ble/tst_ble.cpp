/*
 * Runs the BLE discovery, controller, link and scenario code against a simulated world, and two
 * cases against Qt's own stack. Around each test a fresh world is installed as the backend and
 * taken away again. A test puts peripherals into that world, drives the discovery, controller or
 * link classes, and then judges them by the signals they send and by the log the world keeps of
 * scans, connections, reads and writes. Because most answers arrive later, spies are connected
 * before an action starts, and checks that nothing more happened first force a read through the
 * link.
 */
#include "common/TestSupport.h"

#include "devices/ble/BleDevice.h"
#include "devices/ble/BleDiscovery.h"
#include "devices/ble/BleDiscoveryController.h"
#include "devices/ble/BleService.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/backend/sim/SimulatedScenario.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/threads/ThreadRegistry.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QBluetoothUuid DataService(QStringLiteral("{f0001298-0451-4000-b000-000000000000}"));
const QBluetoothUuid DataCharacteristic(QStringLiteral("{f0001299-0451-4000-b000-000000000000}"));
const QBluetoothUuid ControlCharacteristic(QStringLiteral("{f000129a-0451-4000-b000-000000000000}"));
const QBluetoothUuid EmptyCharacteristic(QStringLiteral("{f000129b-0451-4000-b000-000000000000}"));
// No service of EchoPeripheral contains this UUID, so it stands for a characteristic the link
// cannot find.
const QBluetoothUuid UnknownCharacteristic(QStringLiteral("{f000129f-0451-4000-b000-000000000000}"));
const QBluetoothUuid BatteryService(QBluetoothUuid::BatteryService);
const QBluetoothUuid BatteryLevel(QBluetoothUuid::BatteryLevel);
const QBluetoothUuid InfoService(QBluetoothUuid::DeviceInformation);
const QBluetoothUuid ModelNumber(QBluetoothUuid::ModelNumberString);
const QBluetoothUuid ClientConfiguration(QBluetoothUuid::ClientCharacteristicConfiguration);

// An upper bound of ten seconds, not a delay: a wait returns as soon as its signal arrives, so the
// full time is spent only when a test fails.
constexpr int WaitMs = 10000;
// Starts with "KR", which the name filter accepts without an allowed entry. Tests that scan for
// the echo peripheral depend on this, because init() empties the allowed list.
const QString Headset = QStringLiteral("KR8G (0031)");

// Gives each number its own address, for example 1 becomes 00:A0:50:00:00:01. Two peripherals in
// one world need different numbers to count as two devices.
QBluetoothAddress addressNumber(int n)
{
    return QBluetoothAddress(quint64(0x00A050000000) + quint64(n));
}

// Counts in the whole console text, which may already hold lines from earlier tests. Callers
// therefore take the count before the action and compare the difference, not the absolute number.
int consoleCount(const QString &text)
{
    return GlobalConsole::currentText().count(text);
}

// The newest registered thread of that name.
QPointer<QThread> registeredThread(const QString &name)
{
    // Searched from the end because several threads can carry the same name. The QPointer result
    // turns null once the thread is deleted, which is how the tests observe the end of a thread.
    const QList<QThread *> threads = registeredThreads();
    for (int i = threads.size() - 1; i >= 0; --i) {
        if (threads.at(i) && threads.at(i)->objectName() == name)
            return threads.at(i);
    }
    return nullptr;
}

// Returns -1 when no entry has that kind. Since -1 is smaller than every real index, a caller that
// compares positions must first check that the earlier entry exists.
int firstIndexOf(const QList<SimulatedLogEntry> &log, SimulatedLogEntry::Kind kind)
{
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).kind == kind)
            return i;
    }
    return -1;
}

// A peripheral kind made the way device peripherals are: it only says how it answers. Every
// byte written to the control characteristic comes back as one notification of the data
// characteristic.
class EchoPeripheral : public SimulatedPeripheral
{
public:
    EchoPeripheral(const QString &name, const QBluetoothAddress &address)
        : SimulatedPeripheral(name, address)
    {
        // Only the data characteristic can notify, so turning notifications on for the control
        // characteristic must be refused. The third characteristic is given no value, which makes
        // a read of it come back empty.
        addService({DataService,
                    {makeCharacteristic(DataCharacteristic, QLowEnergyCharacteristic::Notify),
                     makeCharacteristic(ControlCharacteristic, QLowEnergyCharacteristic::Write),
                     makeCharacteristic(EmptyCharacteristic, QLowEnergyCharacteristic::Read)}});
        // 87 is 0x57, the same battery level that the scenario file test expects to read.
        addService({BatteryService,
                    {makeCharacteristic(BatteryLevel,
                                        QLowEnergyCharacteristic::Read
                                            | QLowEnergyCharacteristic::Notify,
                                        QByteArray(1, char(87)))}});
        // roundTrip() reads this value. It must not be empty, because empty reads are not
        // signalled and the round trip would then wait until its time-out.
        addService({InfoService,
                    {makeCharacteristic(ModelNumber, QLowEnergyCharacteristic::Read, "KR8G")}});
        setTiming({5, 5, 5, 1, 1});
    }

    // Holds one entry per change in the order of arrival, true for on and false for off, so a test
    // can compare the whole history.
    QList<bool> subscriptionChanges;

protected:
    void onWrite(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                 const QByteArray &value) override
    {
        SimulatedPeripheral::onWrite(service, characteristic, value);
        if (characteristic != ControlCharacteristic)
            return;
        // Three written bytes 01 02 03 become three notifications of one byte each. The loop does
        // not ask whether anyone is subscribed, so holding notifications back while they are off
        // is left to the code under test and the simulation around it.
        for (char byte : value)
            notify(DataService, DataCharacteristic, QByteArray(1, byte));
    }

    // Both UUIDs are ignored, so a change on the battery level would be recorded in the same list
    // as one on the data characteristic.
    void onNotificationsChanged(const QBluetoothUuid &, const QBluetoothUuid &,
                                bool enabled) override
    {
        subscriptionChanges.append(enabled);
    }
};

// A discovery that can be told of a device without a scan, for the radio's connection path.
class InjectingDiscovery : public BleDiscovery
{
public:
    using BleDiscovery::BleDiscovery;
    // Calls the inherited handler directly in the caller's thread, so the device is known as soon
    // as this returns.
    void report(const QBluetoothDeviceInfo &info) { deviceDiscovery(info); }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls init() and cleanup()
// around each one, also around each row of a data-driven test. A slot whose name ends in _data
// only supplies the rows for the test of the same name, so nothing a test leaves in the world
// reaches the next row.
class TestBle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Discovery through the simulated scanner
    void nameFilter_data();
    void nameFilter();
    void eachDeviceIsReportedOnce();
    void scanErrorEndsTheSearch();
    void allowedNamesChangeWhileScanning();

    // The controller and its thread
    void controllerSearchesOnItsOwnThread();
    void stopLeavesABusyThreadToFinish();
    void connectStopsTheScanFirst();
    void connectionFailuresAreRetried_data();
    void connectionFailuresAreRetried();

    // The link
    void discoveryFinishedOnceAfterTheLastService();
    void unknownServiceIsNull();
    void notificationDescriptorBytes_data();
    void notificationDescriptorBytes();
    void notificationsFlowOnlyWhileOn();
    void missingCharacteristicsAreRefused();
    void emptyReadIsDropped();
    void twoConnectsGiveOneCentral();
    void destroyingTheLinkDisconnects();
    void linkLossInvalidatesServices();
    void failedServiceDiscoveryBindsNothing();

    // Scenarios and the choice of backend
    void scenarioFileFillsTheWorld();
    void scenarioErrors_data();
    void scenarioErrors();
    void registeredKindMakesItsPeripheral();
    void environmentChoosesTheBackend();
    void scenarioWorldAnswersFromTheApplicationThread();

    // The radio's own stack, on a machine without one
    void qtSearchEndsWithoutARadio();
    void qtConnectionFailsWithoutARadio();

private:
    EchoPeripheral *addEcho(const QString &name = Headset, int number = 1);
    QStringList scanNames();
    // Connects the link and waits until every service knows its details.
    bool connectLink(BleDevice &link, SimulatedPeripheral *peripheral);
    // A read answered by the peripheral: everything asked of it before has reached it, and
    // everything it sent before has arrived.
    bool roundTrip(BleDevice &link);

    // Created in init() and deleted in cleanup(). Tests add peripherals with new and never delete
    // them. A test that switches the backend leaves this world in place but no longer used by it.
    SimulatedWorld *world = nullptr;
};

void TestBle::init()
{
    world = new SimulatedWorld;
    BleBackend::useSimulation(world);
    // The allowed list is static and outlives the test, so names set by an earlier test or row
    // would otherwise widen the filter here.
    BleDiscovery::ALLOWEDDEVICES.set({});
}

void TestBle::cleanup()
{
    // The backend was handed the world's pointer in init(), so it is reset before the world goes.
    // This also undoes the choice of a test that selected another backend.
    BleBackend::reset();
    delete world;
    world = nullptr;
}

// Returns the peripheral with its own type, so that tests can reach subscriptionChanges and the
// settings for failures.
EchoPeripheral *TestBle::addEcho(const QString &name, int number)
{
    return world->add(new EchoPeripheral(name, addressNumber(number)));
}

QStringList TestBle::scanNames()
{
    // The scan ends itself after 200 ms, so a test that expects no device still finishes quickly.
    BleDiscovery discovery(200);
    QSignalSpy added(&discovery, &BleDiscovery::addDevice);
    QSignalSpy finished(&discovery, &BleDiscovery::finished);
    discovery.startDiscovery();
    // An empty list is a valid result for a rejected name. The marker text keeps a scan that never
    // ended from passing as one that found nothing.
    if (!finished.wait(WaitMs))
        return {QStringLiteral("<the scan did not finish>")};
    QStringList names;
    for (const QList<QVariant> &arguments : qAsConst(added))
        names << arguments.at(0).value<QBluetoothDeviceInfo>().name();
    return names;
}

// The link must be unconnected when this is called. A request on a connected link is ignored, so
// no new signal would come and the wait would end with false after WaitMs.
bool TestBle::connectLink(BleDevice &link, SimulatedPeripheral *peripheral)
{
    QSignalSpy finished(&link, &BleDevice::DiscoveryFinished);
    link.startConnectToDevice(peripheral->deviceInfo());
    return finished.wait(WaitMs);
}

// Fails at once when the link has no information service, for instance before a connection. A
// successful call leaves one read in the world's log, which tests that count reads have to
// include.
bool TestBle::roundTrip(BleDevice &link)
{
    BleService *info = link.getBleService(InfoService);
    if (!info)
        return false;
    QSignalSpy read(info, &BleService::signalCharacteristicRead);
    info->readCharacteristic(ModelNumber);
    return read.wait(WaitMs);
}

void TestBle::nameFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("accepted");

    // One entry is two characters long and one is three, with mixed case, to show the shortest
    // entry that counts. The rows with an empty list test the built-in name rules alone.
    const QStringList extra{QStringLiteral("ab"), QStringLiteral("XyZ")};
    QTest::newRow("kr prefix") << Headset << QStringList() << true;
    QTest::newRow("kr prefix, other case") << "kR4 (0032)" << QStringList() << true;
    QTest::newRow("korvantis prefix") << "Korvantis-4 (0101)" << QStringList() << true;
    // The name is present but starts at index 3, so this row separates a prefix match from a match
    // anywhere.
    QTest::newRow("korvantis after other text") << "My Korvantis" << QStringList() << false;
    QTest::newRow("grannelbow prefix") << "Grannelbow ECG" << QStringList() << true;
    QTest::newRow("tavlix prefix") << "Tavlix 6" << QStringList() << true;
    QTest::newRow("tav-lix prefix") << "TAV-LIX" << QStringList() << true;
    QTest::newRow("fl2 prefix") << "FL2-0007" << QStringList() << true;
    // These numbers count only after the start of the name. In "Abcd463" the match is at index 4
    // and accepted, in "463 sensor" it is at index 0 and refused, and "463-463" passes through its
    // second match at index 4.
    QTest::newRow("463 after four characters") << "Abcd463" << QStringList() << true;
    QTest::newRow("463 only at the start") << "463 sensor" << QStringList() << false;
    QTest::newRow("463 at the start and later") << "463-463" << QStringList() << true;
    QTest::newRow("454 later") << "Unit454" << QStringList() << true;
    QTest::newRow("454 only at the start") << "454 unit" << QStringList() << false;
    QTest::newRow("unknown") << "Speaker" << QStringList() << false;
    QTest::newRow("allowed entry, other case") << "Widget xyz-2" << extra << true;
    // "ab" does occur in this name, so the row fails if two-character entries are ever matched.
    QTest::newRow("short allowed entry skipped") << "Cable ab" << extra << false;
    QTest::newRow("empty name") << "" << extra << false;
}

void TestBle::nameFilter()
{
    QFETCH(QString, name);
    QFETCH(QStringList, allowed);
    QFETCH(bool, accepted);

    // A plain peripheral without services is enough, since the filter judges the advertised name
    // before any connection.
    world->add(new SimulatedPeripheral(name, addressNumber(1)));
    BleDiscovery::ALLOWEDDEVICES.set(allowed);
    // Compares the complete list, so a device reported twice fails as well as a wrong verdict of
    // the filter.
    QCOMPARE(scanNames(), accepted ? QStringList{name} : QStringList());
}

void TestBle::eachDeviceIsReportedOnce()
{
    // The same device heard three times, and a second device that shares its name.
    SimulatedPeripheral *first = addEcho(Headset, 1);
    SimulatedPeripheral *second = addEcho(Headset, 2);
    for (SimulatedPeripheral *peripheral : {first, second})
        peripheral->setAdvertising({true, 5, 3, 10});

    // Six sightings must give two reports. Joining devices by name would give one, and no joining
    // at all would give six. The extra parentheses keep the comma in the braces from splitting the
    // macro's arguments.
    QCOMPARE(scanNames(), (QStringList{Headset, Headset}));
}

void TestBle::scanErrorEndsTheSearch()
{
    addEcho();
    world->setScanError(QBluetoothDeviceDiscoveryAgent::InputOutputError);
    const int errorLines = consoleCount(QStringLiteral("BLE discovery error"));

    // A scan without time-out: only the error can end it.
    BleDiscovery discovery(0);
    QSignalSpy finished(&discovery, &BleDiscovery::finished);
    QSignalSpy added(&discovery, &BleDiscovery::addDevice);
    discovery.startDiscovery();
    QVERIFY(finished.wait(WaitMs));
    // The world does contain an echo peripheral with an accepted name, so a count of zero shows
    // that the error came in place of results.
    QCOMPARE(added.count(), 0);
    QCOMPARE(consoleCount(QStringLiteral("BLE discovery error")), errorLines + 1);
}

void TestBle::allowedNamesChangeWhileScanning()
{
    SimulatedPeripheral *widget = world->add(new SimulatedPeripheral("Widget xyz", addressNumber(1)));
    widget->setAdvertising({true, 0, 400, 0});

    // Atomic because the test sets it while the other thread reads it in its loop condition.
    std::atomic<bool> done{false};
    std::thread api([&done] {
        // Replaces the list without any pause, so that many changes fall into the time in which
        // the discovery thread consults it.
        for (int i = 0; !done; ++i)
            BleDiscovery::ALLOWEDDEVICES.set(i % 2 ? QStringList{QStringLiteral("xyz")}
                                                   : QStringList());
    });

    BleDiscoveryController controller;
    int added = 0;
    // With this object as the receiver, the handler runs in the test's own thread, so a plain int
    // is enough.
    connect(&controller, &BleDiscoveryController::addDevice, this,
            [&added](const QBluetoothDeviceInfo &) { ++added; });
    QSignalSpy finished(&controller, &BleDiscoveryController::discoveryFinished);
    QVERIFY(controller.start(300));
    // Kept in a variable instead of verified here, because a failing QVERIFY returns from the
    // function, and destroying a std::thread that has not been joined terminates the program.
    const bool ended = finished.wait(WaitMs);
    done = true;
    api.join();
    controller.stop();

    QVERIFY(ended);
    // The name is accepted only while "xyz" is in the list, so both no report and one report are
    // right, depending on the moment. More than one would mean the device was not recognised
    // again.
    QVERIFY(added <= 1);
}

void TestBle::controllerSearchesOnItsOwnThread()
{
    addEcho();
    const QString threadName = QStringLiteral("BLE Discovery thread");
    const int abandoned = consoleCount(QStringLiteral("did not stop within"));

    BleDiscoveryController controller;
    // Written by the thread that emits the signal and read by the test's thread. The direct
    // connection below makes the handler run in the emitting thread, which is what gets recorded;
    // a queued one would always record the test's thread.
    QAtomicPointer<QThread> addThread;
    connect(
        &controller, &BleDiscoveryController::addDevice, &controller,
        [&addThread](const QBluetoothDeviceInfo &) { addThread.storeRelease(QThread::currentThread()); },
        Qt::DirectConnection);
    QSignalSpy finished(&controller, &BleDiscoveryController::discoveryFinished);

    QVERIFY(controller.start(300));
    // A second start while a search is running must be refused and not begin another thread.
    QVERIFY(!controller.start(300));
    // Taken right after the start, so that the same thread can be followed until stop() has ended
    // it.
    const QPointer<QThread> thread = registeredThread(threadName);
    QVERIFY(thread);

    QVERIFY(finished.wait(WaitMs));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(addThread.loadAcquire(), thread.data());
    QVERIFY(thread->isRunning()); // the thread outlives its search

    controller.stop();
    QVERIFY(thread.isNull()); // ended within the wait and deleted
    QCOMPARE(consoleCount(QStringLiteral("did not stop within")), abandoned);

    // A stopped controller can be used again, and it then registers a new thread under the same
    // name.
    QVERIFY(controller.start(300));
    QVERIFY(registeredThread(threadName));
    controller.stop();
}

void TestBle::stopLeavesABusyThreadToFinish()
{
    addEcho();
    BleDiscoveryController controller;
    // The first semaphore tells the test that the handler has been entered, the second holds the
    // handler until the test lets it go. Together they keep the discovery thread busy for exactly
    // as long as the test needs.
    QSemaphore entered;
    QSemaphore proceed;
    std::atomic<bool> handlerFinished{false};
    // The direct connection matters: the handler has to block the discovery thread. In a queued
    // connection it would block the test's own thread, which is the one that releases it.
    connect(
        &controller, &BleDiscoveryController::addDevice, &controller,
        [&](const QBluetoothDeviceInfo &) {
            entered.release();
            proceed.acquire();
            handlerFinished = true;
        },
        Qt::DirectConnection);

    QVERIFY(controller.start(0));
    QVERIFY(entered.tryAcquire(1, WaitMs));
    const QPointer<QThread> thread = registeredThread(QStringLiteral("BLE Discovery thread"));
    QVERIFY(thread);

    const int abandoned = consoleCount(QStringLiteral("did not stop within 100 ms"));
    // The handler is still blocked, so the 100 ms must run out. stop() then returns anyway and
    // reports it with one console line.
    controller.stop(100);
    QCOMPARE(consoleCount(QStringLiteral("did not stop within 100 ms")), abandoned + 1);
    QVERIFY(thread && thread->isRunning()); // not terminated

    // Only now can the thread reach its end. The following check runs the event loop while it
    // waits.
    proceed.release();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), WaitMs); // finished on its own, then deleted
    // Set on the handler's last line, so it proves that the interrupted work was completed and not
    // cut off.
    QVERIFY(handlerFinished);
}

void TestBle::connectStopsTheScanFirst()
{
    addEcho();
    BleDiscoveryController controller;
    QStringList added;
    QStringList connected;
    connect(&controller, &BleDiscoveryController::addDevice, this,
            [&added](const QBluetoothDeviceInfo &info) { added << info.name(); });
    connect(&controller, &BleDiscoveryController::deviceConnected, this,
            [&connected](const QBluetoothDeviceInfo &info) { connected << info.name(); });
    QSignalSpy finished(&controller, &BleDiscoveryController::discoveryFinished);

    QVERIFY(controller.start(0)); // no time-out: the connection has to stop the scan
    // The device must have been reported before it can be connected by name.
    QTRY_COMPARE_WITH_TIMEOUT(added, QStringList{Headset}, 30000);
    controller.connectToDevice(QStringLiteral("Nobody")); // not found: changes nothing
    controller.connectToDevice(Headset);
    QTRY_COMPARE_WITH_TIMEOUT(connected, QStringList{Headset}, 30000);

    const QList<SimulatedLogEntry> log = world->log();
    // The positions in the log are compared because the log keeps the order of events. The scan's
    // stop is checked for presence first, as a missing entry would give -1 and pass the
    // comparison.
    const int scanStop = firstIndexOf(log, SimulatedLogEntry::ScanStop);
    const int connectRequest = firstIndexOf(log, SimulatedLogEntry::ConnectRequest);
    QVERIFY(scanStop >= 0);
    QVERIFY(scanStop < connectRequest);
    // Also shows that the unknown name above led to no request.
    QCOMPARE(world->log(SimulatedLogEntry::ConnectRequest).size(), 1);
    QCOMPARE(world->log(SimulatedLogEntry::ServiceDiscovery).size(), 1);
    QCOMPARE(finished.count(), 0); // a stopped scan is no finished search
    controller.stop();
}

void TestBle::connectionFailuresAreRetried_data()
{
    QTest::addColumn<int>("connectFailures");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("serviceDiscoveryFails");
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("attempts");

    // The last column counts all requests, the first one included. Two refusals are used up by
    // attempts one and two, so the third connects and one of the three retries stays unused. When
    // every attempt fails the count is retries plus one: 2 gives 3, 1 gives 2 and 0 gives 1.
    QTest::newRow("refused twice, then connected") << 2 << false << false << 3 << true << 3;
    QTest::newRow("always refused") << SimulatedPeripheral::FailAlways << false << false << 2 << false << 3;
    QTest::newRow("no answer") << 0 << true << false << 1 << false << 2;
    QTest::newRow("service discovery fails") << 0 << false << true << 2 << false << 3;
    QTest::newRow("no retries") << 1 << false << false << 0 << false << 1;
}

void TestBle::connectionFailuresAreRetried()
{
    QFETCH(int, connectFailures);
    QFETCH(bool, silent);
    QFETCH(bool, serviceDiscoveryFails);
    QFETCH(int, retries);
    QFETCH(bool, connects);
    QFETCH(int, attempts);

    // A silent peripheral never answers, so only this time-out ends an attempt. The short value
    // keeps that row quick.
    world->setConnectTimeoutMs(100);
    EchoPeripheral *echo = addEcho();
    echo->setConnectFailures(connectFailures);
    echo->setSilent(silent);
    echo->setServiceDiscoveryFails(serviceDiscoveryFails);

    BleDiscovery discovery(0);
    discovery.setConnectRetry(retries, 10);
    QSignalSpy added(&discovery, &BleDiscovery::addDevice);
    QSignalSpy connected(&discovery, &BleDiscovery::deviceConnected);
    QSignalSpy failed(&discovery, &BleDiscovery::deviceConnectFailed);
    discovery.startDiscovery();
    // The connection is requested by name, so the discovery must have reported the device before
    // the scan is stopped.
    QVERIFY(added.wait(WaitMs));
    discovery.stopDiscovery();

    discovery.startConnectDevice(Headset);
    // Success and final failure are added up, so the wait ends at whichever comes first and the
    // next line tells which it was.
    QTRY_COMPARE_WITH_TIMEOUT(connected.count() + failed.count(), 1, WaitMs);
    QCOMPARE(connected.count(), connects ? 1 : 0);
    // An attempt that connects but then fails in service discovery counts as well, which is how
    // the fourth row reaches three.
    QCOMPARE(world->log(SimulatedLogEntry::ConnectRequest).size(), attempts);
    const QSignalSpy &reported = connects ? connected : failed;
    QCOMPARE(reported.first().at(0).value<QBluetoothDeviceInfo>().name(), Headset);
}

void TestBle::discoveryFinishedOnceAfterTheLastService()
{
    addEcho();
    BleDevice link;
    int finishedCount = 0;
    bool allKnown = false;
    // The states are read inside the handler, because only there do they show what was known at
    // the moment of the signal. Read later, they could have caught up in the meantime.
    connect(&link, &BleDevice::DiscoveryFinished, this, [&] {
        ++finishedCount;
        allKnown = true;
        for (const QBluetoothUuid &uuid : {DataService, BatteryService, InfoService}) {
            BleService *service = link.getBleService(uuid);
            // A missing service makes the result false before its state is touched.
            allKnown = allKnown && service
                       && service->state() == QLowEnergyService::ServiceDiscovered;
        }
    });

    link.startConnectToDevice(world->findPeripheral(Headset)->deviceInfo());
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount, 1, 30000);
    QVERIFY(allKnown);
    // One details discovery for each of the three services of the echo peripheral.
    QCOMPARE(world->log(SimulatedLogEntry::DetailsDiscovery).size(), 3);
    // Gives a second, late signal the chance to arrive before the count is checked again.
    QVERIFY(roundTrip(link));
    QCOMPARE(finishedCount, 1);
}

void TestBle::unknownServiceIsNull()
{
    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(!link.getBleService(DataService)); // nothing before a connection
    QVERIFY(connectLink(link, echo));
    QVERIFY(link.getBleService(DataService));
    QVERIFY(!link.getBleService(QBluetoothUuid(quint16(0x1234))));
}

void TestBle::notificationDescriptorBytes_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("bytes");
    // The descriptor holds a 16-bit number with the low byte first, so the value 1 for
    // notifications is sent as 01 00.
    QTest::newRow("on") << true << QByteArray::fromHex("0100");
    QTest::newRow("off") << false << QByteArray::fromHex("0000");
}

void TestBle::notificationDescriptorBytes()
{
    QFETCH(bool, on);
    QFETCH(QByteArray, bytes);

    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(connectLink(link, echo));
    // In the "off" row nothing was turned on before, and the write is still expected: switching
    // off always reaches the peripheral here.
    QVERIFY(link.getBleService(DataService)->setNotification(DataCharacteristic, on));

    QTRY_COMPARE_WITH_TIMEOUT(world->log(SimulatedLogEntry::DescriptorWrite).size(), 1, 30000);
    const SimulatedLogEntry entry = world->log(SimulatedLogEntry::DescriptorWrite).first();
    QCOMPARE(entry.service, DataService);
    QCOMPARE(entry.characteristic, DataCharacteristic);
    QCOMPARE(entry.descriptor, ClientConfiguration);
    QCOMPARE(entry.value, bytes);
}

void TestBle::notificationsFlowOnlyWhileOn()
{
    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(connectLink(link, echo));
    BleService *data = link.getBleService(DataService);
    QSignalSpy notifications(data, &BleService::NotificationData);

    QVERIFY(data->setNotification(DataCharacteristic, true));
    QVERIFY(data->writeCharacteristic(ControlCharacteristic, QByteArray::fromHex("010203")));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.count(), 3, 30000);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(notifications.at(i).at(0).value<QBluetoothUuid>(), DataCharacteristic);
        // The value must be the single byte at that position, 01, 02 and 03 for i from 0 to 2,
        // which also fixes the order.
        QCOMPARE(notifications.at(i).at(1).toByteArray(), QByteArray(1, char(i + 1)));
    }

    QVERIFY(data->setNotification(DataCharacteristic, false));
    QVERIFY(data->writeCharacteristic(ControlCharacteristic, QByteArray::fromHex("04")));
    // The peripheral echoes the 04 regardless of the subscription. After the round trip a leaked
    // notification would have arrived, so the unchanged count of three means something.
    QVERIFY(roundTrip(link));
    QCOMPARE(notifications.count(), 3);
    QCOMPARE(echo->subscriptionChanges, (QList<bool>{true, false}));
}

void TestBle::missingCharacteristicsAreRefused()
{
    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(connectLink(link, echo));
    BleService *data = link.getBleService(DataService);

    QVERIFY(!data->setNotification(ControlCharacteristic, true)); // no 0x2902 descriptor
    QVERIFY(!data->setNotification(UnknownCharacteristic, true));
    QVERIFY(!data->writeCharacteristic(UnknownCharacteristic, "x"));
    // Gives no result to check here; that it was refused shows only in the number of logged reads
    // below.
    data->readCharacteristic(UnknownCharacteristic);
    // One valid write after the refused ones shows that the link itself works and gives the log
    // exactly one entry to find.
    QVERIFY(data->writeCharacteristic(ControlCharacteristic, QByteArray::fromHex("0102")));
    QVERIFY(roundTrip(link));

    QVERIFY(world->log(SimulatedLogEntry::DescriptorWrite).isEmpty());
    const QList<SimulatedLogEntry> writes = world->log(SimulatedLogEntry::Write);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().characteristic, ControlCharacteristic);
    QCOMPARE(writes.first().value, QByteArray::fromHex("0102"));
    // No mode was passed above, so this checks the one chosen for a characteristic with the plain
    // write property.
    QCOMPARE(writes.first().writeMode, QLowEnergyService::WriteWithResponse);
    QCOMPARE(world->log(SimulatedLogEntry::Read).size(), 1); // the round trip's own
}

void TestBle::emptyReadIsDropped()
{
    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(connectLink(link, echo));
    BleService *data = link.getBleService(DataService);
    BleService *battery = link.getBleService(BatteryService);
    QSignalSpy dataReads(data, &BleService::signalCharacteristicRead);
    QSignalSpy batteryReads(battery, &BleService::signalCharacteristicRead);

    // Answered in this order, so the empty value has arrived once the battery level has.
    data->readCharacteristic(EmptyCharacteristic);
    battery->readCharacteristic(BatteryLevel);
    QVERIFY(batteryReads.wait(WaitMs));
    QCOMPARE(batteryReads.first().at(0).value<QBluetoothUuid>(), BatteryLevel);
    QCOMPARE(batteryReads.first().at(1).toByteArray(), QByteArray(1, char(87)));
    QCOMPARE(dataReads.count(), 0);
    // Both reads reached the peripheral, so the empty value was dropped on its way back and not
    // refused beforehand.
    QCOMPARE(world->log(SimulatedLogEntry::Read).size(), 2);
}

void TestBle::twoConnectsGiveOneCentral()
{
    EchoPeripheral *echo = addEcho();
    const QBluetoothDeviceInfo info = echo->deviceInfo();
    BleDevice link;
    QSignalSpy finished(&link, &BleDevice::DiscoveryFinished);

    link.startConnectToDevice(info);
    // Arrives while the first request is still under way and must be ignored.
    link.startConnectToDevice(info);
    QVERIFY(finished.wait(WaitMs));
    link.startConnectToDevice(info); // connected: ignored as well
    // Lets a wrongly made second connection show up in the log before it is counted.
    QVERIFY(roundTrip(link));
    QCOMPARE(world->log(SimulatedLogEntry::ConnectRequest).size(), 1);
    QCOMPARE(echo->linkCount(), 1);

    // Once unconnected, a new connection is made.
    link.startDisconnectFromDevice();
    QTRY_COMPARE_WITH_TIMEOUT(echo->linkCount(), 0, 30000);
    // The link turns unconnected a moment after the peripheral hears of it; until then a
    // connection request is ignored.
    const auto reconnect = [&] {
        link.startConnectToDevice(info);
        return world->log(SimulatedLogEntry::ConnectRequest).size() == 2;
    };
    // The macro calls reconnect() again and again, and once more after it has succeeded. That is
    // harmless because a request on a link that is connecting is ignored; if it were not, the log
    // would hold a third request and the check would fail.
    QTRY_VERIFY_WITH_TIMEOUT(reconnect(), 30000);
    QVERIFY(finished.wait(WaitMs));
    QCOMPARE(echo->linkCount(), 1);
}

void TestBle::destroyingTheLinkDisconnects()
{
    EchoPeripheral *echo = addEcho();
    // Held by pointer so that the test can destroy the link while the peripheral lives on to be
    // asked about it.
    auto link = std::make_unique<BleDevice>();
    QVERIFY(connectLink(*link, echo));
    QCOMPARE(echo->linkCount(), 1);
    link.reset();
    QTRY_COMPARE_WITH_TIMEOUT(echo->linkCount(), 0, 30000);
    QCOMPARE(world->log(SimulatedLogEntry::Disconnect).size(), 1);
}

void TestBle::linkLossInvalidatesServices()
{
    EchoPeripheral *echo = addEcho();
    BleDevice link;
    QVERIFY(connectLink(link, echo));
    BleService *data = link.getBleService(DataService);

    // The connection is ended from the peripheral's side, without any request by the link.
    echo->disconnectAll();
    // The service pointer was taken before the loss and is still used after it: the object stays,
    // only its state changes, and further requests return false.
    QTRY_COMPARE_WITH_TIMEOUT(data->state(), QLowEnergyService::InvalidService, 30000);
    QVERIFY(!data->setNotification(DataCharacteristic, true));
    QVERIFY(!data->writeCharacteristic(ControlCharacteristic, "x"));
}

void TestBle::failedServiceDiscoveryBindsNothing()
{
    EchoPeripheral *echo = addEcho();
    echo->setServiceDiscoveryFails(true);
    BleDevice link;
    QSignalSpy finished(&link, &BleDevice::DiscoveryFinished);
    link.startConnectToDevice(echo->deviceInfo());

    // Nothing in the test asks for a disconnect, so this entry shows that the link gave up by
    // itself. Waiting for it also makes sure the failure was handled before the absence of a
    // signal is checked.
    QTRY_COMPARE_WITH_TIMEOUT(world->log(SimulatedLogEntry::Disconnect).size(), 1, 30000);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!link.getBleService(DataService));
}

void TestBle::scenarioFileFillsTheWorld()
{
    QString error;
    QVERIFY2(SimulatedScenario::loadFile(TestSupport::fixturePath("ble/scenario.json"), world,
                                         &error),
             qPrintable(error));
    QCOMPARE(world->peripherals().size(), 2);
    QCOMPARE(world->connectTimeoutMs(), 5000);
    QCOMPARE(scanNames(), QStringList{Headset}); // the speaker's name is not accepted

    BleDevice link;
    QVERIFY(connectLink(link, world->findPeripheral(Headset)));
    BleService *battery = link.getBleService(BatteryService);
    QVERIFY(battery);
    QSignalSpy reads(battery, &BleService::signalCharacteristicRead);
    battery->readCharacteristic(BatteryLevel);
    QVERIFY(reads.wait(WaitMs));
    QCOMPARE(reads.first().at(1).toByteArray(), QByteArray::fromHex("57"));
    // The scenario describes the same characteristics as EchoPeripheral, so both calls must behave
    // as they do there.
    QVERIFY(link.getBleService(DataService)->setNotification(DataCharacteristic, true));
    QVERIFY(!link.getBleService(DataService)->setNotification(ControlCharacteristic, true));
}

void TestBle::scenarioErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("named");

    // Placed before the faulty entry in the "no address" row, so that loading one entry at a time
    // would leave a peripheral behind and fail the test.
    const QByteArray valid = R"({"name": "KR1", "address": "00:00:00:00:00:01"})";
    QTest::newRow("not JSON") << QByteArray("{\"peripherals\": [") << QString();
    QTest::newRow("unknown kind")
        << QByteArray(R"({"peripherals": [{"kind": "robot", "name": "KR2", "address": "00:00:00:00:00:02"}]})")
        << "robot";
    QTest::newRow("no address")
        << QByteArray(R"({"peripherals": [)" + valid + R"(, {"name": "KR2"}]})") << "address";
    QTest::newRow("no name")
        << QByteArray(R"({"peripherals": [{"address": "00:00:00:00:00:02"}]})") << "name";
    QTest::newRow("unknown property")
        << QByteArray(R"({"peripherals": [{"name": "KR2", "address": "00:00:00:00:00:02",
                          "services": [{"uuid": "180f", "characteristics":
                              [{"uuid": "2a19", "properties": ["fly"]}]}]}]})")
        << "fly";
    QTest::newRow("unreadable uuid")
        << QByteArray(R"({"peripherals": [{"name": "KR2", "address": "00:00:00:00:00:02",
                          "services": [{"uuid": "zz"}]}]})")
        << "uuid";
}

void TestBle::scenarioErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, named);

    QTemporaryDir folder;
    QFile file(folder.filePath("scenario.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    // The loader opens the file by name, so the text has to be written out first.
    file.close();

    QString error;
    QVERIFY(!SimulatedScenario::loadFile(file.fileName(), world, &error));
    QVERIFY(!error.isEmpty());
    // The message must name the faulty part, so that someone writing a scenario can find it.
    QVERIFY2(error.contains(named), qPrintable(error));
    QVERIFY(world->peripherals().isEmpty()); // nothing of a faulty scenario is added
}

void TestBle::registeredKindMakesItsPeripheral()
{
    SimulatedScenario::registerKind(
        QStringLiteral("echo"),
        [](const QString &name, const QBluetoothAddress &address, const QJsonObject &, QString *) {
            return new EchoPeripheral(name, address);
        });
    const QJsonObject scenario = QJsonDocument::fromJson(R"({"peripherals": [
        {"kind": "echo", "name": "KR echo", "address": "00:00:00:00:00:07",
         "services": [{"uuid": "1234"}]}]})")
                                     .object();
    QString error;
    QVERIFY2(SimulatedScenario::load(scenario, world, &error), qPrintable(error));
    // The cast gives null if the scenario made an ordinary peripheral instead of calling the
    // registered function.
    auto *echo = dynamic_cast<EchoPeripheral *>(world->findPeripheral(QStringLiteral("KR echo")));
    QVERIFY(echo);
    // The function ignores the JSON object it is given, so the fourth service shows that the
    // loader adds the scenario's services to whatever a kind brings along.
    QCOMPARE(echo->services().size(), 4); // its own three and the scenario's
    QCOMPARE(echo->address(), QBluetoothAddress(QStringLiteral("00:00:00:00:00:07")));
}

void TestBle::environmentChoosesTheBackend()
{
    const QByteArray variable(BleBackend::SimulationVariable);
    const int activeLines = consoleCount(QStringLiteral("BLE simulation active"));
    const int refusedLines = consoleCount(QStringLiteral("cannot use scenario"));

    qputenv(variable, TestSupport::fixturePath("ble/scenario.json").toUtf8());
    // The choice is made anew after a reset, so each change of the variable is followed by one
    // before current() is asked again.
    BleBackend::reset();
    std::shared_ptr<BleBackend> backend = BleBackend::current();
    QCOMPARE(backend->name(), QStringLiteral("simulation"));
    QVERIFY(backend->world());
    QCOMPARE(backend->world()->peripherals().size(), 2);
    QCOMPARE(consoleCount(QStringLiteral("BLE simulation active")), activeLines + 1);

    // A scenario that cannot be read must lead to Qt's stack and one console line, not to an empty
    // simulation.
    qputenv(variable, "/nonexistent/scenario.json");
    BleBackend::reset();
    QCOMPARE(BleBackend::current()->name(), QStringLiteral("qt"));
    QCOMPARE(consoleCount(QStringLiteral("cannot use scenario")), refusedLines + 1);

    qunsetenv(variable);
    BleBackend::reset();
    QCOMPARE(BleBackend::current()->name(), QStringLiteral("qt"));
}

void TestBle::scenarioWorldAnswersFromTheApplicationThread()
{
    // As in the program: the discovery thread makes the first Bluetooth object.
    const QByteArray variable(BleBackend::SimulationVariable);
    qputenv(variable, TestSupport::fixturePath("ble/scenario.json").toUtf8());
    // Clears the variable on every way out, also when a check fails, so that later tests do not
    // load the scenario.
    const auto unset = qScopeGuard([&variable] { qunsetenv(variable); });
    // Drops the world from init(), so that the scenario's world is made only when the search first
    // needs a backend.
    BleBackend::reset();

    BleDiscoveryController controller;
    QStringList added;
    QStringList connected;
    connect(&controller, &BleDiscoveryController::addDevice, this,
            [&added](const QBluetoothDeviceInfo &info) { added << info.name(); });
    connect(&controller, &BleDiscoveryController::deviceConnected, this,
            [&connected](const QBluetoothDeviceInfo &info) { connected << info.name(); });
    QVERIFY(controller.start(0));
    QTRY_COMPARE_WITH_TIMEOUT(added, QStringList{Headset}, 30000);
    controller.connectToDevice(Headset);
    QTRY_COMPARE_WITH_TIMEOUT(connected, QStringList{Headset}, 30000);
    controller.stop();

    SimulatedWorld *scenarioWorld = BleBackend::current()->world();
    QVERIFY(scenarioWorld);
    // The world must belong to the application thread even though the discovery thread caused it
    // to be made; that thread ends with stop(), while the world has to go on answering.
    QCOMPARE(scenarioWorld->thread(), QThread::currentThread());
    // Retried because the parent may be set only after the event loop has run.
    QTRY_COMPARE_WITH_TIMEOUT(scenarioWorld->parent(), QCoreApplication::instance(), 30000);
}

void TestBle::qtSearchEndsWithoutARadio()
{
    BleBackend::useQt();
    BleDiscoveryController controller;
    QSignalSpy finished(&controller, &BleDiscoveryController::discoveryFinished);
    QVERIFY(controller.start(2000));
    // Only the end of the search is checked, so it makes no difference whether an error or the
    // time-out of 2000 ms brought it about.
    QVERIFY(finished.wait(30000));
    controller.stop();
}

void TestBle::qtConnectionFailsWithoutARadio()
{
#if defined(__SANITIZE_THREAD__)
    // Without a Bluetooth daemon, Qt asks "bluetoothd -v" through a child process made by a raw
    // clone the sanitizer does not follow; the child can hang in the sanitizer's exit handler.
    QSKIP("Qt's bluetoothd probe cannot run under the thread sanitizer");
#endif
    BleBackend::useQt();
    InjectingDiscovery discovery;
    discovery.setConnectRetry(1, 10);
    QSignalSpy added(&discovery, &BleDiscovery::addDevice);
    QSignalSpy connected(&discovery, &BleDiscovery::deviceConnected);
    QSignalSpy failed(&discovery, &BleDiscovery::deviceConnectFailed);

    discovery.report(QBluetoothDeviceInfo(addressNumber(1), Headset, 0));
    // Checked without waiting, since report() passes the device on in the same call. The later
    // connection by name relies on it.
    QCOMPARE(added.count(), 1);
    discovery.startConnectDevice(Headset);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 60000);
    QCOMPARE(connected.count(), 0);
}

// The macro supplies main() with an application object, which the signal waits need and which is
// the expected parent of the scenario's world. The moc file is included because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(TestBle)
#include "tst_ble.moc"

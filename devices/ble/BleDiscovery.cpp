/*
 * Filters scan results by advertised name and holds the connection attempts made for found
 * devices. The scanner's queued signals lead to deviceDiscovery, which announces accepted devices,
 * and to finishedDiscovery, which reports the end of a scan. Connecting goes through
 * connectCentral, which keeps one central per device name in a map; centralFailed schedules the
 * next attempt and dropCentral takes a central out. That map decides which attempt is current: a
 * central no longer stored under its name is ignored.
 */
#include "devices/ble/BleDiscovery.h"

#include "devices/ble/BleMetaTypes.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/BleCentral.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDebug>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <mutex>

// Shared by all searches and read afresh for every named device, so a changed list applies from
// the next advertisement on, without restarting the scan.
BleDiscovery::AllowedNames BleDiscovery::ALLOWEDDEVICES;

namespace {

// Advertised names of the devices the program drives start with one of these (lower case).
const char *const KnownPrefixes[] = {"korvantis", "kr", "grannelbow", "tavlix", "tav-lix", "fl2"};

// Shorter extra names would let through far too many devices.
constexpr int MinimumAllowedLength = 3;

} // namespace

void BleDiscovery::AllowedNames::set(const QStringList &names)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_names = names;
}

QStringList BleDiscovery::AllowedNames::get() const
{
    // The list is copied under the lock, so the caller can walk its copy while another thread
    // replaces the names.
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_names;
}

BleDiscovery::BleDiscovery(int timeoutMs, QObject *parent)
    : QObject(parent)
    , timeoutMs(timeoutMs)
{
    // The scanner's signals reach this object through queued connections, which need their
    // argument types registered.
    registerBleMetaTypes();
}

BleDiscovery::~BleDiscovery()
{
    { std::lock_guard<std::mutex> released(releaseLock); }
    connections.clear();
    // The centrals are created without passing a parent, so the map has to free them. Their
    // signals to this object are cut first, so that closing the link calls no handler during
    // destruction.
    for (BleCentral *central : qAsConst(centrals)) {
        central->disconnect(this);
        central->disconnectFromDevice();
        delete central;
    }
    centrals.clear();
    if (agent)
        agent->stop();
}

void BleDiscovery::releaseFromOtherThread()
{
    { std::lock_guard<std::mutex> released(releaseLock); }
    deleteLater();
}

void BleDiscovery::setConnectRetry(int retries, int delayMs)
{
    // Negative values count as zero. With zero retries the first failed attempt is also the last,
    // since attempt 1 is already greater than 0.
    connectRetries = qMax(0, retries);
    connectRetryDelayMs = qMax(0, delayMs);
}

void BleDiscovery::startDiscovery(int TimeOut)
{
    GlobalConsole::writeLine(QStringLiteral("BLE Start discovery"));
    // The scanner is made at the first start and reused afterwards, so its signals are connected
    // once and a repeated scan does not deliver each device twice.
    if (!agent) {
        agent = BleBackend::current()->createScanner(this);
        connections << connect(agent, &BleScanner::deviceDiscovered, this,
                               &BleDiscovery::deviceDiscovery, Qt::QueuedConnection);
        connections << connect(agent, &BleScanner::finished, this,
                               &BleDiscovery::finishedDiscovery, Qt::QueuedConnection);
        connections << connect(agent, &BleScanner::errorOccurred, this,
                               &BleDiscovery::errorDiscovery, Qt::QueuedConnection);
        connections << connect(agent, &BleScanner::canceled, this,
                               &BleDiscovery::canceledDiscovery, Qt::QueuedConnection);
    }
    // A negative value keeps the timeout set by the constructor or an earlier start; zero is taken
    // as a real value and handed to the scanner.
    if (TimeOut >= 0)
        timeoutMs = TimeOut;
    scanning = true;
    agent->start(timeoutMs);
    GlobalConsole::writeLine(QStringLiteral("BLE Start discovery2"));
}

void BleDiscovery::startDiscovery()
{
    startDiscovery(-1);
}

void BleDiscovery::stopDiscovery()
{
    GlobalConsole::writeLine(QStringLiteral("BLE Stop discovery"));
    // Lowered before the scanner stops, so a deliberate stop emits no finished(), even when the
    // scanner's own end notice is already waiting in the queue.
    scanning = false;
    if (agent && agent->isActive())
        agent->stop();
}

// Extra names match anywhere in the advertised name, the known prefixes only at its start. The
// model numbers are searched from index 1, so "A463" passes while a bare "463" does not, unless an
// extra name lets it in.
bool BleDiscovery::isAcceptedName(const QString &name)
{
    const QString lower = name.toLower();
    const QStringList allowed = ALLOWEDDEVICES.get();
    for (const QString &entry : allowed) {
        if (entry.size() >= MinimumAllowedLength && lower.contains(entry, Qt::CaseInsensitive))
            return true;
    }
    for (const char *prefix : KnownPrefixes) {
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    }
    // Model numbers anywhere after the first character.
    return lower.indexOf(QLatin1String("463"), 1) >= 1 || lower.indexOf(QLatin1String("454"), 1) >= 1;
}

void BleDiscovery::deviceDiscovery(const QBluetoothDeviceInfo &in_device)
{
    // Nameless devices are dropped because connecting and cancelling later find a device by its
    // name.
    if (in_device.name().isEmpty() || !isAcceptedName(in_device.name()))
        return;
    // The list is not emptied between scans, so a device already recorded by an earlier scan of
    // this object is not announced again.
    if (foundDevices.contains(in_device))
        return;
    foundDevices.append(in_device);
    emit addDevice(in_device);
}

void BleDiscovery::finishedDiscovery()
{
    if (!scanning)
        return;
    scanning = false;
    emit finished();
}

// The agent emits no finished() after an error, so the error ends the search here; otherwise
// whoever waits for the end of the search would wait forever.
void BleDiscovery::errorDiscovery(QBluetoothDeviceDiscoveryAgent::Error in_err)
{
    // When the scanner gives no text, the enumerator's name is logged instead, for example
    // "PoweredOffError".
    const QString text = agent && !agent->errorString().isEmpty()
                             ? agent->errorString()
                             : QString::fromLatin1(
                                   QMetaEnum::fromType<QBluetoothDeviceDiscoveryAgent::Error>()
                                       .valueToKey(in_err));
    GlobalConsole::writeLine(QStringLiteral("BLE discovery error: ") + text);
    // Going through finishedDiscovery keeps its check of the scanning flag: an error that arrives
    // after stopDiscovery is logged but emits no finished().
    finishedDiscovery();
}

// A cancelled scan needs no report, because stopDiscovery has already lowered the scanning flag.
void BleDiscovery::canceledDiscovery()
{
}

void BleDiscovery::startConnectDevice(const QString &name)
{
    // Points into foundDevices, so the list must not change before the call below. The loop has no
    // break, which lets a later match replace an earlier one.
    const QBluetoothDeviceInfo *device = nullptr;
    for (const QBluetoothDeviceInfo &found : qAsConst(foundDevices)) {
        if (found.name() == name)
            device = &found;
    }
    if (device)
        connectCentral(*device, 1);
}

void BleDiscovery::connectDevice(const QBluetoothDeviceInfo &device)
{
    connectCentral(device, 1);
}

void BleDiscovery::cancelConnect(const QString &name)
{
    dropCentral(name);
}

void BleDiscovery::connectCentral(const QBluetoothDeviceInfo &info, int attempt)
{
    const QString name = info.name();
    // Clears the way for the new central, be it a repeated request or a retry; inserting over an
    // existing entry would lose the old pointer with its link still up.
    dropCentral(name);
    BleCentral *central = BleBackend::current()->createCentral(info);
    centrals.insert(name, central);

    // Errors of a link whose services are known are only logged: the search's work is done.
    // These connections end with the central (cut in dropCentral), so none is kept in the bag.
    auto servicesKnown = std::make_shared<bool>(false);
    connect(central, &BleCentral::connected, central, &BleCentral::discoverServices);
    // Both lambdas share ownership of the flag, so it lives as long as either connection. A retry
    // builds a new central with a new flag that starts out false.
    connect(central, &BleCentral::discoveryFinished, this,
                           [this, info, servicesKnown] {
                               *servicesKnown = true;
                               GlobalConsole::writeLine(
                                   QStringLiteral("Service discovery finished for ") + info.name());
                               emit deviceConnected(info);
                           });
    connect(central, &BleCentral::errorOccurred, this,
                           [this, central, info, attempt, servicesKnown] {
                               GlobalConsole::writeLine(QStringLiteral("Error! ")
                                                        + central->errorString()
                                                        + QStringLiteral("Rediscovering..."));
                               if (!*servicesKnown)
                                   centralFailed(central, info, attempt);
                           });
    connect(central, &BleCentral::serviceDiscovered, this,
                           [](const QBluetoothUuid &uuid) {
                               qDebug() << "SERVICE DISCOVERED" << uuid.toString();
                           });

    GlobalConsole::writeLine(QStringLiteral("Connecting to device... ") + name);
    // The address type is set before connecting because it takes part in setting up the link. The
    // signals are connected by now too, so a failure reported straight away is not missed.
    central->setRemoteAddressType(QLowEnergyController::PublicAddress);
    central->connectToDevice();
}

// Asking a failed controller to discover services does nothing (it is not connected), so the
// connection itself is tried again, a bounded number of times, with a fresh controller.
void BleDiscovery::centralFailed(BleCentral *central, const QBluetoothDeviceInfo &info,
                                 int attempt)
{
    const QString name = info.name();
    // A central that was dropped or replaced no longer matches the entry for its name, so its late
    // errors start no retry.
    if (centrals.value(name) != central)
        return;
    central->disconnect(this); // one retry per controller, however many errors it reports
    // Attempts count from 1. With 3 retries, failures of attempts 1, 2 and 3 each schedule
    // another; attempt 4 exceeds 3 and is reported as final.
    if (attempt > connectRetries) {
        GlobalConsole::writeLine(
            QStringLiteral("Could not connect to %1 after %2 attempts").arg(name).arg(attempt));
        // The entry goes before the signal, so a receiver that asks for the same name again at
        // once does not have its new central dropped here.
        dropCentral(name);
        emit deviceConnectFailed(info);
        return;
    }
    // Becomes null if the central is deleted during the delay; a plain pointer could match a newer
    // central that happened to get the same address.
    const QPointer<BleCentral> failed(central);
    // The failed central stays in the map while the timer runs. cancelConnect removes it, and the
    // check in the lambda then finds no match and gives up the retry.
    QTimer::singleShot(connectRetryDelayMs, this, [this, failed, info, attempt] {
        // A newer startConnectDevice for the name has taken over meanwhile.
        if (failed && centrals.value(info.name()) == failed)
            connectCentral(info, attempt + 1);
    });
}

void BleDiscovery::dropCentral(const QString &name)
{
    // Taken out of the map first, so anything that runs while the link closes no longer finds this
    // central under the name.
    BleCentral *central = centrals.take(name);
    if (!central)
        return;
    central->disconnect(this);
    central->disconnectFromDevice();
    // Its own signal may be running right now.
    central->deleteLater();
}

/*
 * Plays the peripheral's end of each simulated link: it takes queued requests, logs them, checks
 * them against the GATT table and answers after a configurable delay. Requests enter through
 * request() and run in order in runRequests(), which reaches the handle functions. Their answers
 * go through send(), which waits and tests the link again, then deliver(), which puts them in the
 * outbox and emits linkEvent(); takeEvents() collects them. m_links holds the links and their
 * subscriptions and belongs to the world's thread, while the request queue, the outbox and the
 * advertising settings each have their own mutex.
 */
#include "devices/ble/backend/sim/SimulatedPeripheral.h"

#include "devices/ble/backend/sim/SimulatedWorld.h"

#include <QTimer>

#include <mutex>

namespace {

const QBluetoothUuid ClientConfiguration(QBluetoothUuid::ClientCharacteristicConfiguration);

// Fills the fields that most answers share. Descriptor, service list, details and error code keep
// their defaults until the caller sets them.
SimulatedEvent makeEvent(SimulatedEvent::Type type, const QBluetoothUuid &service = QBluetoothUuid(),
                     const QBluetoothUuid &characteristic = QBluetoothUuid(),
                     const QByteArray &value = QByteArray())
{
    SimulatedEvent e;
    e.type = type;
    e.service = service;
    e.characteristic = characteristic;
    e.value = value;
    return e;
}

} // namespace

SimulatedPeripheral::SimulatedPeripheral(const QString &name, const QBluetoothAddress &address,
                                         QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_address(address)
{
}

// Requests and answers that nobody took may still wait; they were handed over under the locks.
SimulatedPeripheral::~SimulatedPeripheral()
{
    {
        // The two locks are taken one after the other, never together, so no lock order has to be
        // kept.
        std::lock_guard<std::mutex> locker(m_requestsMutex);
        m_requests.clear();
    }
    std::lock_guard<std::mutex> locker(m_outboxMutex);
    m_outbox.clear();
}

QBluetoothDeviceInfo SimulatedPeripheral::deviceInfo() const
{
    QBluetoothDeviceInfo info(m_address, m_name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    return info;
}

SimulatedPeripheral::Advertising SimulatedPeripheral::advertising() const
{
    // Returns a copy made under the lock, so a caller on another thread never sees half of a
    // change.
    std::lock_guard<std::mutex> locker(m_advertisingMutex);
    return m_advertising;
}

void SimulatedPeripheral::setAdvertising(const Advertising &advertising)
{
    std::lock_guard<std::mutex> locker(m_advertisingMutex);
    m_advertising = advertising;
}

void SimulatedPeripheral::addService(const SimulatedService &service)
{
    m_services.append(service);
}

QByteArray SimulatedPeripheral::value(const QBluetoothUuid &service,
                                      const QBluetoothUuid &characteristic) const
{
    // An unknown characteristic gives the same empty array as a stored empty value.
    const SimulatedCharacteristic *c = findCharacteristic(service, characteristic);
    return c ? c->value : QByteArray();
}

void SimulatedPeripheral::setValue(const QBluetoothUuid &service,
                                   const QBluetoothUuid &characteristic, const QByteArray &value)
{
    // Changes the table only: no notification is sent, and an unknown characteristic is ignored.
    // The lists are implicitly shared, so writing here detaches them, and copies handed out
    // earlier keep the old value.
    for (SimulatedService &s : m_services) {
        if (s.uuid != service)
            continue;
        if (SimulatedCharacteristic *c = s.characteristic(characteristic)) {
            c->value = value;
            return;
        }
    }
}

void SimulatedPeripheral::disconnectAll()
{
    // dropLink() removes entries from m_links, so the loop walks a copy of the keys. The isUp()
    // test skips attempts still in progress, and links that an onLinkCountChanged() override
    // dropped in the meantime.
    const QList<quint64> links = m_links.keys();
    for (quint64 link : links) {
        if (isUp(link))
            dropLink(link);
    }
}

int SimulatedPeripheral::linkCount() const
{
    int count = 0;
    for (const Link &link : m_links)
        count += link.up ? 1 : 0;
    return count;
}

bool SimulatedPeripheral::isSubscribed(const QBluetoothUuid &service,
                                       const QBluetoothUuid &characteristic) const
{
    // Subscriptions are kept per link and vanish with it; a central that reconnects has to write
    // the descriptor again.
    for (const Link &link : m_links) {
        if (link.up && link.subscriptions.contains(CharacteristicKey(service, characteristic)))
            return true;
    }
    return false;
}

void SimulatedPeripheral::notify(const QBluetoothUuid &service,
                                 const QBluetoothUuid &characteristic, const QByteArray &value)
{
    if (m_silent)
        return;
    // Goes straight to deliver(), without a Timing delay and without a log entry. A notification
    // sent from onWrite() therefore arrives before the answer to that write, which still has to
    // wait in send().
    const SimulatedEvent changed =
        makeEvent(SimulatedEvent::CharacteristicChanged, service, characteristic, value);
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it->up && it->subscriptions.contains(CharacteristicKey(service, characteristic)))
            deliver(it.key(), changed);
    }
}

void SimulatedPeripheral::request(std::function<void()> call)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> locker(m_requestsMutex);
        // Only the request that finds the queue empty posts a wake-up. If three arrive before the
        // event loop runs, the first posts runRequests() and the single run takes all three.
        first = m_requests.empty();
        m_requests.push_back(std::move(call));
    }
    if (first)
        QMetaObject::invokeMethod(this, "runRequests", Qt::QueuedConnection);
}

void SimulatedPeripheral::runRequests()
{
    std::vector<std::function<void()>> requests;
    {
        std::lock_guard<std::mutex> locker(m_requestsMutex);
        // Swapping empties the queue under the lock, and the calls run after it is released. A
        // call may thus use request() itself; its request finds the queue empty and posts a new
        // run.
        requests.swap(m_requests);
    }
    for (const std::function<void()> &call : requests)
        call();
}

QList<SimulatedEvent> SimulatedPeripheral::takeEvents(quint64 link)
{
    std::lock_guard<std::mutex> locker(m_outboxMutex);
    // Removes the whole list. Several answers may be taken at the first linkEvent(), so the later
    // signals can find an empty list, which is normal.
    return m_outbox.take(link);
}

void SimulatedPeripheral::deliver(quint64 link, const SimulatedEvent &answer)
{
    {
        // The lock must be released before the signal: a directly connected slot that calls
        // takeEvents() would otherwise lock the same non-recursive mutex again.
        std::lock_guard<std::mutex> locker(m_outboxMutex);
        m_outbox[link].append(answer);
    }
    emit linkEvent(link);
}

void SimulatedPeripheral::handleConnect(quint64 link)
{
    log(SimulatedLogEntry(SimulatedLogEntry::ConnectRequest), link);
    // A silent peripheral leaves the attempt unanswered and does not use up one of the configured
    // failures.
    if (m_silent)
        return;
    if (m_connectFailures != 0) {
        // Counts down positive values only. With 2, two attempts fail (2, 1, 0) and the third goes
        // through; FailAlways is -1 and stays there, so no attempt succeeds.
        if (m_connectFailures > 0)
            --m_connectFailures;
        send(link, makeEvent(SimulatedEvent::ConnectFailed), m_timing.connectMs);
        return;
    }
    // Entered as not up until connectMs has passed. Requests for the link are ignored until then,
    // and handleDisconnect() can cancel the attempt by removing the entry.
    m_links.insert(link, Link());
    QTimer::singleShot(qMax(0, m_timing.connectMs), this, [this, link] { linkUp(link); });
}

void SimulatedPeripheral::linkUp(quint64 link)
{
    // Gone when the central gave up before the link came up.
    auto it = m_links.find(link);
    if (it == m_links.end() || m_silent)
        return;
    it->up = true;
    log(SimulatedLogEntry(SimulatedLogEntry::Connect), link);
    deliver(link, makeEvent(SimulatedEvent::Connected));
    // The delay is read when the link comes up, so a later setDisconnectAfterMs() does not affect
    // links that are already up. The link may have ended before the timer fires, hence the test
    // inside.
    if (m_disconnectAfterMs > 0) {
        QTimer::singleShot(m_disconnectAfterMs, this, [this, link] {
            if (isUp(link))
                dropLink(link);
        });
    }
    onLinkCountChanged(linkCount());
}

void SimulatedPeripheral::handleDisconnect(quint64 link)
{
    // Read before the entry goes. Cancelling an attempt that never came up is neither logged as a
    // disconnect nor reported to onLinkCountChanged().
    const bool wasUp = isUp(link);
    // Also silences answers still waiting in send(), which find the link gone when they are due.
    // The central asked for this, so no Disconnected event is sent.
    m_links.remove(link);
    {
        // The central is gone from this link: nobody will take its answers.
        std::lock_guard<std::mutex> locker(m_outboxMutex);
        m_outbox.remove(link);
    }
    if (wasUp) {
        log(SimulatedLogEntry(SimulatedLogEntry::Disconnect), link);
        onLinkCountChanged(linkCount());
    }
}

void SimulatedPeripheral::handleDiscoverServices(quint64 link)
{
    if (!isUp(link))
        return;
    log(SimulatedLogEntry(SimulatedLogEntry::ServiceDiscovery), link);
    if (m_serviceDiscoveryFails) {
        // Does not use send(), because the link has to be dropped right after the error is
        // delivered. dropLink() queues its Disconnected event, so the central hears of the failure
        // first.
        QTimer::singleShot(qMax(0, m_timing.serviceDiscoveryMs), this, [this, link] {
            if (!isUp(link) || m_silent)
                return;
            deliver(link, makeEvent(SimulatedEvent::ServiceDiscoveryFailed));
            dropLink(link);
        });
        return;
    }
    // The list is built now, so services added during the delay are not part of this answer.
    SimulatedEvent discovered = makeEvent(SimulatedEvent::ServicesDiscovered);
    for (const SimulatedService &service : qAsConst(m_services))
        discovered.services.append(service.uuid);
    send(link, discovered, m_timing.serviceDiscoveryMs);
}

void SimulatedPeripheral::handleDiscoverDetails(quint64 link, const QBluetoothUuid &service)
{
    if (!isUp(link))
        return;
    SimulatedLogEntry entry(SimulatedLogEntry::DetailsDiscovery);
    entry.service = service;
    log(entry, link);
    for (const SimulatedService &s : qAsConst(m_services)) {
        if (s.uuid == service) {
            SimulatedEvent details = makeEvent(SimulatedEvent::DetailsDiscovered, service);
            // A snapshot of the service as it is now, with its current values; changes made during
            // the delay do not show in it.
            details.details = s;
            send(link, details, m_timing.detailsMs);
            return;
        }
    }
    sendServiceError(link, service, QLowEnergyService::UnknownError);
}

void SimulatedPeripheral::handleWrite(quint64 link, const QBluetoothUuid &service,
                                      const QBluetoothUuid &characteristic,
                                      const QByteArray &value, QLowEnergyService::WriteMode mode)
{
    if (!isUp(link))
        return;
    SimulatedLogEntry entry(SimulatedLogEntry::Write);
    entry.service = service;
    entry.characteristic = characteristic;
    entry.value = value;
    entry.writeMode = mode;
    log(entry, link);

    const bool withResponse = mode != QLowEnergyService::WriteWithoutResponse;
    const SimulatedCharacteristic *c = findCharacteristic(service, characteristic);
    const auto writable = QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse
                          | QLowEnergyCharacteristic::WriteSigned;
    // Any one of the three write properties is enough; it is not compared with the mode of this
    // write. A refused write without response gets no answer at all, only its log entry.
    if (!c || !(c->properties & writable)) {
        if (withResponse)
            sendServiceError(link, service, QLowEnergyService::CharacteristicWriteError);
        return;
    }
    if (m_silent)
        return;
    // Takes effect at once, ahead of the delayed answer, so a read handled next already sees the
    // new value. The silent test above comes first, so a silent peripheral does not store the
    // write.
    onWrite(service, characteristic, value);
    if (withResponse)
        send(link, makeEvent(SimulatedEvent::CharacteristicWritten, service, characteristic, value),
             m_timing.writeMs);
}

void SimulatedPeripheral::handleDescriptorWrite(quint64 link, const QBluetoothUuid &service,
                                                const QBluetoothUuid &characteristic,
                                                const QBluetoothUuid &descriptor,
                                                const QByteArray &value)
{
    if (!isUp(link))
        return;
    SimulatedLogEntry entry(SimulatedLogEntry::DescriptorWrite);
    entry.service = service;
    entry.characteristic = characteristic;
    entry.descriptor = descriptor;
    entry.value = value;
    log(entry, link);

    const SimulatedCharacteristic *c = findCharacteristic(service, characteristic);
    // A descriptor can be written only if it is listed in the table, whatever its UUID.
    if (!c || !c->descriptors.contains(descriptor)) {
        sendServiceError(link, service, QLowEnergyService::DescriptorWriteError);
        return;
    }
    if (m_silent)
        return;
    if (descriptor == ClientConfiguration && c->canNotify()) {
        // Bit 0 asks for notifications, bit 1 for indications.
        const bool enabled = !value.isEmpty() && (value.at(0) & 0x03);
        // The isUp() test above guarantees that the entry exists; operator[] would otherwise
        // create one.
        QList<CharacteristicKey> &subscriptions = m_links[link].subscriptions;
        const CharacteristicKey key(service, characteristic);
        // Writing the same setting twice is acknowledged but does not add a second entry or call
        // onNotificationsChanged() again. The hook reports changes of this one link, so others may
        // still be subscribed when it says off.
        if (enabled != subscriptions.contains(key)) {
            if (enabled)
                subscriptions.append(key);
            else
                subscriptions.removeAll(key);
            onNotificationsChanged(service, characteristic, enabled);
        }
    }
    SimulatedEvent written =
        makeEvent(SimulatedEvent::DescriptorWritten, service, characteristic, value);
    written.descriptor = descriptor;
    send(link, written, m_timing.writeMs);
}

void SimulatedPeripheral::handleRead(quint64 link, const QBluetoothUuid &service,
                                     const QBluetoothUuid &characteristic)
{
    if (!isUp(link))
        return;
    SimulatedLogEntry entry(SimulatedLogEntry::Read);
    entry.service = service;
    entry.characteristic = characteristic;

    const SimulatedCharacteristic *c = findCharacteristic(service, characteristic);
    if (!c || !(c->properties & QLowEnergyCharacteristic::Read)) {
        log(entry, link);
        sendServiceError(link, service, QLowEnergyService::CharacteristicReadError);
        return;
    }
    if (m_silent) {
        log(entry, link);
        return;
    }
    // Logged after onRead(), unlike the other requests, so that the entry carries the value
    // returned. The value is fixed here; a change during readMs does not alter the answer.
    entry.value = onRead(service, characteristic);
    log(entry, link);
    send(link, makeEvent(SimulatedEvent::CharacteristicRead, service, characteristic, entry.value),
         m_timing.readMs);
}

void SimulatedPeripheral::onWrite(const QBluetoothUuid &service,
                                  const QBluetoothUuid &characteristic, const QByteArray &value)
{
    setValue(service, characteristic, value);
}

QByteArray SimulatedPeripheral::onRead(const QBluetoothUuid &service,
                                       const QBluetoothUuid &characteristic)
{
    return value(service, characteristic);
}

void SimulatedPeripheral::onNotificationsChanged(const QBluetoothUuid &, const QBluetoothUuid &,
                                                 bool)
{
}

void SimulatedPeripheral::onLinkCountChanged(int)
{
}

bool SimulatedPeripheral::isUp(quint64 link) const
{
    const auto it = m_links.constFind(link);
    return it != m_links.cend() && it->up;
}

const SimulatedCharacteristic *
SimulatedPeripheral::findCharacteristic(const QBluetoothUuid &service,
                                        const QBluetoothUuid &characteristic) const
{
    // The first service with a matching UUID decides; null means that the service or the
    // characteristic is unknown. The result points into m_services, so do not keep it across a
    // change of the table.
    for (const SimulatedService &s : m_services) {
        if (s.uuid == service)
            return s.characteristic(characteristic);
    }
    return nullptr;
}

// Answers that belong to a link are dropped when the link is gone by the time they are due;
// a silent peripheral sends nothing but the loss of a link.
void SimulatedPeripheral::send(quint64 link, const SimulatedEvent &answer, int delayMs)
{
    // A negative delay counts as 0, and even 0 goes through the event loop, so the answer never
    // arrives inside the handler that sends it.
    QTimer::singleShot(qMax(0, delayMs), this, [this, link, answer] {
        // These two must skip the isUp() test: a failed attempt never entered m_links, and
        // dropLink() removes the link before it sends Disconnected.
        const bool final = answer.type == SimulatedEvent::ConnectFailed
                           || answer.type == SimulatedEvent::Disconnected;
        if (answer.type != SimulatedEvent::Disconnected && m_silent)
            return;
        if (!final && !isUp(link))
            return;
        deliver(link, answer);
    });
}

void SimulatedPeripheral::sendServiceError(quint64 link, const QBluetoothUuid &service,
                                           QLowEnergyService::ServiceError error)
{
    SimulatedEvent failed = makeEvent(SimulatedEvent::ServiceError, service);
    failed.serviceError = error;
    // Errors have no delay, so one can overtake the answer to an earlier request that is still
    // waiting.
    send(link, failed, 0);
}

void SimulatedPeripheral::dropLink(quint64 link)
{
    // Callers make sure that the link is up. It is removed first, so that waiting answers are
    // dropped and linkCount() no longer includes it when the hook runs.
    m_links.remove(link);
    log(SimulatedLogEntry(SimulatedLogEntry::Disconnect), link);
    send(link, makeEvent(SimulatedEvent::Disconnected), 0);
    onLinkCountChanged(linkCount());
}

void SimulatedPeripheral::log(SimulatedLogEntry entry, quint64 link)
{
    // The log belongs to the parent world; a peripheral with any other parent, or none, works
    // without logging.
    SimulatedWorld *world = qobject_cast<SimulatedWorld *>(parent());
    if (!world)
        return;
    entry.peripheral = m_name;
    entry.address = m_address;
    entry.link = link;
    world->appendLog(entry);
}

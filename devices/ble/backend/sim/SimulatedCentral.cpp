/*
 * Plays a connection to a simulated peripheral as a state machine fed by messages. Requests go to
 * the peripheral as closures tagged with a link number; its answers are announced by linkEvent,
 * fetched in onLinkEvent() and applied in handleEvent(), which passes service-level events to the
 * service objects. Each connection attempt takes a new number and closing sets m_link to 0, so
 * answers to an earlier attempt are recognised and dropped.
 */
#include "devices/ble/backend/sim/SimulatedCentral.h"

#include "devices/ble/backend/sim/SimulatedGattService.h"
#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"

#include <atomic>

namespace {

// Shared by all centrals, which may live on different threads, hence atomic. It is incremented
// before use, so the first link is 1 and 0 stays free to mean no link.
std::atomic<quint64> lastLink{0};

} // namespace

SimulatedCentral::SimulatedCentral(SimulatedWorld *world, const QBluetoothDeviceInfo &device,
                                   QObject *parent)
    : BleCentral(parent)
    , m_world(world)
    , m_device(device)
    , m_connectTimer(this) // moves with the central to its thread
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == QLowEnergyController::ConnectingState)
            fail(QLowEnergyController::ConnectionError,
                 QStringLiteral("The peripheral did not answer the connection request"));
    });
}

SimulatedCentral::~SimulatedCentral()
{
    // Ends the link without going through setState(), so no stateChanged() or disconnected() is
    // emitted during destruction.
    closeLink();
}

void SimulatedCentral::connectToDevice()
{
    if (m_state != QLowEnergyController::UnconnectedState)
        return;
    m_error = QLowEnergyController::NoError;
    m_errorString.clear();
    m_services.clear();
    m_link = ++lastLink;
    setState(QLowEnergyController::ConnectingState);
    m_connectTimer.start(m_world->connectTimeoutMs());

    // The peripheral is looked up once and kept, so a reconnect does not connect linkEvent a
    // second time. The queued connection runs onLinkEvent() from this central's event loop, not
    // inside the peripheral's emit.
    if (!m_peripheral) {
        m_peripheral = m_world->findPeripheral(m_device.address());
        if (m_peripheral)
            connect(m_peripheral, &SimulatedPeripheral::linkEvent, this,
                    &SimulatedCentral::onLinkEvent, Qt::QueuedConnection);
    }
    const quint64 link = m_link;
    if (!m_peripheral) {
        // Reports the failure from the event loop, after connectToDevice() has returned. The
        // comparison drops it if the attempt is over by then: after a disconnect and a new
        // attempt, link 5 no longer matches m_link 6.
        QTimer::singleShot(0, this, [this, link] {
            if (m_link == link)
                fail(QLowEnergyController::UnknownRemoteDeviceError,
                     QStringLiteral("No peripheral with the address %1")
                         .arg(m_device.address().toString()));
        });
        return;
    }
    SimulatedPeripheral *peripheral = m_peripheral;
    // Captures the peripheral and the number by value, not this, so the request does not depend on
    // the central still existing when it runs.
    peripheral->request([peripheral, link] { peripheral->handleConnect(link); });
}

void SimulatedCentral::disconnectFromDevice()
{
    if (m_state == QLowEnergyController::UnconnectedState
        || m_state == QLowEnergyController::ClosingState)
        return;
    // The link goes at once, so answers still on their way are ignored; only the unconnected state
    // and disconnected() wait for the event loop.
    closeLink();
    setState(QLowEnergyController::ClosingState);
    QTimer::singleShot(0, this, [this] {
        if (m_state != QLowEnergyController::ClosingState)
            return;
        setState(QLowEnergyController::UnconnectedState);
        emit disconnected();
    });
}

void SimulatedCentral::discoverServices()
{
    if (m_state != QLowEnergyController::ConnectedState)
        return;
    setState(QLowEnergyController::DiscoveringState);
    SimulatedPeripheral *peripheral = m_peripheral;
    const quint64 link = m_link;
    peripheral->request([peripheral, link] { peripheral->handleDiscoverServices(link); });
}

BleGattService *SimulatedCentral::createServiceObject(const QBluetoothUuid &service,
                                                      QObject *parent)
{
    // m_services keeps its content after the link closes, until the next connectToDevice(), so the
    // link has to be checked as well.
    if (!m_link || !m_services.contains(service))
        return nullptr;
    auto *object = new SimulatedGattService(m_peripheral, m_link, service, parent);
    // Held through QPointer because the caller owns the object and may delete it first; the entry
    // then reads as null.
    m_serviceObjects.append(object);
    return object;
}

void SimulatedCentral::onLinkEvent(quint64 link)
{
    if (link == 0 || link != m_link)
        return;
    const QList<SimulatedEvent> events = m_peripheral->takeEvents(link);
    for (const SimulatedEvent &event : events) {
        if (link != m_link) // the link went while handling an earlier answer
            return;
        handleEvent(event);
    }
}

void SimulatedCentral::handleEvent(const SimulatedEvent &event)
{
    switch (event.type) {
    case SimulatedEvent::Connected:
        if (m_state != QLowEnergyController::ConnectingState)
            return;
        m_connectTimer.stop();
        setState(QLowEnergyController::ConnectedState);
        emit connected();
        return;
    case SimulatedEvent::ConnectFailed:
        fail(QLowEnergyController::ConnectionError,
             QStringLiteral("The peripheral refused the connection"));
        return;
    case SimulatedEvent::Disconnected:
        // Closing first means that slots on the signals below already find the service objects
        // invalidated.
        closeLink();
        setState(QLowEnergyController::UnconnectedState);
        emit disconnected();
        return;
    case SimulatedEvent::ServicesDiscovered:
        if (m_state != QLowEnergyController::DiscoveringState)
            return;
        // Stored before the signals, so that a slot on serviceDiscovered can already call
        // createServiceObject() for the service it is told about.
        m_services = event.services;
        for (const QBluetoothUuid &service : qAsConst(m_services))
            emit serviceDiscovered(service);
        setState(QLowEnergyController::DiscoveredState);
        emit discoveryFinished();
        return;
    case SimulatedEvent::ServiceDiscoveryFailed:
        m_error = QLowEnergyController::UnknownError;
        m_errorString = QStringLiteral("Service discovery failed");
        emit errorOccurred(m_error);
        return;
    default:
        break;
    }
    // The rest belongs to the service objects of that service.
    const QList<QPointer<SimulatedGattService>> objects = m_serviceObjects;
    // Walks a copy, since a slot reached from handleEvent() may create another service object or
    // close the link, which changes m_serviceObjects. Several objects for the same service each
    // get the event.
    for (const QPointer<SimulatedGattService> &object : objects) {
        if (object && object->serviceUuid() == event.service)
            object->handleEvent(event);
    }
}

void SimulatedCentral::setState(QLowEnergyController::ControllerState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// As Qt does: the error first, then the unconnected state.
void SimulatedCentral::fail(QLowEnergyController::Error error, const QString &text)
{
    closeLink();
    m_error = error;
    m_errorString = text;
    // The state is still the old one here, so a connectToDevice() called directly from a slot on
    // this signal is ignored; a retry has to wait for the unconnected state.
    emit errorOccurred(error);
    setState(QLowEnergyController::UnconnectedState);
}

void SimulatedCentral::closeLink()
{
    m_connectTimer.stop();
    // With no link there is nothing to tell, so a repeated call, such as the destructor's after a
    // disconnect, sends no second request.
    if (m_link && m_peripheral) {
        SimulatedPeripheral *peripheral = m_peripheral;
        const quint64 link = m_link;
        peripheral->request([peripheral, link] { peripheral->handleDisconnect(link); });
    }
    m_link = 0;
    const QList<QPointer<SimulatedGattService>> objects = m_serviceObjects;
    // Emptied before the loop, which works on the copy, so that code run by invalidate() cannot
    // alter the list being walked.
    m_serviceObjects.clear();
    for (const QPointer<SimulatedGattService> &object : objects) {
        if (object)
            object->invalidate();
    }
}

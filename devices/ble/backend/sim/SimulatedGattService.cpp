/*
 * Turns calls on one GATT service into requests queued on the peripheral, and the peripheral's
 * answers into signals. A call is checked against the local state and the local copy of the
 * service's table, then posted through SimulatedPeripheral::request(); its answer comes back later
 * through handleEvent(). discoverDetails() has to succeed before reads and writes get through,
 * because its answer is what fills that copy. After invalidate() the object ignores further
 * events.
 */
#include "devices/ble/backend/sim/SimulatedGattService.h"

#include "devices/ble/backend/sim/SimulatedPeripheral.h"

SimulatedGattService::SimulatedGattService(SimulatedPeripheral *peripheral, quint64 link,
                                           const QBluetoothUuid &uuid, QObject *parent)
    : BleGattService(parent)
    , m_peripheral(peripheral)
    , m_link(link)
    , m_uuid(uuid)
{
}

void SimulatedGattService::discoverDetails()
{
    // A second call while discovery runs, or after it succeeded, does nothing, so one discovery is
    // under way at a time. An invalid service cannot be revived this way either.
    if (m_state != QLowEnergyService::DiscoveryRequired)
        return;
    setState(QLowEnergyService::DiscoveringServices);
    // The lambda runs later on the peripheral's thread and must not depend on this object still
    // existing. With the members copied to locals, [=] captures their values; naming m_link inside
    // the lambda would capture this instead.
    SimulatedPeripheral *peripheral = m_peripheral;
    const quint64 link = m_link;
    const QBluetoothUuid uuid = m_uuid;
    peripheral->request([=] { peripheral->handleDiscoverDetails(link, uuid); });
}

bool SimulatedGattService::hasCharacteristic(const QBluetoothUuid &characteristic) const
{
    return m_state == QLowEnergyService::ServiceDiscovered
           && m_details.characteristic(characteristic);
}

bool SimulatedGattService::hasDescriptor(const QBluetoothUuid &characteristic,
                                         const QBluetoothUuid &descriptor) const
{
    if (m_state != QLowEnergyService::ServiceDiscovered)
        return false;
    const SimulatedCharacteristic *c = m_details.characteristic(characteristic);
    return c && c->descriptors.contains(descriptor);
}

void SimulatedGattService::writeCharacteristic(const QBluetoothUuid &characteristic,
                                               const QByteArray &value,
                                               QLowEnergyService::WriteMode mode)
{
    // Before discovery, or for an unknown characteristic, the error is emitted within this call
    // and nothing reaches the peripheral or its log. Whether the properties permit a write is
    // decided later, in handleWrite().
    if (!hasCharacteristic(characteristic)) {
        fail(QLowEnergyService::OperationError);
        return;
    }
    SimulatedPeripheral *peripheral = m_peripheral;
    const quint64 link = m_link;
    const QBluetoothUuid uuid = m_uuid;
    peripheral->request(
        [=] { peripheral->handleWrite(link, uuid, characteristic, value, mode); });
}

void SimulatedGattService::writeDescriptor(const QBluetoothUuid &characteristic,
                                           const QBluetoothUuid &descriptor,
                                           const QByteArray &value)
{
    if (!hasDescriptor(characteristic, descriptor)) {
        fail(QLowEnergyService::OperationError);
        return;
    }
    SimulatedPeripheral *peripheral = m_peripheral;
    const quint64 link = m_link;
    const QBluetoothUuid uuid = m_uuid;
    peripheral->request([=] {
        peripheral->handleDescriptorWrite(link, uuid, characteristic, descriptor, value);
    });
}

void SimulatedGattService::readCharacteristic(const QBluetoothUuid &characteristic)
{
    if (!hasCharacteristic(characteristic)) {
        fail(QLowEnergyService::OperationError);
        return;
    }
    SimulatedPeripheral *peripheral = m_peripheral;
    const quint64 link = m_link;
    const QBluetoothUuid uuid = m_uuid;
    peripheral->request([=] { peripheral->handleRead(link, uuid, characteristic); });
}

void SimulatedGattService::handleEvent(const SimulatedEvent &event)
{
    if (m_state == QLowEnergyService::InvalidService)
        return;
    switch (event.type) {
    case SimulatedEvent::DetailsDiscovered:
        // Details are accepted only as the answer to a discovery in progress.
        if (m_state != QLowEnergyService::DiscoveringServices)
            return;
        // Stored before the state changes, so a slot on stateChanged can read or write
        // characteristics at once.
        m_details = event.details;
        setState(QLowEnergyService::ServiceDiscovered);
        return;
    case SimulatedEvent::CharacteristicWritten:
        emit characteristicWritten(event.characteristic, event.value);
        return;
    case SimulatedEvent::DescriptorWritten:
        emit descriptorWritten(event.characteristic, event.descriptor, event.value);
        return;
    case SimulatedEvent::CharacteristicRead:
        emit characteristicRead(event.characteristic, event.value);
        return;
    case SimulatedEvent::CharacteristicChanged:
        if (m_state == QLowEnergyService::ServiceDiscovered)
            emit characteristicChanged(event.characteristic, event.value);
        return;
    case SimulatedEvent::ServiceError:
        // A failed discovery goes back to its starting state, so discoverDetails() can be called
        // again. The state is reset before the error is emitted, so a slot on errorOccurred may
        // already retry.
        if (m_state == QLowEnergyService::DiscoveringServices)
            setState(QLowEnergyService::DiscoveryRequired);
        fail(event.serviceError);
        return;
    // The remaining event types concern the link as a whole and mean nothing to a single service.
    default:
        return;
    }
}

void SimulatedGattService::invalidate()
{
    m_details = SimulatedService();
    setState(QLowEnergyService::InvalidService);
}

void SimulatedGattService::setState(QLowEnergyService::ServiceState state)
{
    // Signals real changes only; a repeated invalidate() therefore emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SimulatedGattService::fail(QLowEnergyService::ServiceError error)
{
    // Stored first, so error() already returns the new value inside a slot. Later successes do not
    // reset it.
    m_error = error;
    emit errorOccurred(error);
}

/*
 * Declares the service side of the simulated backend: an object that answers state queries from
 * its own members and passes GATT operations on to the peripheral. Operations return before their
 * answer exists; results arrive as the signals of BleGattService once the central has called
 * handleEvent().
 */
#pragma once

#include "devices/ble/backend/BleGattService.h"
#include "devices/ble/backend/sim/SimulatedGatt.h"

class SimulatedPeripheral;

// A service object of a simulated central, bound to one link. Its central hands it the
// peripheral's answers; it becomes invalid when the link goes.
class SimulatedGattService : public BleGattService
{
    Q_OBJECT
public:
    SimulatedGattService(SimulatedPeripheral *peripheral, quint64 link, const QBluetoothUuid &uuid,
                         QObject *parent = nullptr);

    QBluetoothUuid serviceUuid() const override { return m_uuid; }
    QLowEnergyService::ServiceState state() const override { return m_state; }
    QLowEnergyService::ServiceError error() const override { return m_error; }
    void discoverDetails() override;
    bool hasCharacteristic(const QBluetoothUuid &characteristic) const override;
    bool hasDescriptor(const QBluetoothUuid &characteristic,
                       const QBluetoothUuid &descriptor) const override;
    void writeCharacteristic(const QBluetoothUuid &characteristic, const QByteArray &value,
                             QLowEnergyService::WriteMode mode) override;
    void writeDescriptor(const QBluetoothUuid &characteristic, const QBluetoothUuid &descriptor,
                         const QByteArray &value) override;
    void readCharacteristic(const QBluetoothUuid &characteristic) override;

    // Called by the central.
    void handleEvent(const SimulatedEvent &event);
    void invalidate();

private:
    void setState(QLowEnergyService::ServiceState state);
    void fail(QLowEnergyService::ServiceError error);

    // Not owned, and used without a null test, so it has to be a valid peripheral whenever an
    // operation is called.
    SimulatedPeripheral *m_peripheral;
    quint64 m_link;
    QBluetoothUuid m_uuid;
    // Goes from DiscoveryRequired through DiscoveringServices to ServiceDiscovered, back to the
    // start when discovery fails, and to InvalidService from any of them.
    QLowEnergyService::ServiceState m_state = QLowEnergyService::DiscoveryRequired;
    QLowEnergyService::ServiceError m_error = QLowEnergyService::NoError;
    // Copy of the service's table taken from the discovery answer; empty before that and after
    // invalidate().
    SimulatedService m_details;
};

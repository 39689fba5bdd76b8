/*
 * Looks up and builds the plain data that describes simulated services and their characteristics.
 */
#include "devices/ble/backend/sim/SimulatedGatt.h"

bool SimulatedCharacteristic::canNotify() const
{
    // Either flag is enough; the masked flags convert to true when at least one is set.
    return properties
           & (QLowEnergyCharacteristic::Notify | QLowEnergyCharacteristic::Indicate);
}

// Returns a pointer into the service's own list, valid only while that list is not changed, or
// null when the UUID is absent. With duplicates the first wins.
const SimulatedCharacteristic *SimulatedService::characteristic(const QBluetoothUuid &uuid) const
{
    for (const SimulatedCharacteristic &c : characteristics) {
        if (c.uuid == uuid)
            return &c;
    }
    return nullptr;
}

SimulatedCharacteristic *SimulatedService::characteristic(const QBluetoothUuid &uuid)
{
    for (SimulatedCharacteristic &c : characteristics) {
        if (c.uuid == uuid)
            return &c;
    }
    return nullptr;
}

SimulatedCharacteristic makeCharacteristic(const QBluetoothUuid &uuid,
                                           QLowEnergyCharacteristic::PropertyTypes properties,
                                           const QByteArray &value)
{
    SimulatedCharacteristic characteristic{uuid, properties, value, {}};
    // Read with Notify gets the 0x2902 descriptor through which notifications are switched; Read
    // alone gets none.
    if (characteristic.canNotify())
        characteristic.descriptors.append(
            QBluetoothUuid(QBluetoothUuid::ClientCharacteristicConfiguration));
    return characteristic;
}

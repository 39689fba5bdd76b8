/*
 * Passes the same world to each scanner and central, so that they all deal with one set of
 * peripherals.
 */
#include "devices/ble/backend/sim/SimulatedBackend.h"

#include "devices/ble/backend/sim/SimulatedCentral.h"
#include "devices/ble/backend/sim/SimulatedScanner.h"

BleScanner *SimulatedBackend::createScanner(QObject *parent)
{
    return new SimulatedScanner(m_world, parent);
}

BleCentral *SimulatedBackend::createCentral(const QBluetoothDeviceInfo &device, QObject *parent)
{
    return new SimulatedCentral(m_world, device, parent);
}

/*
 * Makes the Bluetooth types known to Qt's meta-type system, so that signals can carry them through
 * the event queue. A queued call stores copies of its arguments in an event, and Qt needs the
 * registered type to make and destroy those copies. The classes that use such connections call
 * this from their constructors, before they connect anything.
 */
#include "devices/ble/BleMetaTypes.h"

#include "devices/ble/backend/BleScanner.h"
#include "devices/ble/backend/sim/SimulatedGatt.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QMetaType>

#include <mutex>

void registerBleMetaTypes()
{
    // Threads that arrive during the first call wait until it has finished, so no caller returns
    // before the whole list is registered.
    static std::once_flag once;
    std::call_once(once, [] {
        // A type newly carried by a queued signal belongs in this list.
        qRegisterMetaType<QBluetoothDeviceInfo>("QBluetoothDeviceInfo");
        qRegisterMetaType<QBluetoothDeviceDiscoveryAgent::Error>(
            "QBluetoothDeviceDiscoveryAgent::Error");
        qRegisterMetaType<QLowEnergyService::ServiceError>("QLowEnergyService::ServiceError");
        qRegisterMetaType<QLowEnergyService::ServiceState>("QLowEnergyService::ServiceState");
        qRegisterMetaType<QLowEnergyService::ServiceType>("QLowEnergyService::ServiceType");
        qRegisterMetaType<QLowEnergyService::WriteMode>("QLowEnergyService::WriteMode");
        qRegisterMetaType<QLowEnergyCharacteristic>("QLowEnergyCharacteristic");
        qRegisterMetaType<QLowEnergyDescriptor>("QLowEnergyDescriptor");
        // Without it a queued connection that carries a UUID delivers nothing.
        qRegisterMetaType<QBluetoothUuid>("QBluetoothUuid");
        qRegisterMetaType<QLowEnergyController::Error>("QLowEnergyController::Error");
        qRegisterMetaType<QLowEnergyController::ControllerState>(
            "QLowEnergyController::ControllerState");
        qRegisterMetaType<SimulatedEvent>("SimulatedEvent");
    });
}

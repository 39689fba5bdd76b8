#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QMetaType>

// Qt declares no meta-type for the agent's error; declare it here only.
Q_DECLARE_METATYPE(QBluetoothDeviceDiscoveryAgent::Error)

// Registers every Bluetooth type that crosses a queued connection: the device record, the
// UUID, the agent's, controller's and service's enumerations, characteristics, descriptors and
// the simulation's events. Safe to call any number of times from any thread.
void registerBleMetaTypes();

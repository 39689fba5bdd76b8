/*
 * Makes a new Qt-backed object for each call; the given parent owns it, or the caller without one.
 */
#include "devices/ble/backend/qt/QtBleBackend.h"

#include "devices/ble/backend/qt/QtBleCentral.h"
#include "devices/ble/backend/qt/QtBleScanner.h"

BleScanner *QtBleBackend::createScanner(QObject *parent)
{
    return new QtBleScanner(parent);
}

BleCentral *QtBleBackend::createCentral(const QBluetoothDeviceInfo &device, QObject *parent)
{
    return new QtBleCentral(device, parent);
}

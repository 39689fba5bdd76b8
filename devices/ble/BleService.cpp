/*
 * Wraps one GATT service and offers its reads, writes and notifications by characteristic UUID.
 * Construction starts the discovery of details, and Discovered follows once the service reports
 * that state. Requests check that the characteristic exists before they go out; read results and
 * notifications come back as signals.
 */
#include "devices/ble/BleService.h"

#include "devices/ble/BleMetaTypes.h"
#include "devices/ble/backend/BleGattService.h"

BleService::BleService(BleGattService *service, QObject *parent)
    : QObject(parent)
    , service(service)
{
    registerBleMetaTypes();
    // Ownership passes to the wrapper: deleting it deletes the GATT service as its child.
    service->setParent(this);
    connections << connect(service, &BleGattService::stateChanged, this, &BleService::stateChanged,
                           Qt::QueuedConnection);
    connections << connect(service, &BleGattService::characteristicRead, this,
                           &BleService::characteristicRead, Qt::QueuedConnection);
    // Without a forced queue, a notification raised on this object's thread is passed on at once,
    // while read results wait for the event loop.
    connections << connect(service, &BleGattService::characteristicChanged, this,
                           &BleService::characteristicChanged);
    // Comes last, so that the state changes it causes find their connection in place.
    service->discoverDetails();
}

QBluetoothUuid BleService::serviceUuid() const
{
    return service->serviceUuid();
}

QLowEnergyService::ServiceState BleService::state() const
{
    return service->state();
}

bool BleService::setNotification(QBluetoothUuid uuid, bool on)
{
    const QBluetoothUuid configuration(QBluetoothUuid::ClientCharacteristicConfiguration);
    if (!service->hasCharacteristic(uuid) || !service->hasDescriptor(uuid, configuration))
        return false;
    // The descriptor holds a 16-bit little-endian value: bytes 01 00 mean 1, notifications on, and
    // 00 00 switch them off.
    service->writeDescriptor(uuid, configuration,
                             QByteArray::fromHex(on ? "0100" : "0000"));
    return true;
}

bool BleService::writeCharacteristic(QBluetoothUuid uuid, QByteArray bytes)
{
    if (!service->hasCharacteristic(uuid))
        return false;
    // True means that the write was requested; the device's response is not awaited here.
    service->writeCharacteristic(uuid, bytes, QLowEnergyService::WriteWithResponse);
    return true;
}

void BleService::readCharacteristic(QBluetoothUuid uuid)
{
    if (service->hasCharacteristic(uuid))
        service->readCharacteristic(uuid);
}

void BleService::stateChanged(QLowEnergyService::ServiceState state)
{
    if (state == QLowEnergyService::ServiceDiscovered)
        emit Discovered(this);
}

void BleService::characteristicRead(const QBluetoothUuid &characteristic, const QByteArray &value)
{
    // An empty result is swallowed, so a reader gets no signal for it; notifications are forwarded
    // even when empty.
    if (!value.isEmpty())
        emit signalCharacteristicRead(characteristic, value);
}

void BleService::characteristicChanged(const QBluetoothUuid &characteristic,
                                       const QByteArray &value)
{
    emit NotificationData(characteristic, value);
}

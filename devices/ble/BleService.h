#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothUuid>
#include <QByteArray>
#include <QLowEnergyService>
#include <QObject>

class BleGattService;

// One GATT service of a device's link: switches notifications on and off, writes and reads
// characteristics by UUID, and passes notifications and read results on. Lives on the thread of
// the device that owns its link.
class BleService : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the service and asks for its details.
    explicit BleService(BleGattService *service, QObject *parent = nullptr);

    QBluetoothUuid serviceUuid() const;
    QLowEnergyService::ServiceState state() const;

    // Writes 01 00 (on) or 00 00 (off) to the characteristic's 0x2902 descriptor; false, and
    // nothing written, without such a characteristic or descriptor.
    bool setNotification(QBluetoothUuid uuid, bool on);
    // Writes with response; false without such a characteristic.
    bool writeCharacteristic(QBluetoothUuid uuid, QByteArray bytes);
    // The value arrives later through signalCharacteristicRead (an empty one is dropped).
    void readCharacteristic(QBluetoothUuid uuid);

signals:
    void signalCharacteristicRead(QBluetoothUuid characteristic, QByteArray value);
    void NotificationData(QBluetoothUuid uuid, QByteArray value);
    // The details are known.
    void Discovered(BleService *ble_service);

protected slots:
    void stateChanged(QLowEnergyService::ServiceState state);
    void characteristicRead(const QBluetoothUuid &characteristic, const QByteArray &value);
    void characteristicChanged(const QBluetoothUuid &characteristic, const QByteArray &value);

private:
    BleGattService *service;
    ConnectionHelper connections;
};

#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QMap>
#include <QObject>

class BleCentral;
class BleService;

// The Bluetooth Low Energy link of one headset or belt: connects as a GATT central, discovers
// every service, wraps each in a BleService and emits DiscoveryFinished once all of them know
// their details. Lives on the thread of the device that owns it; every event of the central and
// the services arrives there as an event of its own.
class BleDevice : public QObject
{
    Q_OBJECT
public:
    explicit BleDevice(QObject *parent = nullptr);
    ~BleDevice() override;

    // Ignored while a controller exists that is not unconnected.
    void startConnectToDevice(const QBluetoothDeviceInfo &info);
    void startDisconnectFromDevice();
    // The service of that UUID, or null.
    BleService *getBleService(const QBluetoothUuid &uuid) const;

signals:
    void DiscoveryFinished();

protected slots:
    void deviceConnected();
    void deviceDiscoveryFinished();
    void DiscoveredBleService(BleService *ble_service);

private:
    BleCentral *controller = nullptr;
    QMap<QBluetoothUuid, BleService *> services;
    ConnectionHelper connections;
    // Set once DiscoveryFinished went out for the services of the current connection.
    bool discoveryReported = false;
};

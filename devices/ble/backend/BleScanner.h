#pragma once

#include "devices/ble/BleMetaTypes.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QString>

// Scans for Bluetooth Low Energy peripherals (low-energy method only). Lives on the thread that
// uses it. Every report may arrive synchronously from start() (the Qt agent fails that way
// without an adapter): connect the signals before starting.
class BleScanner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts a scan that ends by itself after timeoutMs with finished() (0: runs until stop()).
    // Ignored while a scan is active.
    virtual void start(int timeoutMs) = 0;
    // Stops an active scan; canceled() follows.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual QString errorString() const = 0;

signals:
    void deviceDiscovered(const QBluetoothDeviceInfo &info);
    void finished();
    // A failed scan ends with this signal alone: no finished() follows.
    void errorOccurred(QBluetoothDeviceDiscoveryAgent::Error error);
    void canceled();
};

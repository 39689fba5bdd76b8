#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QList>
#include <QLowEnergyController>
#include <QObject>
#include <QString>

class BleGattService;

// A GATT central connection to one peripheral, with the states, errors and signals of
// QLowEnergyController. Lives on the thread that uses it; destroying it disconnects.
class BleCentral : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QBluetoothDeviceInfo device() const = 0;
    virtual QLowEnergyController::ControllerState state() const = 0;
    virtual void setRemoteAddressType(QLowEnergyController::RemoteAddressType type) = 0;

    // Ignored unless unconnected.
    virtual void connectToDevice() = 0;
    virtual void disconnectFromDevice() = 0;
    // Ignored unless connected.
    virtual void discoverServices() = 0;
    // The services found by the last service discovery.
    virtual QList<QBluetoothUuid> services() const = 0;
    // A new service object for a discovered service (the caller owns it), or null.
    virtual BleGattService *createServiceObject(const QBluetoothUuid &service,
                                                QObject *parent = nullptr) = 0;

    virtual QLowEnergyController::Error error() const = 0;
    virtual QString errorString() const = 0;

signals:
    void connected();
    void disconnected();
    void stateChanged(QLowEnergyController::ControllerState state);
    void errorOccurred(QLowEnergyController::Error error);
    void serviceDiscovered(const QBluetoothUuid &service);
    void discoveryFinished();
};

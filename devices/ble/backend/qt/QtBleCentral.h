/*
 * Declares a thin layer whose only data are the device info and the controller. Each override maps
 * to the controller, apart from device(), which answers from the stored info.
 */
#pragma once

#include "devices/ble/backend/BleCentral.h"

// Central over QLowEnergyController, made on the central's thread.
class QtBleCentral : public BleCentral
{
    Q_OBJECT
public:
    explicit QtBleCentral(const QBluetoothDeviceInfo &device, QObject *parent = nullptr);

    QBluetoothDeviceInfo device() const override;
    QLowEnergyController::ControllerState state() const override;
    void setRemoteAddressType(QLowEnergyController::RemoteAddressType type) override;
    void connectToDevice() override;
    void disconnectFromDevice() override;
    void discoverServices() override;
    QList<QBluetoothUuid> services() const override;
    BleGattService *createServiceObject(const QBluetoothUuid &service,
                                        QObject *parent = nullptr) override;
    QLowEnergyController::Error error() const override;
    QString errorString() const override;

private:
    QBluetoothDeviceInfo m_device;
    // A child of this object, set once in the constructor and used by the methods without a null
    // check.
    QLowEnergyController *m_controller;
};

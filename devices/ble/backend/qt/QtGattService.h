/*
 * Declares the adapter that lets callers name characteristics and descriptors by UUID while Qt's
 * own objects stay inside it.
 */
#pragma once

#include "devices/ble/backend/BleGattService.h"

#include <QLowEnergyCharacteristic>

// Service over QLowEnergyService; takes ownership of the Qt service object.
class QtGattService : public BleGattService
{
    Q_OBJECT
public:
    explicit QtGattService(QLowEnergyService *service, QObject *parent = nullptr);

    QBluetoothUuid serviceUuid() const override;
    QLowEnergyService::ServiceState state() const override;
    QLowEnergyService::ServiceError error() const override;
    void discoverDetails() override;
    bool hasCharacteristic(const QBluetoothUuid &characteristic) const override;
    bool hasDescriptor(const QBluetoothUuid &characteristic,
                       const QBluetoothUuid &descriptor) const override;
    void writeCharacteristic(const QBluetoothUuid &characteristic, const QByteArray &value,
                             QLowEnergyService::WriteMode mode) override;
    void writeDescriptor(const QBluetoothUuid &characteristic, const QBluetoothUuid &descriptor,
                         const QByteArray &value) override;
    void readCharacteristic(const QBluetoothUuid &characteristic) override;

private:
    // Receives Qt's signal, which carries the descriptor alone, and adds the characteristic's UUID
    // before passing it on.
    void onDescriptorWritten(const QLowEnergyDescriptor &descriptor, const QByteArray &value);

    // Must not be null: the constructor already uses it. It becomes a child of this object and is
    // deleted with it.
    QLowEnergyService *m_service;
};

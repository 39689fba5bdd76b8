#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QLowEnergyService>
#include <QObject>

// One GATT service of a connected peripheral, addressed by characteristic UUID (a
// QLowEnergyCharacteristic cannot be made outside Qt's stack). Characteristics and descriptors
// are known once the details are discovered (state ServiceDiscovered). Lives on the thread
// of the central that created it.
class BleGattService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QBluetoothUuid serviceUuid() const = 0;
    virtual QLowEnergyService::ServiceState state() const = 0;
    virtual QLowEnergyService::ServiceError error() const = 0;

    virtual void discoverDetails() = 0;
    virtual bool hasCharacteristic(const QBluetoothUuid &characteristic) const = 0;
    virtual bool hasDescriptor(const QBluetoothUuid &characteristic,
                               const QBluetoothUuid &descriptor) const = 0;

    virtual void writeCharacteristic(const QBluetoothUuid &characteristic, const QByteArray &value,
                                     QLowEnergyService::WriteMode mode) = 0;
    virtual void writeDescriptor(const QBluetoothUuid &characteristic,
                                 const QBluetoothUuid &descriptor, const QByteArray &value) = 0;
    virtual void readCharacteristic(const QBluetoothUuid &characteristic) = 0;

signals:
    void stateChanged(QLowEnergyService::ServiceState state);
    // A notification or indication.
    void characteristicChanged(const QBluetoothUuid &characteristic, const QByteArray &value);
    void characteristicRead(const QBluetoothUuid &characteristic, const QByteArray &value);
    void characteristicWritten(const QBluetoothUuid &characteristic, const QByteArray &value);
    void descriptorWritten(const QBluetoothUuid &characteristic, const QBluetoothUuid &descriptor,
                           const QByteArray &value);
    void errorOccurred(QLowEnergyService::ServiceError error);
};

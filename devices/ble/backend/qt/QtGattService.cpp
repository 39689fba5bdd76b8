/*
 * Translates between the UUID-based interface and Qt's service, which works with characteristic
 * and descriptor objects. Outgoing calls look the object up by UUID each time, and incoming
 * signals are reduced to the UUID and the value. Until the details are discovered the lookups find
 * nothing, so the has... methods answer false.
 */
#include "devices/ble/backend/qt/QtGattService.h"

#include <QLowEnergyDescriptor>

QtGattService::QtGattService(QLowEnergyService *service, QObject *parent)
    : BleGattService(parent)
    , m_service(service)
{
    // Makes the wrapper the owner, so deleting it deletes the Qt service too. Both must be on the
    // same thread for this.
    m_service->setParent(this);
    connect(m_service, &QLowEnergyService::stateChanged, this, &BleGattService::stateChanged);
    connect(m_service, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                emit characteristicChanged(c.uuid(), value);
            });
    connect(m_service, &QLowEnergyService::characteristicRead, this,
            [this](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                emit characteristicRead(c.uuid(), value);
            });
    connect(m_service, &QLowEnergyService::characteristicWritten, this,
            [this](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                emit characteristicWritten(c.uuid(), value);
            });
    connect(m_service, &QLowEnergyService::descriptorWritten, this,
            &QtGattService::onDescriptorWritten);
    connect(m_service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
            this, &BleGattService::errorOccurred);
}

QBluetoothUuid QtGattService::serviceUuid() const
{
    return m_service->serviceUuid();
}

QLowEnergyService::ServiceState QtGattService::state() const
{
    return m_service->state();
}

QLowEnergyService::ServiceError QtGattService::error() const
{
    return m_service->error();
}

void QtGattService::discoverDetails()
{
    m_service->discoverDetails();
}

bool QtGattService::hasCharacteristic(const QBluetoothUuid &characteristic) const
{
    return m_service->characteristic(characteristic).isValid();
}

bool QtGattService::hasDescriptor(const QBluetoothUuid &characteristic,
                                  const QBluetoothUuid &descriptor) const
{
    // A missing characteristic yields an invalid descriptor, so the one check covers both a
    // missing characteristic and a missing descriptor.
    return m_service->characteristic(characteristic).descriptor(descriptor).isValid();
}

void QtGattService::writeCharacteristic(const QBluetoothUuid &characteristic,
                                        const QByteArray &value, QLowEnergyService::WriteMode mode)
{
    // An unknown UUID gives an invalid characteristic. Qt refuses that with OperationError, which
    // reaches the caller through errorOccurred and not as a return value.
    m_service->writeCharacteristic(m_service->characteristic(characteristic), value, mode);
}

void QtGattService::writeDescriptor(const QBluetoothUuid &characteristic,
                                    const QBluetoothUuid &descriptor, const QByteArray &value)
{
    m_service->writeDescriptor(m_service->characteristic(characteristic).descriptor(descriptor),
                               value);
}

void QtGattService::readCharacteristic(const QBluetoothUuid &characteristic)
{
    m_service->readCharacteristic(m_service->characteristic(characteristic));
}

// Qt's descriptor does not name its characteristic: find the one that holds it.
void QtGattService::onDescriptorWritten(const QLowEnergyDescriptor &descriptor,
                                        const QByteArray &value)
{
    const QList<QLowEnergyCharacteristic> characteristics = m_service->characteristics();
    for (const QLowEnergyCharacteristic &characteristic : characteristics) {
        // Compares whole descriptors, not UUIDs, because several characteristics may each have a
        // descriptor with the same UUID. If A and B both have a 0x2902 and B's was written, A's
        // list does not contain it and the signal names B.
        if (characteristic.descriptors().contains(descriptor)) {
            emit descriptorWritten(characteristic.uuid(), descriptor.uuid(), value);
            return;
        }
    }
    // No characteristic holds the descriptor: the write is still reported, with a null
    // characteristic UUID.
    emit descriptorWritten(QBluetoothUuid(), descriptor.uuid(), value);
}

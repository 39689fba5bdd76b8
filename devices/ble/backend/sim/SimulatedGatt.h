#pragma once

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyService>
#include <QMetaType>
#include <QString>

// The GATT table of a simulated peripheral and the messages of its simulated radio.

struct SimulatedCharacteristic
{
    QBluetoothUuid uuid;
    QLowEnergyCharacteristic::PropertyTypes properties;
    QByteArray value; // what a read returns unless the peripheral answers otherwise
    QList<QBluetoothUuid> descriptors;

    bool canNotify() const;
};

struct SimulatedService
{
    QBluetoothUuid uuid;
    QList<SimulatedCharacteristic> characteristics;

    const SimulatedCharacteristic *characteristic(const QBluetoothUuid &uuid) const;
    SimulatedCharacteristic *characteristic(const QBluetoothUuid &uuid);
};

// A characteristic; one that notifies or indicates gets its Client Characteristic
// Configuration descriptor (0x2902), as a real peripheral has it.
SimulatedCharacteristic makeCharacteristic(const QBluetoothUuid &uuid,
                                           QLowEnergyCharacteristic::PropertyTypes properties,
                                           const QByteArray &value = QByteArray());

// What a peripheral sends back to the central of one link. Internal to the simulation.
struct SimulatedEvent
{
    enum Type {
        Connected,
        ConnectFailed,
        Disconnected,
        ServicesDiscovered,
        ServiceDiscoveryFailed,
        DetailsDiscovered,
        CharacteristicWritten,
        DescriptorWritten,
        CharacteristicRead,
        CharacteristicChanged,
        ServiceError,
    };

    Type type = Connected;
    QBluetoothUuid service;
    QBluetoothUuid characteristic;
    QBluetoothUuid descriptor;
    QByteArray value;
    QList<QBluetoothUuid> services;    // ServicesDiscovered
    SimulatedService details;          // DetailsDiscovered
    QLowEnergyService::ServiceError serviceError = QLowEnergyService::NoError; // ServiceError
};

Q_DECLARE_METATYPE(SimulatedEvent)

// One entry of the world's log: what reached a peripheral over the air, and scans.
struct SimulatedLogEntry
{
    enum Kind {
        ScanStart,
        ScanStop,        // stopped by the central (not a scan that timed out)
        ConnectRequest,  // every connection attempt, answered or not
        Connect,         // the link is up
        Disconnect,
        ServiceDiscovery,
        DetailsDiscovery,
        Write,
        DescriptorWrite,
        Read,
    };

    SimulatedLogEntry() = default;
    explicit SimulatedLogEntry(Kind kind)
        : kind(kind)
    {
    }

    Kind kind = ScanStart;
    QString peripheral; // name; empty for scan entries
    QBluetoothAddress address;
    quint64 link = 0;   // one per connection attempt; 0 for scan entries
    QBluetoothUuid service;
    QBluetoothUuid characteristic;
    QBluetoothUuid descriptor;
    QByteArray value;   // bytes written, or the value a read returned
    QLowEnergyService::WriteMode writeMode = QLowEnergyService::WriteWithResponse;
};

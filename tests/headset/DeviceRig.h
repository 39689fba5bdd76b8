#pragma once

#include "devices/KorvantisDevice.h"
#include "devices/ble/BleDiscovery.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "toolkit/console/GlobalConsole.h"

#include <QSignalSpy>
#include <QVector>

// A simulated world for one test, with what the device tests need of it. Declare devices after
// the rig, so they go before the world does.
class DeviceRig
{
public:
    static constexpr int WaitMs = 15000;
    using Block = QVector<QVector<float>>;

    DeviceRig() : world(new SimulatedWorld) { BleBackend::useSimulation(world); }
    ~DeviceRig()
    {
        BleBackend::reset();
        delete world;
    }
    DeviceRig(const DeviceRig &) = delete;
    DeviceRig &operator=(const DeviceRig &) = delete;

    template <typename Peripheral>
    Peripheral *add(Peripheral *peripheral)
    {
        return world->add(peripheral);
    }

    static QBluetoothAddress address(int number)
    {
        return QBluetoothAddress(quint64(0x00A0C0000000) + quint64(number));
    }

    // Scans as the program does and returns the record of the named device (invalid when the
    // scan did not report it).
    QBluetoothDeviceInfo find(const QString &name) const
    {
        BleDiscovery discovery(300);
        QSignalSpy added(&discovery, &BleDiscovery::addDevice);
        QSignalSpy finished(&discovery, &BleDiscovery::finished);
        discovery.startDiscovery();
        if (!finished.wait(WaitMs))
            return {};
        for (const QList<QVariant> &arguments : qAsConst(added)) {
            const auto info = arguments.at(0).value<QBluetoothDeviceInfo>();
            if (info.name() == name)
                return info;
        }
        return {};
    }

    // Connects the device and waits until it has bound its services.
    static bool open(KorvantisDevice &device)
    {
        QSignalSpy ready(&device, &KorvantisDevice::bleReady);
        device.open();
        return ready.wait(WaitMs);
    }

    // The blocks a spy on dataReady holds, joined channel by channel.
    static Block joined(const QSignalSpy &dataSpy)
    {
        Block channels;
        for (const QList<QVariant> &arguments : dataSpy) {
            const auto block = arguments.at(0).value<Block>();
            channels.resize(qMax(channels.size(), block.size()));
            for (int c = 0; c < block.size(); ++c)
                channels[c] += block.at(c);
        }
        return channels;
    }

    // What reached the peripheral of that name, in order: "descriptor 0100" for a write of the
    // 0x2902 descriptor, "write 0102" for a characteristic write.
    QStringList writes(const QString &peripheral) const
    {
        QStringList entries;
        for (const SimulatedLogEntry &entry : world->log()) {
            if (entry.peripheral != peripheral)
                continue;
            if (entry.kind == SimulatedLogEntry::DescriptorWrite)
                entries << QStringLiteral("descriptor ") + QString::fromLatin1(entry.value.toHex());
            else if (entry.kind == SimulatedLogEntry::Write)
                entries << QStringLiteral("write ") + QString::fromLatin1(entry.value.toHex());
        }
        return entries;
    }

    static bool consoleHas(const QString &text) { return GlobalConsole::currentText().contains(text); }

    SimulatedWorld *world;
};

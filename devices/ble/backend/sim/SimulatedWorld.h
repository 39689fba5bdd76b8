#pragma once

#include "devices/ble/backend/sim/SimulatedGatt.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QList>
#include <QObject>

#include <mutex>

class SimulatedPeripheral;

// The simulated radio neighbourhood: the peripherals in range, the log of everything that
// reached them, and the faults of the local adapter.
//
// The world and its peripherals live on the thread that made the world (the program's world
// lives on the application's thread); centrals and scanners on any thread reach them through
// queued calls. The world must outlive every scanner, central and service object made from it.
class SimulatedWorld : public QObject
{
    Q_OBJECT
public:
    // How long a connection attempt that gets no answer waits before it fails, as the
    // Bluetooth stack does.
    static constexpr int DefaultConnectTimeoutMs = 20000;

    explicit SimulatedWorld(QObject *parent = nullptr);
    ~SimulatedWorld() override;

    // Takes ownership; on the world's thread. Returns the peripheral.
    template <typename Peripheral>
    Peripheral *add(Peripheral *peripheral)
    {
        addPeripheral(peripheral);
        return peripheral;
    }
    void addPeripheral(SimulatedPeripheral *peripheral);

    // Any thread. Off the world's thread a peripheral may only be used through its request().
    QList<SimulatedPeripheral *> peripherals() const;
    SimulatedPeripheral *findPeripheral(const QBluetoothAddress &address) const;
    SimulatedPeripheral *findPeripheral(const QString &name) const;

    // A scan fault of the local adapter: every scan fails at once with this error (NoError:
    // scans work). Any thread.
    void setScanError(QBluetoothDeviceDiscoveryAgent::Error error);
    QBluetoothDeviceDiscoveryAgent::Error scanError() const;
    void setConnectTimeoutMs(int ms);
    int connectTimeoutMs() const;

    // The log, oldest entry first. Any thread.
    void appendLog(const SimulatedLogEntry &entry);
    QList<SimulatedLogEntry> log() const;
    QList<SimulatedLogEntry> log(SimulatedLogEntry::Kind kind) const;
    void clearLog();

private:
    mutable std::mutex m_mutex;
    QList<SimulatedPeripheral *> m_peripherals;
    QList<SimulatedLogEntry> m_log;
    QBluetoothDeviceDiscoveryAgent::Error m_scanError = QBluetoothDeviceDiscoveryAgent::NoError;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
};

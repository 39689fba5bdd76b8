/*
 * Keeps the state that scanners and centrals share: peripherals, log, scan error and connection
 * time-out, all behind one mutex. Each method locks for a single access and hands out copies, so
 * callers walk a list without holding the lock. The pointers in a copied list still refer to
 * objects the world owns as their QObject parent. The mutex is not recursive, so code run under it
 * must not call back into the world.
 */
#include "devices/ble/backend/sim/SimulatedWorld.h"

#include "devices/ble/BleMetaTypes.h"
#include "devices/ble/backend/sim/SimulatedPeripheral.h"


SimulatedWorld::SimulatedWorld(QObject *parent)
    : QObject(parent)
{
    registerBleMetaTypes();
}

SimulatedWorld::~SimulatedWorld()
{
    // The peripherals are children; forget them before QObject deletes them.
    std::lock_guard<std::mutex> locker(m_mutex);
    // QObject deletes the children only after this class's own members, the mutex included, are
    // gone.
    m_peripherals.clear();
}

void SimulatedWorld::addPeripheral(SimulatedPeripheral *peripheral)
{
    // Ownership is settled before the peripheral becomes visible to other threads, and setParent()
    // runs outside the lock because it can send child events.
    peripheral->setParent(this);
    std::lock_guard<std::mutex> locker(m_mutex);
    m_peripherals.append(peripheral);
}

QList<SimulatedPeripheral *> SimulatedWorld::peripherals() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_peripherals;
}

// The peripheral added first wins when several share an address; null when none has it.
SimulatedPeripheral *SimulatedWorld::findPeripheral(const QBluetoothAddress &address) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (SimulatedPeripheral *peripheral : m_peripherals) {
        if (peripheral->address() == address)
            return peripheral;
    }
    return nullptr;
}

// Names need not be unique either: the first added is returned.
SimulatedPeripheral *SimulatedWorld::findPeripheral(const QString &name) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (SimulatedPeripheral *peripheral : m_peripherals) {
        if (peripheral->name() == name)
            return peripheral;
    }
    return nullptr;
}

void SimulatedWorld::setScanError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_scanError = error;
}

QBluetoothDeviceDiscoveryAgent::Error SimulatedWorld::scanError() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_scanError;
}

void SimulatedWorld::setConnectTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_connectTimeoutMs = ms;
}

int SimulatedWorld::connectTimeoutMs() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_connectTimeoutMs;
}

void SimulatedWorld::appendLog(const SimulatedLogEntry &entry)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_log.append(entry);
}

QList<SimulatedLogEntry> SimulatedWorld::log() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_log;
}

QList<SimulatedLogEntry> SimulatedWorld::log(SimulatedLogEntry::Kind kind) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    QList<SimulatedLogEntry> entries;
    for (const SimulatedLogEntry &entry : m_log) {
        if (entry.kind == kind)
            entries.append(entry);
    }
    return entries;
}

void SimulatedWorld::clearLog()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_log.clear();
}

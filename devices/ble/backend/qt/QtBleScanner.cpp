/*
 * Drives one Qt discovery agent that is made on the first start() and kept for later scans; its
 * signals are passed on as the scanner's own.
 */
#include "devices/ble/backend/qt/QtBleScanner.h"

QtBleScanner::QtBleScanner(QObject *parent)
    : BleScanner(parent)
{
}

void QtBleScanner::start(int timeoutMs)
{
    // The connections are made only along with the agent; repeating them on each start() would
    // deliver every report several times.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &BleScanner::deviceDiscovered);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BleScanner::finished);
        connect(m_agent,
                QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(
                    &QBluetoothDeviceDiscoveryAgent::error),
                this, &BleScanner::errorOccurred);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &BleScanner::canceled);
    }
    if (m_agent->isActive())
        return;
    // Qt applies a new time-out only when a search starts, so it is set first.
    m_agent->setLowEnergyDiscoveryTimeout(timeoutMs);
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleScanner::stop()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
}

bool QtBleScanner::isActive() const
{
    return m_agent && m_agent->isActive();
}

QString QtBleScanner::errorString() const
{
    return m_agent ? m_agent->errorString() : QString();
}

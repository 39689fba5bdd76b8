/*
 * Plays a scan with single-shot timers alone: start() asks the world once for its scan error and
 * its peripherals, then sets one timer per advertising report and one for the time-out. Signals
 * therefore leave from the event loop, not from inside start() or stop(). Report and time-out
 * timers are not cancelled; they carry the number of their scan and do nothing once it is over.
 */
#include "devices/ble/backend/sim/SimulatedScanner.h"

#include "devices/ble/backend/sim/SimulatedPeripheral.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"

#include <QMetaEnum>
#include <QTimer>

SimulatedScanner::SimulatedScanner(SimulatedWorld *world, QObject *parent)
    : BleScanner(parent)
    , m_world(world)
{
}

void SimulatedScanner::start(int timeoutMs)
{
    if (m_active)
        return;
    m_world->appendLog(SimulatedLogEntry(SimulatedLogEntry::ScanStart));
    const int scan = ++m_scan;

    const QBluetoothDeviceDiscoveryAgent::Error error = m_world->scanError();
    if (error != QBluetoothDeviceDiscoveryAgent::NoError) {
        m_errorString = QStringLiteral("Simulated scan error: %1")
                            .arg(QMetaEnum::fromType<QBluetoothDeviceDiscoveryAgent::Error>()
                                     .valueToKey(error));
        // m_active is still false here, so the caller may start again at once.
        QTimer::singleShot(0, this, [this, error] { emit errorOccurred(error); });
        return;
    }

    m_active = true;
    m_errorString.clear();
    const QList<SimulatedPeripheral *> peripherals = m_world->peripherals();
    for (SimulatedPeripheral *peripheral : peripherals) {
        const SimulatedPeripheral::Advertising advertising = peripheral->advertising();
        if (!advertising.enabled)
            continue;
        const QBluetoothDeviceInfo info = peripheral->deviceInfo();
        for (int report = 0; report < advertising.reports; ++report) {
            // With delayMs 20 and intervalMs 100, reports 0, 1 and 2 come after 20, 120 and 220
            // ms.
            const int delay = qMax(0, advertising.delayMs + report * advertising.intervalMs);
            QTimer::singleShot(delay, this, [this, scan, info] {
                // After stop() and a new start(), m_active is true again; only the number tells an
                // old timer apart.
                if (m_active && scan == m_scan)
                    emit deviceDiscovered(info);
            });
        }
    }
    // With a time-out of zero or less the scan runs until stop().
    if (timeoutMs > 0) {
        QTimer::singleShot(timeoutMs, this, [this, scan] {
            if (!m_active || scan != m_scan)
                return;
            m_active = false;
            emit finished();
        });
    }
}

void SimulatedScanner::stop()
{
    if (!m_active)
        return;
    m_active = false;
    ++m_scan;
    m_world->appendLog(SimulatedLogEntry(SimulatedLogEntry::ScanStop));
    QTimer::singleShot(0, this, [this] { emit canceled(); });
}

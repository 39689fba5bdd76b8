#pragma once

#include "devices/ble/backend/BleScanner.h"

class SimulatedWorld;

// Scans the simulated world: reports every advertising peripheral as its Advertising settings
// say, ends after the time-out, and fails at once when the world has a scan error.
class SimulatedScanner : public BleScanner
{
    Q_OBJECT
public:
    explicit SimulatedScanner(SimulatedWorld *world, QObject *parent = nullptr);

    void start(int timeoutMs) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    QString errorString() const override { return m_errorString; }

private:
    SimulatedWorld *m_world;
    bool m_active = false;
    int m_scan = 0; // reports and time-outs of an earlier scan are recognised by it
    QString m_errorString;
};

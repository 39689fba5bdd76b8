/*
 * Ties a backend to one world, which it also gives out through world().
 */
#pragma once

#include "devices/ble/backend/BleBackend.h"

// Makes scanners and centrals of one simulated world.
class SimulatedBackend : public BleBackend
{
public:
    explicit SimulatedBackend(SimulatedWorld *world)
        : m_world(world)
    {
    }

    QString name() const override { return QStringLiteral("simulation"); }
    BleScanner *createScanner(QObject *parent = nullptr) override;
    BleCentral *createCentral(const QBluetoothDeviceInfo &device, QObject *parent = nullptr) override;
    SimulatedWorld *world() const override { return m_world; }

private:
    // Not owned: the backend does not delete it, so its lifetime is settled elsewhere.
    SimulatedWorld *m_world;
};

#pragma once

#include "devices/ble/backend/BleCentral.h"
#include "devices/ble/backend/sim/SimulatedGatt.h"

#include <QPointer>
#include <QTimer>

class SimulatedGattService;
class SimulatedPeripheral;
class SimulatedWorld;

// A central of the simulated world. It behaves as QLowEnergyController does: requests outside
// their state are ignored, an unanswered connection attempt fails after the world's connect
// time-out, and the service objects it made become invalid when the link goes.
class SimulatedCentral : public BleCentral
{
    Q_OBJECT
public:
    SimulatedCentral(SimulatedWorld *world, const QBluetoothDeviceInfo &device,
                     QObject *parent = nullptr);
    ~SimulatedCentral() override;

    QBluetoothDeviceInfo device() const override { return m_device; }
    QLowEnergyController::ControllerState state() const override { return m_state; }
    void setRemoteAddressType(QLowEnergyController::RemoteAddressType) override {}
    void connectToDevice() override;
    void disconnectFromDevice() override;
    void discoverServices() override;
    QList<QBluetoothUuid> services() const override { return m_services; }
    BleGattService *createServiceObject(const QBluetoothUuid &service,
                                        QObject *parent = nullptr) override;
    QLowEnergyController::Error error() const override { return m_error; }
    QString errorString() const override { return m_errorString; }

private:
    void onLinkEvent(quint64 link);
    void handleEvent(const SimulatedEvent &event);
    void setState(QLowEnergyController::ControllerState state);
    void fail(QLowEnergyController::Error error, const QString &text);
    // Tells the peripheral (when there is a link) and invalidates the service objects.
    void closeLink();

    SimulatedWorld *m_world;
    QBluetoothDeviceInfo m_device;
    SimulatedPeripheral *m_peripheral = nullptr;
    quint64 m_link = 0; // the current connection; 0 when none
    QLowEnergyController::ControllerState m_state = QLowEnergyController::UnconnectedState;
    QLowEnergyController::Error m_error = QLowEnergyController::NoError;
    QString m_errorString;
    QList<QBluetoothUuid> m_services;
    QList<QPointer<SimulatedGattService>> m_serviceObjects;
    QTimer m_connectTimer;
};

/*
 * Forwards the calls of a BleCentral to one QLowEnergyController and passes the controller's
 * signals on unchanged. The controller is made in the constructor as a child of the central and
 * goes with it. State, errors and found services are read from the controller at each call, so no
 * copy here can go stale.
 */
#include "devices/ble/backend/qt/QtBleCentral.h"

#include "devices/ble/backend/qt/QtGattService.h"

QtBleCentral::QtBleCentral(const QBluetoothDeviceInfo &device, QObject *parent)
    : BleCentral(parent)
    , m_device(device)
    , m_controller(QLowEnergyController::createCentral(device, this))
{
    connect(m_controller, &QLowEnergyController::connected, this, &BleCentral::connected);
    connect(m_controller, &QLowEnergyController::disconnected, this, &BleCentral::disconnected);
    connect(m_controller, &QLowEnergyController::stateChanged, this, &BleCentral::stateChanged);
    // In QLowEnergyController, error names both a getter and a signal; the overload picks the
    // signal.
    connect(m_controller, QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error),
            this, &BleCentral::errorOccurred);
    connect(m_controller, &QLowEnergyController::serviceDiscovered, this,
            &BleCentral::serviceDiscovered);
    connect(m_controller, &QLowEnergyController::discoveryFinished, this,
            &BleCentral::discoveryFinished);
}

QBluetoothDeviceInfo QtBleCentral::device() const
{
    // The info given at construction, not one updated by the connection.
    return m_device;
}

QLowEnergyController::ControllerState QtBleCentral::state() const
{
    return m_controller->state();
}

void QtBleCentral::setRemoteAddressType(QLowEnergyController::RemoteAddressType type)
{
    m_controller->setRemoteAddressType(type);
}

void QtBleCentral::connectToDevice()
{
    m_controller->connectToDevice();
}

void QtBleCentral::disconnectFromDevice()
{
    m_controller->disconnectFromDevice();
}

void QtBleCentral::discoverServices()
{
    m_controller->discoverServices();
}

QList<QBluetoothUuid> QtBleCentral::services() const
{
    return m_controller->services();
}

BleGattService *QtBleCentral::createServiceObject(const QBluetoothUuid &service, QObject *parent)
{
    // Qt gives null for a service it has not discovered. Otherwise the object comes without a
    // parent, and the wrapper takes it over, so the caller has only the wrapper to delete.
    QLowEnergyService *qtService = m_controller->createServiceObject(service);
    return qtService ? new QtGattService(qtService, parent) : nullptr;
}

QLowEnergyController::Error QtBleCentral::error() const
{
    return m_controller->error();
}

QString QtBleCentral::errorString() const
{
    return m_controller->errorString();
}

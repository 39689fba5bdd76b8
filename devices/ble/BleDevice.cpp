/*
 * Takes a Bluetooth Low Energy link from a connection request to a set of ready services.
 * startConnectToDevice makes a fresh controller; its connected notice starts service discovery,
 * and the end of that fills the services map with wrappers that fetch their own details. Every
 * wrapper that reports back makes DiscoveredBleService check the whole map. The controller's
 * notices are queued, so these steps run from the event loop, one after another.
 */
#include "devices/ble/BleDevice.h"

#include "devices/ble/BleMetaTypes.h"
#include "devices/ble/BleService.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/BleCentral.h"
#include "devices/ble/backend/BleGattService.h"

BleDevice::BleDevice(QObject *parent)
    : QObject(parent)
{
    registerBleMetaTypes();
}

BleDevice::~BleDevice()
{
    connections.clear();
    delete controller; // disconnects from the device
    controller = nullptr;
    qDeleteAll(services);
    services.clear();
}

void BleDevice::startConnectToDevice(const QBluetoothDeviceInfo &info)
{
    if (controller && controller->state() != QLowEnergyController::UnconnectedState)
        return;
    if (controller) {
        // The old controller lives on until its deferred deletion, so its signals are cut here and
        // cannot be taken for those of the new one.
        controller->disconnect(this);
        controller->deleteLater();
    }
    controller = BleBackend::current()->createCentral(info, this);
    connections << connect(controller, &BleCentral::connected, this, &BleDevice::deviceConnected,
                           Qt::QueuedConnection);
    connections << connect(controller, &BleCentral::discoveryFinished, this,
                           &BleDevice::deviceDiscoveryFinished, Qt::QueuedConnection);
    controller->connectToDevice();
}

void BleDevice::startDisconnectFromDevice()
{
    if (controller && controller->state() != QLowEnergyController::UnconnectedState)
        controller->disconnectFromDevice();
}

BleService *BleDevice::getBleService(const QBluetoothUuid &uuid) const
{
    return services.value(uuid, nullptr);
}

void BleDevice::deviceConnected()
{
    if (controller)
        controller->discoverServices();
}

void BleDevice::deviceDiscoveryFinished()
{
    if (!controller)
        return;
    discoveryReported = false;
    const QList<QBluetoothUuid> uuids = controller->services();
    for (const QBluetoothUuid &uuid : uuids) {
        BleGattService *gattService = controller->createServiceObject(uuid);
        if (!gattService)
            continue;
        auto *service = new BleService(gattService);
        // The wrapper has already asked for its details, but it handles state changes through a
        // queued connection, so Discovered cannot be emitted before this connect.
        connections << connect(service, &BleService::Discovered, this,
                               &BleDevice::DiscoveredBleService);
        // After a reconnect the same UUID comes up again; insert alone would overwrite the pointer
        // and leak the earlier wrapper.
        delete services.value(uuid, nullptr);
        services.insert(uuid, service);
    }
}

// The states are read when the queued notices arrive, so every service may already be known
// at the first notice; DiscoveryFinished still goes out once.
void BleDevice::DiscoveredBleService(BleService *)
{
    if (discoveryReported)
        return;
    // With three services and one still discovering, this returns; the notice of the last one
    // finds all three ready and goes on.
    for (const BleService *service : qAsConst(services)) {
        if (service->state() != QLowEnergyService::ServiceDiscovered)
            return;
    }
    discoveryReported = true;
    emit DiscoveryFinished();
}

// The Bluetooth half of KorvantisDevice: the headset's link, its services, and acquisition
// driven through them. Virtual devices have no link and no services, so here they take the
// no-service paths: nothing happens and operations with a result report false.
#include "devices/KorvantisDevice.h"

#include "devices/ble/BleDevice.h"
#include "devices/ble/BleService.h"

namespace {

const QBluetoothUuid BatteryServiceUuid(QBluetoothUuid::BatteryService);
const QBluetoothUuid BatteryLevelUuid(QBluetoothUuid::BatteryLevel);

constexpr char StartCommand = 0x01;
constexpr char StopCommand = 0x00;

} // namespace

// The link is a child, so that moving the device to another thread before open() takes the link
// along; the destructor still deletes it first.
void KorvantisDevice::bindLink()
{
    bleDevice = new BleDevice(this);
    connections << connect(bleDevice, &BleDevice::DiscoveryFinished, this,
                           &KorvantisDevice::discoveryFinished, Qt::QueuedConnection);
}

void KorvantisDevice::releaseLink()
{
    delete bleDevice;
    bleDevice = nullptr;
}

void KorvantisDevice::open()
{
    if (bleDevice)
        bleDevice->startConnectToDevice(deviceInfo);
}

void KorvantisDevice::close()
{
    // A closed link's services are gone: until the next open has found them again, startAdc
    // reports false instead of sending the start to the old link, where no data would come of it.
    dataService = nullptr;
    batteryService = nullptr;
    if (bleDevice)
        bleDevice->startDisconnectFromDevice();
}

void KorvantisDevice::discoveryFinished()
{
    if (!bleDevice)
        return;
    dataService = bleDevice->getBleService(BLUETOOTH_UUID_EEG);
    if (dataService)
        connections << connect(
            dataService, &BleService::NotificationData, this,
            [this](const QBluetoothUuid &, const QByteArray &value) { onDataNotification(value); },
            Qt::QueuedConnection);
    batteryService = bleDevice->getBleService(BatteryServiceUuid);
    if (batteryService)
        connections << connect(batteryService, &BleService::signalCharacteristicRead, this,
                               &KorvantisDevice::slotCharacteristicRead, Qt::QueuedConnection);
    startReadBattery();
    emit bleReady(this);
}

void KorvantisDevice::startReadBattery()
{
    if (batteryService)
        batteryService->readCharacteristic(BatteryLevelUuid);
}

void KorvantisDevice::onDataNotification(const QByteArray &value)
{
    if (!grabber || grabber->channelCount() != activeChannelCount)
        grabber.emplace(activeChannelCount);
    const QVector<QVector<float>> block = grabber->addData(value);
    if (!block.isEmpty())
        emit dataReady(block);
    noteNotification();
}

// Notifications are switched on before the command, so no packet of the new mode is missed.
bool KorvantisDevice::startAdc(int rate)
{
    startReadBattery();
    if (!dataService)
        return false;
    dataService->setNotification(BLUETOOTH_UUID_EEGDATA, true);
    const int rateCode = applyAdcRate(rate);
    grabber.reset(); // a new stream: no packet of the old one may join its groups
    QByteArray command;
    command.append(StartCommand).append(char(rateCode));
    dataService->writeCharacteristic(BLUETOOTH_UUID_EEGCONTROL, command);
    startWatchdog();
    return true;
}

// The stop command goes out before the notifications are switched off.
bool KorvantisDevice::stopAdc()
{
    bool stopped = false;
    if (dataService) {
        dataService->writeCharacteristic(BLUETOOTH_UUID_EEGCONTROL, QByteArray(1, StopCommand));
        dataService->setNotification(BLUETOOTH_UUID_EEGDATA, false);
        stopped = true;
    }
    stopWatchdogLater();
    return stopped;
}

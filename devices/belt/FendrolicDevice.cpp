/*
 * Drives the belt over Bluetooth: binds its services, sends signed commands and turns packets into
 * microvolt blocks. A start asked for before the services are bound is remembered in startPending
 * and repeated by discoveryFinished. Packets enter at onPacket, wait in heldPackets until the
 * calibration read is answered or times out, and leave through emitDecoded as dataReady.
 * applyCalibration writes the gains and offsets that decodePacket reads, so the answer has to be
 * applied before the held packets are released.
 */
#include "devices/belt/FendrolicDevice.h"

#include "devices/belt/FendrolicKey.h"
#include "devices/ble/BleDevice.h"
#include "devices/ble/BleService.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDebug>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <utility>

namespace Protocol = FendrolicProtocol;

namespace {

// A raw sample less its offset stays within 2^24: a 24-bit value, moved by at most three 16-bit
// deltas, less an offset of at most 4 x 32768.
constexpr double LargestRawMagnitude = 16777216.0;

} // namespace

FendrolicDevice::FendrolicDevice(const QBluetoothDeviceInfo &info)
{
    deviceInfo = info;
    deviceName = info.name();
    maxChannelCount = Protocol::ChannelCount;
    channelCount = Protocol::ChannelCount;
    watchRate = false;
    bindLink();
}

FendrolicDevice::~FendrolicDevice()
{
    stopImpedanceTimer();
}

// Without a bound control service the command is dropped silently. The key is fetched for each
// command, so a newly set key counts from the next one.
void FendrolicDevice::sendCommand(const QByteArray &command)
{
    if (controlService)
        controlService->writeCharacteristic(Protocol::commandCharacteristic(),
                                            Protocol::signCommand(command, FendrolicKey::get()));
}

void FendrolicDevice::startCalibrationRead()
{
    if (controlService)
        controlService->readCharacteristic(Protocol::calibrationCharacteristic());
}

void FendrolicDevice::stopImpedanceTimer()
{
    if (impedanceTimer)
        impedanceTimer->stop();
}

// The request is recorded before the services are checked, so it outlives a return of false and
// discoveryFinished can carry it out later.
bool FendrolicDevice::startAdc(int rate)
{
    stopImpedanceTimer();
    startPending = true;
    startReadBattery();

    // An unsupported rate is replaced first: 300 becomes 125, and sampleRate then holds 125, the
    // rate the belt is told to run at.
    rate = Protocol::supportedRate(rate);
    qDebug() << "FL Start ADC" << rate;
    sampleRate = rate;
    if (!controlService || !dataService)
        return false; // started once discoveryFinished binds the services

    // Notifications are asked for before the start command, so that the first packets have a
    // subscriber.
    dataService->setNotification(Protocol::dataCharacteristic(), true);
    activeChannelCount = Protocol::ChannelCount;
    sendCommand(Protocol::startCommand(Protocol::rateCode(rate)));
    // calibrationAnswered is not cleared here: on a restart, packets are decoded at once with the
    // gains in hand until a new answer replaces them.
    startCalibrationRead();
    // A belt that goes silent (its link lost) is reported as a headset is.
    startWatchdog();
    return true;
}

void FendrolicDevice::close()
{
    controlService = nullptr; // gone with the link, as the base's services are
    KorvantisDevice::close();
}

bool FendrolicDevice::stopAdc()
{
    stopImpedanceTimer();
    // Cleared before the service check, so a stop also cancels a start that still waits for
    // discovery.
    startPending = false;
    stopWatchdogLater();
    if (!controlService)
        return false;
    sendCommand(Protocol::stopCommand());
    if (!dataService)
        return false;
    dataService->setNotification(Protocol::dataCharacteristic(), false);
    return true;
}

// Impedance mode and data mode exclude each other: switching on stops a running or waiting start,
// and switching off goes through startAdc with the stored rate.
void FendrolicDevice::measureImpedance(bool on)
{
    if (!on) {
        stopImpedanceTimer();
        startAdc(sampleRate);
        return;
    }
    // startPending stays true for as long as data runs, not just while a start waits. stopAdc has
    // to come before the timer is started below, because it stops that timer.
    if (startPending)
        stopAdc();
    // The timer is made on first use and reused afterwards, so its timeout is connected only once.
    // As a child of the device it is deleted with it.
    if (!impedanceTimer) {
        impedanceTimer = new QTimer(this);
        impedanceTimer->setInterval(ImpedanceIntervalMs);
        connect(impedanceTimer, &QTimer::timeout, this, [this] {
            // The service may vanish between two ticks; the guarded pointer is then null and the
            // tick does nothing.
            if (dataService)
                dataService->readCharacteristic(Protocol::impedanceCharacteristic());
        });
    }
    sendCommand(Protocol::impedanceCommand());
    impedanceTimer->start();
}

void FendrolicDevice::discoveryFinished()
{
    if (!bleDevice)
        return;
    controlService = bleDevice->getBleService(Protocol::controlService());
    dataService = bleDevice->getBleService(Protocol::dataService());
    if (controlService && dataService) {
        // Queued, so packets are handled from the event loop and not inside the service's own
        // emit.
        connections << connect(
            dataService, &BleService::NotificationData, this,
            [this](const QBluetoothUuid &, const QByteArray &value) { onPacket(value); },
            Qt::QueuedConnection);
        // Both services are listened to: calibration answers come from the control service and
        // impedances from the data service. slotCharacteristicRead tells them apart by
        // characteristic.
        for (BleService *service : {dataService.data(), controlService.data()})
            connections << connect(service, &BleService::signalCharacteristicRead, this,
                                   &FendrolicDevice::slotCharacteristicRead, Qt::QueuedConnection);
        if (startPending) {
            startCalibrationRead();
            // sampleRate was already brought to a supported rate by the start that could not run,
            // so it passes through unchanged.
            startAdc(sampleRate);
        }
    }

    batteryService = bleDevice->getBleService(QBluetoothUuid(QBluetoothUuid::BatteryService));
    if (batteryService)
        connections << connect(batteryService, &BleService::signalCharacteristicRead, this,
                               &FendrolicDevice::slotCharacteristicRead, Qt::QueuedConnection);
    startReadBattery();
    emit bleReady(this);
}

void FendrolicDevice::slotCharacteristicRead(const QBluetoothUuid &characteristic,
                                             const QByteArray &value)
{
    if (characteristic == Protocol::calibrationCharacteristic()) {
        // The order matters: held packets must see the new gains. A record that is too short or
        // refused ends the wait as well, and the packets are then decoded with the previous gains.
        applyCalibration(value);
        releaseHeldPackets();
    } else if (characteristic == Protocol::impedanceCharacteristic()) {
        applyImpedances(value);
    } else {
        KorvantisDevice::slotCharacteristicRead(characteristic, value);
    }
}

void FendrolicDevice::onPacket(const QByteArray &value)
{
    noteNotification();
    if (!calibrationAnswered) {
        heldPackets << value;
        // A read that never answers must not hold the data back for good.
        if (heldPackets.size() == 1) {
            // Only the packet that makes the list one long starts the wait, so a burst does not
            // start several. With `this` as context the callback is dropped if the device is
            // destroyed first.
            QTimer::singleShot(CalibrationWaitMs, this, [this] {
                if (calibrationAnswered)
                    return;
                GlobalConsole::writeLine(QStringLiteral("FL calibration of %1 not read within %2 ms: "
                                                        "its data is decoded without it")
                                             .arg(deviceName)
                                             .arg(CalibrationWaitMs));
                releaseHeldPackets();
            });
        }
        return;
    }
    emitDecoded(value);
}

void FendrolicDevice::releaseHeldPackets()
{
    // The flag is set and the list emptied before anything is emitted, so a packet arriving
    // through a slot of dataReady is neither held nor added to the list being walked. A second
    // call finds an empty list and emits nothing.
    calibrationAnswered = true;
    const QList<QByteArray> held = std::exchange(heldPackets, {});
    for (const QByteArray &value : held)
        emitDecoded(value);
}

void FendrolicDevice::emitDecoded(const QByteArray &value)
{
    const QVector<QVector<float>> block = decodePacket(value);
    if (!block.isEmpty())
        emit dataReady(block);
}

// Each sample is (raw - offset) x unit x gain, less the reference channel's value at the same
// moment. With offset 0 and gain 1, raw 1000 gives about 24.21 microvolts; a reference of raw 200
// gives 4.84, leaving 19.37.
QVector<QVector<float>> FendrolicDevice::decodePacket(const QByteArray &value) const
{
    Protocol::RawBlock raw;
    if (!Protocol::decodeRaw(value, &raw))
        return {};

    QVector<QVector<float>> block(Protocol::ChannelCount,
                                  QVector<float>(Protocol::SamplesPerPacket));
    for (int channel = 0; channel < Protocol::ChannelCount; ++channel) {
        for (int sample = 0; sample < Protocol::SamplesPerPacket; ++sample)
            block[channel][sample] = float((raw[channel][sample] - offsets.at(channel))
                                           * Protocol::MicrovoltsPerUnit * gains.at(channel));
    }
    // Subtracted only after scaling, because the reference channel has a gain of its own. The loop
    // stops before that channel, so its row keeps its unreferenced values and is not changed while
    // being read.
    const QVector<float> &reference = block.at(Protocol::ReferenceChannel);
    for (int channel = 0; channel < Protocol::ReferenceChannel; ++channel) {
        for (int sample = 0; sample < Protocol::SamplesPerPacket; ++sample)
            block[channel][sample] -= reference.at(sample);
    }
    return block;
}

// A channel whose gain cannot be computed (zero divisor, reference not a finite number) or is
// unusable keeps its previous gain and offset: a NaN or infinite gain would spoil every later
// sample, a gain of 0 would silence the channel for good, and one that takes a raw sample beyond
// the largest a device may deliver would give infinite spectra.
void FendrolicDevice::applyCalibration(const QByteArray &value)
{
    Protocol::CalibrationRecord record;
    if (!Protocol::parseCalibration(value, &record))
        return;
    const double reference = record.reference;
    if (!std::isfinite(reference)) {
        GlobalConsole::writeLine(QStringLiteral("FL calibration of %1 ignored: its reference is "
                                                "not a finite number")
                                     .arg(deviceName));
        return;
    }
    calibrationReference = reference;
    QStringList kept;
    for (int channel = 0; channel < Protocol::ChannelCount; ++channel) {
        // For example, code 100 gives offset 400; a full scale of 1000400 leaves a divisor of
        // 1000000, and a reference of about 0.01788 is one million calibration units, so the gain
        // is about 1.
        const double offset = 4.0 * record.offsetCodes.at(channel);
        const double divisor = record.fullScale.at(channel) - offset;
        const double gain = (reference / Protocol::CalibrationUnit) / divisor;
        const double largestSample = LargestRawMagnitude * Protocol::MicrovoltsPerUnit * std::fabs(gain);
        // The comparison is negated so that a NaN, which fails every comparison, is refused too; a
        // plain "greater than" would let it through. At gain 1 the largest sample is about 406137
        // microvolts.
        if (divisor == 0.0 || gain == 0.0 || !(largestSample <= LargestSampleMicrovolts)) {
            kept << QString::number(channel);
            continue;
        }
        // Offset and gain change together, so a refused channel never pairs a new offset with an
        // old gain.
        offsets[channel] = offset;
        gains[channel] = gain;
    }
    if (!kept.isEmpty())
        GlobalConsole::writeLine(QStringLiteral("FL calibration of %1: channels %2 keep their "
                                                "previous gain (zero divisor, or a gain of 0 or "
                                                "beyond any sensor's)")
                                     .arg(deviceName, kept.join(QLatin1Char(','))));
}

void FendrolicDevice::applyImpedances(const QByteArray &value)
{
    // A record of the wrong length gives an empty list and no signal. Values of -1 are passed on
    // to the receivers.
    const QList<double> impedances = Protocol::parseImpedances(value);
    if (!impedances.isEmpty())
        emit impedanceFetched(impedances);
}

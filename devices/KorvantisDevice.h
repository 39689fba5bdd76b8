#pragma once

#include "devices/KorvantisDataGrabber.h"
#include "toolkit/helpers/ConnectionHelper.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class BleDevice;
class BleService;
class QTimer;

// Base class of every device kind and, at the same time, the EEG headset itself. The engine
// drives a device only through the virtual operations below and takes its data from dataReady
// (channel-wise blocks in microvolts) and its condition from the other signals. A device does
// all its work on the thread it lives in.
//
// The Bluetooth half (connecting, binding the services, commands and notifications) lives in
// KorvantisDeviceLink.cpp; virtual devices have no link, so there those operations do nothing
// and the ones with a result report false.
class KorvantisDevice : public QObject
{
    Q_OBJECT
public:
    // Milliseconds on the steady clock (SteadyClock), which a change of the wall clock does not
    // move: it paces the virtual devices and times the watchdog. Tests replace it to drive both
    // by hand.
    using Clock = std::function<qint64()>;

    static QBluetoothUuid BLUETOOTH_UUID_EEG;
    static const QBluetoothUuid BLUETOOTH_UUID_EEGDATA;
    static const QBluetoothUuid BLUETOOTH_UUID_EEGCONTROL;

    static const QStringList KV_ChanNames1;
    static const QStringList KV_ChanNames2;
    static const QStringList KV_ChanNames4;
    static const QStringList KV_ChanNames6;
    static const QStringList KV_ChanNames8;

    static constexpr int WatchdogIntervalMs = 1000;
    // The largest sample, in µV, a device may deliver: far beyond anything a sensor gives, and
    // small enough that the spectra of it, computed in single precision, stay finite. A source
    // whose scale reaches beyond it (a damaged file header or calibration) is refused, so that
    // infinite or NaN samples never reach the filters, spectra and files.
    static constexpr double LargestSampleMicrovolts = 1e12;
    static constexpr qint64 SilenceLimitMs = 3000;

    // A headset found by discovery: the channel counts come from its advertised name.
    explicit KorvantisDevice(const QBluetoothDeviceInfo &info);
    // A device without a radio of its own (EDF player, generator; the belt binds its link itself).
    KorvantisDevice();
    ~KorvantisDevice() override;

    static QBluetoothUuid getUuidEeg();
    static void setUuidEeg(const QBluetoothUuid &uuid);

    int getChannelCount() const { return channelCount; }
    bool getIsVirtualFlag() const { return isVirtual; }
    int getCurrentBatteryLevel() const { return batteryLevel; }
    QString name() const { return deviceName; }
    QBluetoothDeviceInfo bluetoothDeviceInfo() const { return deviceInfo; }

    // Starts a read of the Battery Level characteristic when the battery service is bound; the
    // level arrives later in slotCharacteristicRead.
    void startReadBattery();

    void setClock(Clock clock);
    qint64 currentTimeMs() const;

    // Connection step kept by the engine: 1 connection not yet asked, 2 asked, 0 connected.
    int connectStep = 1;

    virtual bool canMeasureImpedance();
    virtual void measureImpedance(bool on);
    virtual void open();
    virtual void close();
    virtual bool startAdc(int rate);
    virtual bool stopAdc();

public slots:
    virtual void discoveryFinished();
    // A characteristic value read through a service; only the Battery Level (0x2A19) counts
    // here: its first byte is the level in percent.
    virtual void slotCharacteristicRead(const QBluetoothUuid &characteristic, const QByteArray &value);

signals:
    void bleReady(KorvantisDevice *device);
    void dataReady(QVector<QVector<float>> channelWise);
    void impedanceFetched(QList<double> impedances);
    void disconnected();
    void wrongDataRate();
    void batteryLevelUpdated(int value);

protected:
    struct ChannelCounts {
        int maxChannels;
        int channels;
    };
    // Hardware and device channel counts read from the advertised name.
    static ChannelCounts channelCountsForName(const QString &name);

    // Picks the headset mode for a requested rate: 125, 250, 500 or 1000 Hz give 8, 4, 2 or 1
    // channels, anything else runs at 125 Hz. Sets sampleRate and activeChannelCount (never
    // more than the device has) and returns the rate code sent to the headset (rate / 125).
    int applyAdcRate(int rate);

    // Every notification of the data service counts for the watchdog.
    void noteNotification();
    // Resets the data-flow bookkeeping and (re)starts the watchdog; the first call makes it.
    void startWatchdog();
    // Stops the watchdog from the event loop, so a running tick is never cut short.
    void stopWatchdogLater();

    int maxChannelCount = 8;
    int channelCount = 8;
    int activeChannelCount = 8;
    QBluetoothDeviceInfo deviceInfo;
    BleDevice *bleDevice = nullptr;
    bool isVirtual = false;
    // Owned by the link, which replaces them when it discovers the services again.
    QPointer<BleService> dataService;
    QPointer<BleService> batteryService;
    int sampleRate = 125;
    int batteryLevel = -1;
    QString deviceName;
    ConnectionHelper connections;
    QTimer *watchdogTimer = nullptr;
    qint64 lastDataTime = 0;
    qint64 packetCount = 0;
    int badRateCount = 0;
    int badRateLimit = 5;
    int watchTicks = 0;
    int watchTickLimit = 100;
    // The rate check counts the headset's packets (four notifications carry three rows); a
    // device whose packets differ watches the silence only.
    bool watchRate = true;

    // The Bluetooth link: made by the constructors of Bluetooth devices, released by the
    // destructor (KorvantisDeviceLink.cpp).
    void bindLink();
    void releaseLink();

protected slots:
    // One watchdog tick: silence, then (with watchRate) the data rate against the running mode.
    void checkDataFlow();

private:
    // A notification of the headset's data service: decoded, and counted for the watchdog.
    void onDataNotification(const QByteArray &value);

    // The headset's decoder, made for the running mode; each headset has its own, so packets
    // of two headsets never meet in one queue.
    std::optional<KorvantisDataGrabber> grabber;

    Clock clock;
};

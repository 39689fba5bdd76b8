/*
 * Keeps the state of a headset and watches its data stream: channel counts come from the
 * advertised name, the running mode from the requested rate. Notifications raise a packet counter
 * and refresh a time stamp; a timer tick each second compares both with what the mode should
 * deliver and reports silence or a wrong rate through signals. The same tick paces the battery
 * reads, whose answers come back through slotCharacteristicRead. The tick counter for the battery
 * and the set of devices already reported silent are shared by all device objects, so they outlive
 * a single one.
 */
#include "devices/KorvantisDevice.h"

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/SteadyClock.h"

#include <QDebug>
#include <QSet>
#include <QTimer>

#include <algorithm>

QBluetoothUuid KorvantisDevice::BLUETOOTH_UUID_EEG(QStringLiteral("{f0001298-0451-4000-b000-000000000000}"));
const QBluetoothUuid KorvantisDevice::BLUETOOTH_UUID_EEGDATA(QStringLiteral("{f0001299-0451-4000-b000-000000000000}"));
const QBluetoothUuid KorvantisDevice::BLUETOOTH_UUID_EEGCONTROL(QStringLiteral("{f000129a-0451-4000-b000-000000000000}"));

const QStringList KorvantisDevice::KV_ChanNames1{QStringLiteral("O1")};
const QStringList KorvantisDevice::KV_ChanNames2{QStringLiteral("O1"), QStringLiteral("O2")};
const QStringList KorvantisDevice::KV_ChanNames4{QStringLiteral("O1"), QStringLiteral("Fp1"),
                                                 QStringLiteral("Fp2"), QStringLiteral("O2")};
const QStringList KorvantisDevice::KV_ChanNames6{QStringLiteral("O1"),  QStringLiteral("T3"),
                                                 QStringLiteral("Fp1"), QStringLiteral("Fp2"),
                                                 QStringLiteral("T4"),  QStringLiteral("O2")};
const QStringList KorvantisDevice::KV_ChanNames8{QStringLiteral("O1"), QStringLiteral("P3"),
                                                 QStringLiteral("C3"), QStringLiteral("F3"),
                                                 QStringLiteral("F4"), QStringLiteral("C4"),
                                                 QStringLiteral("P4"), QStringLiteral("O2")};

namespace {
// Watchdog ticks of every device together; the battery is read again every 60 of them.
int batteryTicks = 0;
constexpr int BatteryTickPeriod = 60;

// Devices whose silence was explained: one that never sends is restarted again and again, and
// says why at the first, not at each (every device is a new object at each restart).
QSet<QString> silenceTold;

// Rows of samples per second against the rows expected: inside these bounds the rate is good.
constexpr double RatioIgnoredAtOrBelow = 0.3;
// Both ends count as good: a tick is bad below 0.59 or above 1.3.
constexpr double RatioGoodFrom = 0.59;
constexpr double RatioGoodUpTo = 1.3;

bool startsWithAny(const QString &name, const QStringList &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &prefix) {
        return name.startsWith(prefix, Qt::CaseInsensitive);
    });
}
} // namespace

KorvantisDevice::KorvantisDevice(const QBluetoothDeviceInfo &info)
    : deviceInfo(info), deviceName(info.name())
{
    const ChannelCounts counts = channelCountsForName(deviceName);
    maxChannelCount = counts.maxChannels;
    channelCount = counts.channels;
    bindLink();
}

KorvantisDevice::KorvantisDevice() : isVirtual(true) {}

// The link is deleted here, while this object's members still exist; waiting for QObject to delete
// its children would come after they are gone.
KorvantisDevice::~KorvantisDevice()
{
    connections.clear();
    if (watchdogTimer)
        watchdogTimer->stop();
    releaseLink();
}

QBluetoothUuid KorvantisDevice::getUuidEeg() { return BLUETOOTH_UUID_EEG; }

void KorvantisDevice::setUuidEeg(const QBluetoothUuid &uuid) { BLUETOOTH_UUID_EEG = uuid; }

void KorvantisDevice::setClock(Clock newClock) { clock = std::move(newClock); }

// An empty clock function falls back to the steady clock, so setClock with an empty one restores
// the default.
qint64 KorvantisDevice::currentTimeMs() const
{
    return clock ? clock() : SteadyClock::nowMs();
}

// The first match wins. The two contains tests look anywhere in the name and respect case; the
// prefix tests ignore case, so "kr4" at the start gives 4 channels of 8. A name that matches
// nothing counts as a full 8-channel headset.
KorvantisDevice::ChannelCounts KorvantisDevice::channelCountsForName(const QString &name)
{
    if (name.contains(QLatin1String("Gran"), Qt::CaseSensitive))
        return {8, 1};
    if (name.contains(QLatin1String("KR8G (2C"), Qt::CaseSensitive))
        return {2, 2};
    if (startsWithAny(name, {QStringLiteral("Korvantis-4"), QStringLiteral("Korvantis4"),
                             QStringLiteral("KR4"), QStringLiteral("KG4")}))
        return {8, 4};
    if (startsWithAny(name, {QStringLiteral("Korvantis-6"), QStringLiteral("Korvantis6"),
                             QStringLiteral("KR6"), QStringLiteral("KG6"), QStringLiteral("Tavlix"),
                             QStringLiteral("Umbrasil-6"), QStringLiteral("Umbrasil6"),
                             QStringLiteral("Umbrasil")}))
        return {8, 6};
    return {8, 8};
}

int KorvantisDevice::applyAdcRate(int rate)
{
    switch (rate) {
    case 125:
    case 250:
    case 500:
    case 1000:
        break;
    default:
        rate = 125;
    }
    // At 500 Hz the mode offers 1000 / 500 = 2 channels and the returned code is 4. At 125 Hz it
    // offers 8, which a 6-channel device cuts to 6.
    activeChannelCount = std::min(1000 / rate, channelCount);
    sampleRate = rate;
    return rate / 125;
}

bool KorvantisDevice::canMeasureImpedance() { return false; }

void KorvantisDevice::measureImpedance(bool) {}

void KorvantisDevice::noteNotification()
{
    lastDataTime = currentTimeMs();
    ++packetCount;
}

void KorvantisDevice::startWatchdog()
{
    // Counting silence from now gives the device the full limit to send its first packet, even
    // when the last stream ended long ago.
    lastDataTime = currentTimeMs();
    packetCount = 0;
    if (!watchdogTimer) {
        watchdogTimer = new QTimer(this);
        watchdogTimer->setInterval(WatchdogIntervalMs);
        connect(watchdogTimer, &QTimer::timeout, this, &KorvantisDevice::checkDataFlow,
                Qt::QueuedConnection);
    }
    watchdogTimer->start();
}

void KorvantisDevice::stopWatchdogLater()
{
    if (watchdogTimer)
        QMetaObject::invokeMethod(watchdogTimer, &QTimer::stop, Qt::QueuedConnection);
}

void KorvantisDevice::checkDataFlow()
{
    // The limit itself still passes: with the last packet at 0 ms, a tick at 3000 ms finds nothing
    // wrong and one at 4000 ms reports the silence.
    const qint64 silentMs = currentTimeMs() - lastDataTime;
    if (silentMs > SilenceLimitMs) {
        if (silenceTold.contains(deviceName)) {
            qDebug() << "KORVANTIS DISCONNECTED";
        } else {
            silenceTold.insert(deviceName);
            GlobalConsole::writeLine(QStringLiteral("KORVANTIS DISCONNECTED: no data from %1 for %2 s (said once while "
                                                    "it stays silent)")
                                         .arg(deviceName)
                                         .arg(silentMs / 1000));
        }
        // Stopping and the signal are queued, so they run after this tick has returned, and the
        // acquisition is stopped before receivers of disconnected hear of it. The timer is stopped
        // at once, below.
        QMetaObject::invokeMethod(
            this,
            [this] {
                stopAdc();
                emit disconnected();
            },
            Qt::QueuedConnection);
        if (watchdogTimer)
            watchdogTimer->stop();
        return;
    }

    // Data in this tick ends the silence, so the next one is written to the console in full again.
    if (packetCount > 0)
        silenceTold.remove(deviceName);

    // Four notifications carry three rows of samples.
    const qint64 rows = 3 * packetCount / 4;
    // At 125 Hz, 166 packets in a tick give 3 * 166 / 4 = 124 rows and a ratio of 124 / 1 / 125 =
    // 0.992.
    const double ratio = double(rows) / (WatchdogIntervalMs / 1000.0) / sampleRate;

    ++watchTicks;
    if (watchRate && watchTicks == watchTickLimit)
        GlobalConsole::writeLine(QStringLiteral("From now on bad frame rate is not watched"));
    // With a limit of 100, ticks 1 to 99 are judged. A ratio of 0.3 or less leaves badRateCount as
    // it is.
    if (watchRate && watchTicks < watchTickLimit && ratio > RatioIgnoredAtOrBelow) {
        if (ratio < RatioGoodFrom || ratio > RatioGoodUpTo) {
            GlobalConsole::writeLine(QStringLiteral("KINDA WRONG DATA RATE ")
                                     + QString::number(ratio, 'g', 6));
            ++badRateCount;
        } else {
            badRateCount = std::max(0, badRateCount - 1);
        }
        // Bad ticks add one and good ones take one away, never below 0. Four bad, one good and two
        // bad ticks count 4, 3, 4, 5, and the signal goes out on reaching 5.
        if (badRateCount == badRateLimit) {
            emit wrongDataRate();
            GlobalConsole::writeLine(QStringLiteral("WRONG DATA RATE!!!"));
        }
    }
    // The count covers one tick only, so it is cleared after the checks above have used it.
    packetCount = 0;

    // With two watchdogs running, the 60th tick comes after about 30 s, and only the device whose
    // tick it is reads its battery.
    if (++batteryTicks >= BatteryTickPeriod) {
        batteryTicks = 0;
        GlobalConsole::writeLine(QStringLiteral("Reading battery"));
        startReadBattery();
    }
}

void KorvantisDevice::slotCharacteristicRead(const QBluetoothUuid &characteristic,
                                             const QByteArray &value)
{
    if (characteristic != QBluetoothUuid(QBluetoothUuid::BatteryLevel) || value.isEmpty())
        return;
    // Read as unsigned, so a byte above 127 does not turn into a negative level.
    const int level = quint8(value.at(0));
    GlobalConsole::writeLine(QStringLiteral("BATTERY ") + QString::number(level) + QLatin1Char(' ')
                             + deviceName);
    // Stored before the signal, so a directly connected slot that asks for the current level gets
    // the new one.
    batteryLevel = level;
    emit batteryLevelUpdated(level);
}

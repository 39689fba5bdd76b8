// Device search, start, stop and reconnection.
#include "core/engine/CortexCore.h"

#include "core/engine/DeviceFinder.h"
#include "devices/KorvantisDevice.h"
#include "devices/belt/FendrolicDevice.h"
#include "devices/ble/BleDiscoveryController.h"
#include "devices/virtual/EDFVirtualDevice.h"
#include "devices/virtual/GeneratorVirtualDevice.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/SteadyClock.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int SearchTimeoutMs = 15000;
constexpr int StartSliceMs = 100;
// Searches for a lost device begin at most this often: a search that fails at once (no
// Bluetooth adapter, no system service) would otherwise be repeated without pause.
constexpr qint64 ReconnectSearchIntervalMs = 2000;

// The program closes: no event runs any more, so the device would never answer.
bool startGivenUpAtClose(const QString &deviceName)
{
    GlobalConsole::writeLine(QStringLiteral("Start of %1 given up: the program closes").arg(deviceName));
    return false;
}

// How the file stands: its path, and its size and time of change when it exists.
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    QString stamp = path;
    if (info.exists())
        stamp += QStringLiteral("|%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    return stamp;
}

QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QString::number(i));
    return names;
}
} // namespace

// --- Search -------------------------------------------------------------------------------------

bool CortexCore::startDeviceSearch()
{
    return onEngineThread([&] {
        GlobalConsole::writeLine(QStringLiteral("START DEVICE SEARCH"));
        m_lastSearchStartMs = SteadyClock::nowMs();
        stopDevice();
        m_searching.store(true);
        emit deviceSearchStarted();

        // The objects of the last search go; the one just stopped is not current any more.
        ++m_searchNumber;
        for (KorvantisDevice *device : m_foundDevices.clear())
            device->deleteLater();
        offerVirtualDevices();

        if (m_discovery) {
            m_discovery->stop();
        } else {
            m_discovery = new BleDiscoveryController();
            m_discoveryConnections
                << connect(m_discovery, &BleDiscoveryController::discoveryFinished, m_discovery,
                           [this] { onDiscoveryFinished(); }, Qt::DirectConnection)
                << connect(m_discovery, &BleDiscoveryController::addDevice, m_discovery,
                           [this](const QBluetoothDeviceInfo &info) { onBluetoothDeviceFound(info); },
                           Qt::DirectConnection)
                << connect(m_discovery, &BleDiscoveryController::deviceConnected, this,
                           &CortexCore::onDeviceConnected, Qt::QueuedConnection)
                << connect(m_discovery, &BleDiscoveryController::deviceConnectFailed, this,
                           &CortexCore::onDeviceConnectFailed, Qt::QueuedConnection);
        }
        m_discovery->start(SearchTimeoutMs);
        return true;
    });
}

void CortexCore::offerVirtualDevices()
{
    VirtualDevicesSettings *settings = m_virtualSettings;
    if (!settings || !settings->getIsEnabled())
        return;
    const QStringList generatorNames =
        TextHelper::splitAndTrim(settings->getGeneratorChannelNames(), QStringLiteral(","));
    if (!generatorNames.isEmpty()) {
        auto *generator = new GeneratorVirtualDevice();
        generator->connectStep = 0;
        m_generator = generator;
        const DeviceInfo record = DeviceFinder::generatorRecord(generatorNames);
        m_foundDevices.add(DeviceFinder::GeneratorName, generator, &record);
        setVirtualDeviceSettings(settings);
        emit deviceFound(record);
        restartIfLost(record);
    }
    const QString edfPath = settings->getEDFPath();
    // Taken before the file is looked at, so that a change made meanwhile is seen as one.
    const QString stamp = fileStamp(edfPath);
    m_refusedPlayerFile.clear();
    if (!edfPath.isEmpty() && !QFileInfo::exists(edfPath)) {
        GlobalConsole::writeLine(QStringLiteral("EDF player not offered: there is no file at ") + edfPath);
        m_refusedPlayerFile = stamp;
    }
    if (QFileInfo::exists(edfPath)) {
        auto *player = new EDFVirtualDevice();
        player->setPath(edfPath);
        if (player->getChannelNames().isEmpty()) {
            GlobalConsole::writeLine(QStringLiteral("EDF player not offered: %1 cannot be played (%2)")
                                         .arg(edfPath, player->errorText().isEmpty()
                                                           ? QStringLiteral("it has no channels")
                                                           : player->errorText()));
            m_refusedPlayerFile = stamp;
            delete player;
            return;
        }
        player->connectStep = 0;
        const DeviceInfo record = DeviceFinder::edfPlayerRecord(player->getChannelNames());
        m_foundDevices.add(DeviceFinder::EdfPlayerName, player, &record);
        emit deviceFound(record);
        // A player whose file could not be read comes back once the search finds it playable.
        restartIfLost(record);
    }
}

void CortexCore::stopDeviceSearch()
{
    onEngineThread([&] {
        // A search for a lost device that waits for its turn is called off too.
        ++m_searchStops;
        m_searching.store(false);
        if (m_discovery)
            m_discovery->stop();
        // The search's thread carried the connection of a device being started, and went with
        // it: the start asks for the connection again, on a discovery that does not scan, instead
        // of waiting for ever for the one that went.
        if (m_currentDevice && m_currentDevice->connectStep == 2)
            m_currentDevice->connectStep = 1;
        emit deviceSearchFinished();
    });
}

bool CortexCore::startDeviceBySerialNumber(const QString &serial, QList<MontageChannel> montage)
{
    Q_UNUSED(serial)
    Q_UNUSED(montage)
    qDebug() << "not impl";
    return false;
}

// Discovery thread. The device object is made on the engine's thread, which drives it and
// its Bluetooth link from then on; a report of an earlier search is dropped there.
void CortexCore::onBluetoothDeviceFound(const QBluetoothDeviceInfo &bluetoothInfo)
{
    // Handed over as a queued call's arguments, which Qt copies and frees itself, rather than as a
    // functor's captures: the thread-sanitizer suppressions name Qt's copying of arguments, while
    // captures written here and read on the engine's thread would show as a race of the program.
    QMetaObject::invokeMethod(this, "takeBluetoothDevice", Qt::QueuedConnection,
                              Q_ARG(QBluetoothDeviceInfo, bluetoothInfo), Q_ARG(quint64, m_searchNumber.load()));
}

void CortexCore::takeBluetoothDevice(const QBluetoothDeviceInfo &bluetoothInfo, quint64 search)
{
    if (search == m_searchNumber.load())
        addBluetoothDevice(bluetoothInfo);
}

void CortexCore::addBluetoothDevice(const QBluetoothDeviceInfo &bluetoothInfo)
{
    KorvantisDevice *device = DeviceFinder::isBeltName(bluetoothInfo.name())
                                  ? new FendrolicDevice(bluetoothInfo)
                                  : new KorvantisDevice(bluetoothInfo);
    const DeviceInfo record = DeviceFinder::bluetoothRecord(device->name(), device->getChannelCount());
    if (KorvantisDevice *replaced = m_foundDevices.add(device->name(), device, &record)) {
        if (replaced != m_currentDevice)
            replaced->deleteLater();
    }
    emit deviceFound(record);
    restartIfLost(record);
}

// The device searched for since it was lost is found: it starts again.
void CortexCore::restartIfLost(const DeviceInfo &record)
{
    if (m_reconnectName.isEmpty() || m_reconnectName != record.name)
        return;
    GlobalConsole::writeLine(QStringLiteral("RESTART DEVICE ") + record.name);
    // The montage that was active goes on, so an open record continues as it was.
    const QList<MontageChannel> montage = m_reconnectMontage;
    const int channelCount = m_reconnectChannelCount;
    restartWhenNoStartRuns(record, montage, channelCount);
}

void CortexCore::restartWhenNoStartRuns(const DeviceInfo &record, const QList<MontageChannel> &montage,
                                        int channelCount)
{
    QTimer::singleShot(0, this, [this, record, montage, channelCount] {
        if (m_startLoopDepth > 0) {
            // A start still unwinds: restarting inside its event processing would nest the loops.
            QTimer::singleShot(StartSliceMs, this, [this, record, montage, channelCount] {
                restartWhenNoStartRuns(record, montage, channelCount);
            });
            return;
        }
        // Unless the user started another device while this restart waited.
        if (m_reconnectName != record.name)
            return;
        startDevice(record, montage, channelCount);
    });
}

void CortexCore::onDiscoveryFinished()
{
    m_searching.store(false);
    emit deviceSearchFinished();
    if (m_reconnectName.isEmpty())
        return;
    const qint64 wait = qBound<qint64>(0, m_lastSearchStartMs + ReconnectSearchIntervalMs - SteadyClock::nowMs(),
                                       ReconnectSearchIntervalMs);
    const quint64 stops = m_searchStops;
    QTimer::singleShot(int(wait), this, [this, stops] {
        // Unless the device was started, a search begun, or the search stopped, meanwhile.
        if (!m_reconnectName.isEmpty() && !m_searching.load() && stops == m_searchStops)
            searchForLostDevice();
    });
}

// A player is not a radio device: searching for it again while its file stays as it was would
// refuse it again, and say so, every interval for as long as the program runs.
void CortexCore::searchForLostDevice()
{
    const bool playerRefusedAsBefore = m_reconnectName == DeviceFinder::EdfPlayerName && m_virtualSettings
                                       && !m_refusedPlayerFile.isEmpty()
                                       && m_refusedPlayerFile == fileStamp(m_virtualSettings->getEDFPath());
    if (!playerRefusedAsBefore) {
        startDeviceSearch();
        return;
    }
    const quint64 stops = m_searchStops;
    QTimer::singleShot(int(ReconnectSearchIntervalMs), this, [this, stops] {
        if (!m_reconnectName.isEmpty() && !m_searching.load() && stops == m_searchStops)
            searchForLostDevice();
    });
}

void CortexCore::onDeviceConnected(const QBluetoothDeviceInfo &bluetoothInfo)
{
    // Only the device being started moves on; a late event of another device changes nothing.
    if (m_currentDevice && m_currentDevice->name() == bluetoothInfo.name())
        m_currentDevice->connectStep = 0;
}

void CortexCore::onDeviceConnectFailed(const QBluetoothDeviceInfo &bluetoothInfo)
{
    // The discovery gave up connecting the device being started: this start has failed (its
    // caller learns it). A device that ran and was lost is searched for again, as after its
    // disconnect; one that never ran is given up, or every search would end in its restart
    // and hide the devices that advertise later.
    const QString name = bluetoothInfo.name();
    if (!m_currentDevice || m_currentDevice->name() != name || m_currentDevice->connectStep != 2)
        return;
    if (name == m_lostDeviceName)
        reconnectToDevice(name);
    else
        GlobalConsole::writeLine(QStringLiteral("Start of %1 given up: it could not be connected").arg(name));
    stopDevice();
}

// Engine's thread: for a device that ran and went away, or whose connection failed since.
void CortexCore::reconnectToDevice(const QString &name)
{
    m_lostDeviceName = name;
    const QList<MontageChannel> montage = m_montage;
    const int channelCount = m_activeChannelCount;
    QMetaObject::invokeMethod(this, [this, name, montage, channelCount] {
        m_reconnectName = name;
        m_reconnectMontage = montage;
        m_reconnectChannelCount = channelCount;
        startDeviceSearch();
    }, Qt::QueuedConnection);
}

QList<DeviceInfo> CortexCore::getFoundDevices() const
{
    return m_foundDevices.records();
}

int CortexCore::getDeviceCount() const
{
    return m_foundDevices.count();
}

QList<KorvantisDevice *> CortexCore::getDeviceList() const
{
    return m_foundDevices.devices();
}

// --- Virtual-device settings ---------------------------------------------------------------------

void CortexCore::setVirtualDeviceSettings(VirtualDevicesSettings *settings)
{
    onEngineThread([&] {
        m_virtualDeviceConnections.clear();
        m_virtualSettings = settings;
        if (!settings)
            return;
        // The rate and the channel names take effect at the next search, with a new generator: a
        // running one keeps its own, which the engine, the montage and a record are built on.
        auto apply = [this] { applyGeneratorSignal(); };
        m_virtualDeviceConnections
            << connect(settings, &VirtualDevicesSettings::changedGeneratorAmplitude, settings, apply)
            << connect(settings, &VirtualDevicesSettings::changedGeneratorBaseFrequency, settings, apply)
            << connect(settings, &VirtualDevicesSettings::changedGeneratorFrequencyIncrement, settings,
                       apply)
            << connect(settings, &VirtualDevicesSettings::changedGeneratorSecondFrequency, settings,
                       apply)
            << connect(settings, &VirtualDevicesSettings::changedSignalType, settings, apply);
        applyGeneratorSettings();
    });
}

void CortexCore::applyGeneratorSignal()
{
    VirtualDevicesSettings *settings = m_virtualSettings;
    if (!m_generator || !settings)
        return;
    m_generator->setSignal(settings->getGeneratorBaseFrequency(), settings->getGeneratorFrequencyIncrement(),
                           settings->getGeneratorAmplitude(), int(settings->getSignalType()),
                           settings->getGeneratorSecondFrequency());
}

void CortexCore::applyGeneratorSettings()
{
    VirtualDevicesSettings *settings = m_virtualSettings;
    if (!m_generator || !settings)
        return;
    m_generator->setSettings(float(settings->getGeneratorSamplingRate()),
                             settings->getGeneratorBaseFrequency(),
                             settings->getGeneratorFrequencyIncrement(),
                             settings->getGeneratorAmplitude(),
                             TextHelper::splitAndTrim(settings->getGeneratorChannelNames(),
                                                      QStringLiteral(",")),
                             int(settings->getSignalType()), settings->getGeneratorSecondFrequency());
}

// --- Start and stop ------------------------------------------------------------------------------

bool CortexCore::startDevice(DeviceInfo info, QList<MontageChannel> montage, int channelCount)
{
    return onEngineThread([&] {
        m_reconnectName.clear();
        // Another device than the one lost: that one is no longer searched for, and a failed
        // start of it later is given up as any other.
        if (info.name != m_lostDeviceName)
            m_lostDeviceName.clear();
        // A record without a name is a made-up device: there is nothing to connect twice.
        if (!info.name.isEmpty() && info.name == m_startingDeviceName) {
            qDebug() << "ALREADY CONNECTING TO THIS DEVICE" << info.name;
            return false;
        }
        stopDevice();
        qDebug() << "START" << info.name << channelCount;
        m_startingDeviceName = info.name;
        const quint64 attempt = ++m_startAttempt;
        emit deviceStarting();

        const bool started = startDeviceAttempt(info, montage, channelCount, attempt);
        // A failed start leaves nothing behind, so the device can be started again; a later
        // start that took over keeps its own name.
        if (!started && m_startAttempt == attempt && !m_currentDevice)
            m_startingDeviceName.clear();
        return started;
    });
}

bool CortexCore::startDeviceAttempt(const DeviceInfo &info, const QList<MontageChannel> &montage,
                                    int channelCount, quint64 attempt)
{
    int activeChannels = channelCount < 0 ? info.preferredChannelCount : channelCount;
    float rate = getCurrentDeviceFrequency();
    QStringList channelNames;
    if (info.model == DeviceFinder::VirtualModel) {
        KorvantisDevice *device = m_foundDevices.device(info.name);
        if (auto *player = qobject_cast<EDFVirtualDevice *>(device);
            player && info.name.contains(QStringLiteral("EDF"))) {
            channelNames = player->getChannelNames();
            rate = player->getSampleRate();
            activeChannels = channelNames.size();
        } else if (auto *generator = qobject_cast<GeneratorVirtualDevice *>(device);
                   generator && info.name.contains(QStringLiteral("Generator"))) {
            channelNames = generator->getChannelNames();
            rate = generator->getSampleRate();
            activeChannels = channelNames.size();
        }
    } else {
        if (info.channelModes.isEmpty())
            return false;
        int count = channelCount < 1 ? info.preferredChannelCount : channelCount;
        if (!info.channelModes.contains(count))
            count = info.channelModes.lastKey();
        activeChannels = count;
        rate = info.channelModes.value(count);
        channelNames = DeviceFinder::channelNamesFor(count, info.name);
    }

    installMontage(montage.isEmpty() ? defaultMontage(channelNames) : montage, activeChannels, rate);
    if (info.model != DeviceFinder::KorvantisModel && info.model != DeviceFinder::VirtualModel)
        return true;

    KorvantisDevice *device = m_foundDevices.device(info.name);
    if (!device) {
        // Listed by an earlier search: the one begun since has not found it (yet).
        GlobalConsole::writeLine(QStringLiteral("Cannot start %1: the devices found now do not include it")
                                     .arg(info.name));
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_currentDevice = device;
        m_currentDeviceInfo = info;
    }
    const QString name = info.name;
    m_recordResumeAttempt = attempt;
    m_deviceConnections
        << connect(device, &KorvantisDevice::dataReady, this,
                   [this, device, attempt](QVector<QVector<float>> block) {
                       // Blocks queued before a stop or another start arrive after it: only
                       // this start's device is heard.
                       if (m_currentDevice != device || m_startAttempt != attempt)
                           return;
                       m_deviceStarted.store(true);
                       resumeRecordOnce(attempt);
                       addDataChannelWise(block);
                   }, Qt::QueuedConnection)
        << connect(device, &KorvantisDevice::impedanceFetched, this,
                   [this](QList<double> impedances) { emit newImpedances(impedances); },
                   Qt::QueuedConnection)
        << connect(device, &KorvantisDevice::disconnected, this,
                   [this, name] {
                       pauseRecordForDevice();
                       reconnectToDevice(name);
                   }, Qt::QueuedConnection)
        << connect(device, &KorvantisDevice::wrongDataRate, this,
                   [this, name] { reconnectToDevice(name); }, Qt::QueuedConnection);

    if (info.model == DeviceFinder::VirtualModel) {
        device->connectStep = 0;
        device->open();
        m_batteryLevel.store(-1);
        m_searching.store(false);
        if (m_discovery)
            m_discovery->stop();
        emit deviceSearchFinished();
        emit deviceStarted();
        emit deviceStartedInfo(getCurrentDevice());
        emit deviceBatteryLevelUpdated(-1);
        resumeRecordOnce(attempt);
        return true;
    }
    return runStartLoop(device, rate, attempt);
}

// Connects the Bluetooth device and starts its acquisition, trying again until it runs, while
// the thread's other work goes on. Leaves when the device stops being current or another start
// took over.
bool CortexCore::runStartLoop(KorvantisDevice *device, float rate, quint64 attempt)
{
    ++m_startLoopDepth;
    struct LeaveLoop {
        int &depth;
        ~LeaveLoop() { --depth; }
    } leave{m_startLoopDepth};
    QPointer<KorvantisDevice> target(device);
    const QString name = device->name();
    const auto stillOurs = [&] {
        return target && m_currentDevice == target && m_startAttempt == attempt;
    };
    while (stillOurs()) {
        if (target->connectStep == 1) {
            // Found devices exist only after a search, which made the controller.
            if (!m_discovery) {
                GlobalConsole::writeLine(QStringLiteral("Cannot connect to %1: no device search")
                                             .arg(target->name()));
                stopDevice();
                return false;
            }
            target->connectStep = 2;
            m_discovery->connectToDevice(target->name());
            continue;
        }
        if (target->connectStep == 2) {
            if (!AppHelper::runEventsFor(StartSliceMs))
                return startGivenUpAtClose(name);
            continue;
        }
        // Connected: open and start it on its own thread.
        struct StartState {
            std::atomic<bool> done{false};
            std::atomic<bool> result{false};
        };
        auto state = std::make_shared<StartState>();
        QMetaObject::invokeMethod(target.data(), [state, target, rate] {
            if (target) {
                target->open();
                state->result.store(target->startAdc(int(rate)));
            }
            state->done.store(true);
        }, Qt::QueuedConnection);
        while (!state->done.load() && stillOurs()) {
            if (!AppHelper::runEventsFor(StartSliceMs))
                return startGivenUpAtClose(name);
        }
        if (!stillOurs())
            break;
        if (state->result.load() || target->getIsVirtualFlag()) {
            qDebug() << "Dev started";
            m_lostDeviceName.clear();
            m_searching.store(false);
            emit deviceStarted();
            // A level read while connecting is told now, or views would wait for the next read.
            noteBatteryLevel(target->getCurrentBatteryLevel());
            m_deviceConnections << connect(target, &KorvantisDevice::batteryLevelUpdated, target,
                                           [this](int value) { noteBatteryLevel(value); }, Qt::DirectConnection);
            emit deviceStartedInfo(getCurrentDevice());
            resumeRecordOnce(attempt);
            return true;
        }
    }
    return false;
}

void CortexCore::resumeRecordOnce(quint64 attempt)
{
    if (m_recordResumeAttempt != attempt)
        return;
    m_recordResumeAttempt = 0;
    if (m_isRecording && m_recordPausedForDevice)
        continueRecord(QStringLiteral("DISCONNECT"));
}

void CortexCore::pauseRecordForDevice()
{
    if (pauseRecordFrom(m_recordDataSteadyMs))
        m_recordPausedForDevice = true;
}

void CortexCore::noteBatteryLevel(int level)
{
    m_batteryLevel.store(level);
    {
        // The running device's record carries it too, for views and replies made later.
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_currentDeviceInfo.battery = level;
    }
    emit deviceBatteryLevelUpdated(level);
}

void CortexCore::stopDevice()
{
    onEngineThread([&] {
        m_deviceConnections.clear();
        if (!m_currentDevice)
            return;
        // The record waits, paused, for the next device: the gap is marked when it goes on.
        pauseRecordForDevice();
        m_currentDevice->stopAdc();
        m_currentDevice->close();
        m_deviceStarted.store(false);
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            m_currentDeviceInfo = DeviceInfo();
        }
        emit deviceStopped();
        KorvantisDevice *stopped = m_currentDevice;
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            m_currentDevice = nullptr;
        }
        m_startingDeviceName.clear();
        // The search's link to a device being connected, or connected, goes with it.
        if (m_discovery && !stopped->getIsVirtualFlag())
            m_discovery->cancelConnect(stopped->name());
        // A connection given up (or never answered) is asked for again by the device's next
        // start, which would otherwise wait for this one for ever.
        if (stopped->connectStep == 2)
            stopped->connectStep = 1;
        // A newer object of the same name took its place in the registry while it ran.
        if (m_foundDevices.device(stopped->name()) != stopped)
            stopped->deleteLater();
    });
}

bool CortexCore::createDevice(int channels, float rate)
{
    if (channels <= 0)
        return false;
    return createDevice(numberedNames(channels), rate);
}

bool CortexCore::createDevice(const QStringList &names, float rate)
{
    if (names.isEmpty() || rate < 0.0f)
        return false;
    DeviceInfo info;
    info.channelCount = names.size();
    info.channelModes.insert(names.size(), rate);
    startDevice(info, defaultMontage(names), -1);
    // It runs as a started device does, so its listeners can be fed faster than real time.
    onEngineThread([&] {
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            m_currentDeviceInfo = info;
        }
        m_deviceStarted.store(true);
        emit deviceStarted();
        emit deviceStartedInfo(getCurrentDevice());
    });
    return true;
}

void CortexCore::stopSearchAtTeardown()
{
    m_searching.store(false);
    m_discoveryConnections.clear();
    if (m_discovery) {
        m_discovery->stop();
        delete m_discovery;
        m_discovery = nullptr;
    }
    emit deviceSearchFinished();
    m_virtualDeviceConnections.clear();
    for (KorvantisDevice *device : m_foundDevices.clear())
        delete device;
}

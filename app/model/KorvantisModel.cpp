// Construction, wiring and destruction of the application model, and its pass-through operations.
#include "app/model/KorvantisModel.h"

#include "api/server/KorvantisDataServer.h"
#include "app/model/EngineLink.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "app/users/UserManager.h"
#include "app/version/KorvantisVersionChecker.h"
#include "classifier/Portal.h"
#include "core/engine/CortexCore.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "records/RecordLabelsModel.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/settings/LanguageContext.h"
#include "toolkit/threads/ThreadRegistry.h"

#include <QBluetoothLocalDevice>
#include <QDir>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>

namespace {

// Not an owner: the last model constructed sets it, and the destructor clears it only if it still
// points to the model being destroyed.
KorvantisModel *currentModel = nullptr;

} // namespace

// The order follows the dependencies: the settings come first because the user manager, portal
// wiring and engine setup draw on them, then the engine and its link, then what is built over the
// engine. Signals report only later changes, so most values are also applied once by hand.
KorvantisModel::KorvantisModel(const QString &dataFolder, int httpPort, QObject *parent)
    : QObject(parent), m_httpPort(httpPort), m_dataFolderPath(dataFolder)
{
    // Queued signals and the call by name in EngineLink::startDevice copy their arguments through
    // these registrations. The strings must match the type names used there, or Qt drops the call
    // at run time with a warning.
    qRegisterMetaType<QList<MontageChannel>>("QList<MontageChannel>");
    qRegisterMetaType<DeviceInfo>("DeviceInfo");
    qRegisterMetaType<CortexDataResult>("CortexDataResult");

    m_settings = new KorvantisSettings();
    m_settings->reload();
    VirtualDevicesSettings *virtualDevices = m_settings->virtualDevicesSettings();
    // The lambda captures only the virtual device settings, not the model, so this connection
    // stays out of the bag.
    connect(m_settings, &KorvantisSettings::changedDeviceDebug, m_settings,
            [virtualDevices](bool enabled) { virtualDevices->setIsEnabled(enabled); }, Qt::DirectConnection);
    virtualDevices->setIsEnabled(m_settings->getDeviceDebug());

    // Any English locale is stored as en_US: a current language of en_GB gives en_US, while de_DE
    // leaves the setting alone. The second test avoids setting a value already there.
    if (LanguageContext::currentLanguage().contains(QLatin1String("en_"))
        && m_settings->getLanguage() != BaseKorvantisSettings::en_US)
        m_settings->setLanguage(BaseKorvantisSettings::en_US);

    m_userManager = new UserManager(m_settings);

    m_core = new CortexCore(this);
    // A factory may supply another link, but the signals below are connected to m_core itself, so
    // the core is needed either way.
    m_engine = EngineLink::create(m_core);
    m_engine->setDataFolder(m_dataFolderPath);
    m_engine->enableRecordKVD(true);
    m_engine->setVirtualDeviceSettings(virtualDevices);
    applyFilterSettings();

    // The API server is made here, but listens only once the model is complete (startServices),
    // so no request reaches a half-built model.
    const ApiExposure exposure =
        m_settings->getApiListenOnAllInterfaces() ? ApiExposure::AllInterfaces : ApiExposure::LocalOnly;
    m_dataServer = new KorvantisDataServer(m_httpPort, QDir(m_dataFolderPath).filePath(m_webRoot), this, this, exposure);

    // Made without a Qt parent, so the destructor has to delete it, and before m_core, which it is
    // given here.
    m_portal = new Portal(m_core, nullptr);
    m_portal->setRecordsFolder(QDir(m_dataFolderPath).filePath(QStringLiteral("MentalStates/")));

    connectSettingsToEngine();
    applySpectrumSettings();
    applyMeditationSettings();
    applyConcentrationSettings();
    // Connections from the settings that reach the model go into the bag, which the destructor
    // clears before it deletes the settings.
    m_connections << connect(m_settings, &KorvantisSettings::changedFavoriteDevice, m_settings,
                             [this](const QString &name) { emit favoriteDeviceChanged(name); }, Qt::DirectConnection);
    connectEngineEvents();

    // From here instance() returns this model, although the version checker and the record labels
    // do not exist yet; code run by the steps below must not count on them.
    currentModel = this;

    // Set before the first fetch: the other way round, the built-in lines would overwrite anything
    // the fetch had stored.
    m_settings->setCustomAlgorithms(builtInAlgorithmLines());
    m_algorithmTimer = new QTimer(this);
    m_connections << connect(m_algorithmTimer, &QTimer::timeout, m_algorithmTimer,
                             [this] { fetchCustomAlgorithms(); }, Qt::DirectConnection);
    m_algorithmTimer->start(AlgorithmFetchIntervalMs);
    // The timer first fires after a full AlgorithmFetchIntervalMs, so the first fetch is made
    // directly.
    fetchCustomAlgorithms();

    migrateSettings();

    // Connected only after the changes above, so they queue no extra loads; the direct call below
    // loads the result once. Later changes, from whichever thread, are loaded from the model's
    // event loop.
    connect(m_settings, &KorvantisSettings::changedCustomAlgorithms, this, &KorvantisModel::loadCustomAlgorithms,
            Qt::QueuedConnection);
    loadCustomAlgorithms();

    switchBluetoothOn();
    if (m_settings->getStartDeviceSearchOnStartup() && !m_settings->getServiceAppMode())
        m_engine->startDeviceSearch();

    warnAboutEquipment();
    createVersionChecker();
    m_recordLabels = new RecordLabelsModel(m_settings, QStringLiteral("RecordLabels"));
    startServices();
}

// Deletes by hand, users before what they use, because QObject would delete its children only
// after this body and the members are gone. A child deleted here leaves its parent's list, so it
// is not deleted twice.
KorvantisModel::~KorvantisModel()
{
    // The API server goes first, so none of its connection threads outlives what it calls.
    delete m_dataServer;
    // Cleared after the delete, so a processManualMessage() call made while the server shuts down
    // still finds the pointer set; from here on it returns an empty string.
    m_dataServer = nullptr;
    // Before the engine it listens to; ends a training run's thread in order.
    delete std::exchange(m_portal, nullptr);
    // The link holds a bare pointer to the core, so it goes first. After this currentDeviceName()
    // gives an empty name.
    m_engine.reset();
    delete m_core;
    m_core = nullptr;
    clearRegisteredThreads();
    // The lambdas in the bag use members such as m_versionChecker, so they are disconnected before
    // those are deleted.
    m_connections.clear();
    // The services the model made, users of the settings before the settings.
    delete std::exchange(m_recordLabels, nullptr);
    delete std::exchange(m_versionChecker, nullptr);
    delete std::exchange(m_userManager, nullptr);
    // Changes refused by a full disk are in effect until now: written if there is room again.
    m_settings->saveAgainIfFailed();
    m_settings->virtualDevicesSettings()->saveAgainIfFailed();
    // std::exchange sets the member to null before the delete runs, so favoriteDevice() already
    // gives an empty string while the settings are being destroyed.
    delete std::exchange(m_settings, nullptr);
    // If model B was made after A, deleting A must leave instance() returning B.
    if (currentModel == this)
        currentModel = nullptr;
}

// Null before a model has got far enough in its constructor and after its destructor, so callers
// have to allow for null.
KorvantisModel *KorvantisModel::instance()
{
    return currentModel;
}

// Two kinds of connection are used. Those with the model as receiver are automatic: a change made
// on another thread is queued to the model's thread. The direct lambdas run at once on whichever
// thread emits, before the emit returns, so what they call must bear being run there. Changing one
// value applies its whole group again.
void KorvantisModel::connectSettingsToEngine()
{
    connect(m_settings, &KorvantisSettings::changedSpectrumWindowSizeSeconds, this, &KorvantisModel::applySpectrumSettings);
    connect(m_settings, &KorvantisSettings::changedSpectrumWindowOverlapSeconds, this,
            &KorvantisModel::applySpectrumSettings);
    connect(m_settings, &KorvantisSettings::changedSpectrumHammingWindowPercent, this,
            &KorvantisModel::applySpectrumSettings);
    // A device start sends the same settings again, even when none has changed.
    connect(m_core, &CortexCore::deviceStarted, this, &KorvantisModel::applySpectrumSettings);

    connect(m_settings, &KorvantisSettings::changedMeditationChannels, this, &KorvantisModel::applyMeditationSettings);
    connect(m_settings, &KorvantisSettings::changedMeditationLowThresholdHistory, this,
            &KorvantisModel::applyMeditationSettings);
    connect(m_settings, &KorvantisSettings::changedMeditationTopThresholdHistory, this,
            &KorvantisModel::applyMeditationSettings);
    connect(m_settings, &KorvantisSettings::changedMeditationSmoothing, this, &KorvantisModel::applyMeditationSettings);
    connect(m_settings, &KorvantisSettings::changedMeditationLimitTo100, this, &KorvantisModel::applyMeditationSettings);
    connect(m_core, &CortexCore::deviceStarted, this, &KorvantisModel::applyMeditationSettings);
    // The channels are taken by name: renamed channels are looked up again.
    connect(m_core, &CortexCore::montageChanged, this, &KorvantisModel::applyMeditationSettings);

    connect(m_settings, &KorvantisSettings::changedConcentrationChannels, this,
            &KorvantisModel::applyConcentrationSettings);
    connect(m_settings, &KorvantisSettings::changedConcentrationLowThresholdHistory, this,
            &KorvantisModel::applyConcentrationSettings);
    connect(m_settings, &KorvantisSettings::changedConcentrationTopThresholdHistory, this,
            &KorvantisModel::applyConcentrationSettings);
    connect(m_settings, &KorvantisSettings::changedConcentrationSmoothing, this,
            &KorvantisModel::applyConcentrationSettings);
    connect(m_settings, &KorvantisSettings::changedConcentrationLimitTo100, this,
            &KorvantisModel::applyConcentrationSettings);
    connect(m_core, &CortexCore::deviceStarted, this, &KorvantisModel::applyConcentrationSettings);
    connect(m_core, &CortexCore::montageChanged, this, &KorvantisModel::applyConcentrationSettings);

    m_engine->enableRecordRawEDF(m_settings->getRecordRawEDFAlongside());
    m_connections << connect(m_settings, &KorvantisSettings::changedRecordRawEDFAlongside, m_settings,
                             [this] { m_engine->enableRecordRawEDF(m_settings->getRecordRawEDFAlongside()); },
                             Qt::DirectConnection);
    m_engine->enableRecordSpectrum(m_settings->getRecordSpectrumsFile());
    m_connections << connect(m_settings, &KorvantisSettings::changedRecordSpectrumsFile, m_settings,
                             [this](bool enabled) { m_engine->enableRecordSpectrum(enabled); }, Qt::DirectConnection);

    // Both handlers run on the emitting thread, inside the emission, so the engine waits for them
    // and they should stay short. Their context is m_core, so they end with it, while the settings
    // and the model's other members still exist.
    connect(m_core, &CortexCore::recordStarted, m_core, [this] { logRecordSettings(); }, Qt::DirectConnection);
    connect(m_core, &CortexCore::newCortexDataResult, m_core,
            [this](const CortexDataResult &result) { updateThresholdDisplays(result); }, Qt::DirectConnection);
}

// Everything here is queued, so m_foundDevices is changed on the model's thread and needs no lock
// in these handlers. Events queued from one thread arrive in order: a search start followed by two
// finds clears the list, then leaves two entries.
void KorvantisModel::connectEngineEvents()
{
    connect(m_core, &CortexCore::deviceFound, this,
            [this](const DeviceInfo &info) {
                // Nothing filters repeats here: a device reported twice in one search is listed
                // twice.
                m_foundDevices.append(info);
                favoriteDeviceTriggerAutoStart(info);
            },
            Qt::QueuedConnection);
    connect(m_core, &CortexCore::deviceStarted, this, [this] { cancelFavoriteCountdown(true); }, Qt::QueuedConnection);
    connect(m_core, &CortexCore::deviceSearchStarted, this,
            [this] {
                // connectSettingsToEngine() wires no signal for the filters; their current values
                // reach the engine here, at each search start.
                applyFilterSettings();
                cancelFavoriteCountdown(false);
                m_foundDevices.clear();
            },
            Qt::QueuedConnection);
}

// The checker is made even when checking is switched off, so that the setting can turn it on later
// without a restart. The dialog is queued and so opens from the model's event loop, not inside the
// checker's signal.
void KorvantisModel::createVersionChecker()
{
    m_versionChecker = new KorvantisVersionChecker(AppConfig::versionCheckAddress());
    m_connections << connect(m_versionChecker, &KorvantisVersionChecker::foundNewVersion, this,
                             &KorvantisModel::showNewVersionDialog, Qt::QueuedConnection);
    if (m_settings->getCheckForNewVersion())
        m_versionChecker->enableCheckTimer(true, VersionCheckSeconds);
    m_connections << connect(m_settings, &KorvantisSettings::changedCheckForNewVersion, m_settings,
                             [this] { m_versionChecker->enableCheckTimer(m_settings->getCheckForNewVersion(),
                                                                         VersionCheckSeconds); },
                             Qt::DirectConnection);
}

void KorvantisModel::switchBluetoothOn()
{
    // The default adapter; on a machine without one isValid() is false and nothing happens.
    // powerOn() only requests the change, so the adapter may not be on yet when this returns.
    QBluetoothLocalDevice adapter;
    if (adapter.isValid())
        adapter.powerOn();
}

void KorvantisModel::startServices()
{
    m_dataServer->start(); // the API listens from here on
}

void KorvantisModel::finish() {}

QString KorvantisModel::favoriteDevice() const
{
    return m_settings ? m_settings->publishedValue(QStringLiteral("FavoriteDevice")).toString() : QString();
}

QString KorvantisModel::currentDeviceName() const
{
    return m_engine ? m_engine->currentDevice().name : QString();
}

// The copy is made before the lock is released, so the caller may keep it while the algorithms are
// reloaded. Code that changes these lists has to hold m_algorithmLock too.
QStringList KorvantisModel::proportionalAlgorithms() const
{
    std::lock_guard<std::mutex> lock(m_algorithmLock);
    return m_proportionalNames;
}

QStringList KorvantisModel::discreteAlgorithms() const
{
    std::lock_guard<std::mutex> lock(m_algorithmLock);
    return m_discreteNames;
}

// Each getter locks on its own, so a reload can fall between two calls: a name from one of the
// lists may have no colour in this map.
QMap<QString, QString> KorvantisModel::customAlgorithmColors() const
{
    std::lock_guard<std::mutex> lock(m_algorithmLock);
    return m_algorithmColors;
}

// Returning does not mean the device has started, since the link may only have queued the call;
// the engine's deviceStarted signal tells when it has.
void KorvantisModel::startDevice(const DeviceInfo &device, const QList<MontageChannel> &montage, int channels)
{
    GlobalConsole::writeLine(QStringLiteral("Starting device") + device.name);
    m_engine->startDevice(device, montage, channels);
}

void KorvantisModel::startDeviceSearch()
{
    m_engine->startDeviceSearch();
}

QString KorvantisModel::processManualMessage(const QString &message)
{
    if (!m_dataServer)
        return QString();
    return m_dataServer->processManualMessage(message);
}

// Compares with the thread the model lives in, which is the GUI thread because main() constructs
// the model there. Moving the model to another thread would change the answer.
bool KorvantisModel::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

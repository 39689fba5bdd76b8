#pragma once

#include "core/common/ResultRecords.h"
#include "devices/DeviceInfo.h"
#include "devices/MontageChannel.h"
#include "toolkit/helpers/ConnectionHelper.h"
#include "toolkit/net/VersionChecker.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class BaseKorvantisMainWindow;
class CortexCore;
class EngineLink;
class KorvantisDataServer;
class KorvantisSettings;
class KorvantisVersionChecker;
class Portal;
class QTimer;
class RecordLabelsModel;
class UserManager;

// The one application model of the process: creates every long-lived service (settings, user
// manager, engine, API server, recogniser, version checker, record labels), pushes the settings
// into the engine and keeps them applied, fetches the custom-algorithm definitions, migrates
// settings after an upgrade, warns about weak equipment, starts the favourite device after a
// countdown and offers newer versions. Reached through instance().
//
// Threads: the model lives on the GUI thread. The service accessors, the values fixed at
// construction, currentDeviceName and the control-algorithm lists may be read from any thread (the
// API's connection threads); startDevice, startDeviceSearch and setFavoriteDevice hand their work
// to the GUI thread. Everything else belongs to the GUI thread.
class KorvantisModel : public QObject
{
    Q_OBJECT
public:
    KorvantisModel(const QString &dataFolder, int httpPort, QObject *parent = nullptr);
    ~KorvantisModel() override;

    // Null until the model's construction is complete, and again after its destruction.
    static KorvantisModel *instance();

    // --- Services ---
    KorvantisSettings *settings() const { return m_settings; }
    CortexCore *core() const { return m_core; }
    UserManager *userManager() const { return m_userManager; }
    RecordLabelsModel *recordLabels() const { return m_recordLabels; }
    KorvantisVersionChecker *versionChecker() const { return m_versionChecker; }
    // Null until the recogniser and the API server are part of the program.
    Portal *portal() const { return m_portal; }
    KorvantisDataServer *dataServer() const { return m_dataServer; }

    // --- Values ---
    QString dataFolder() const { return m_dataFolderPath; }
    int httpPort() const { return m_httpPort; }
    QString webRoot() const { return m_webRoot; }
    // False once the user chose to upgrade: start-up then opens no window.
    bool isReady() const { return m_ready; }
    BaseKorvantisMainWindow *window() const { return m_window; }
    void setWindow(BaseKorvantisMainWindow *window) { m_window = window; }

    // The favourite device's name, from any thread without waiting for the GUI thread.
    QString favoriteDevice() const;
    // The engine's current device; empty when none runs.
    QString currentDeviceName() const;
    QStringList proportionalAlgorithms() const;
    QStringList discreteAlgorithms() const;
    QMap<QString, QString> customAlgorithmColors() const;
    QList<DeviceInfo> foundDevices() const { return m_foundDevices; }
    // Seconds left before the favourite device starts; -1 when no countdown runs.
    int favoriteCountdown() const { return m_favoriteCountdown; }

    // --- Operations ---
    void applyFilterSettings();
    void fetchCustomAlgorithms();
    void loadCustomAlgorithms();
    void logRecordSettings();
    void updateThresholdDisplays(const CortexDataResult &result);
    void favoriteCountdownTick();
    void showNewVersionDialog(const VersionInfo &info);
    // Writes "Starting device<name>" to the console and starts the device on the engine's thread.
    Q_INVOKABLE void startDevice(const DeviceInfo &device, const QList<MontageChannel> &montage, int channels);
    // Runs an API message as the API server would; empty without an API server.
    QString processManualMessage(const QString &message);

    // The custom-algorithm lines written into the settings at every start.
    static QString builtInAlgorithmLines();
    // The warning about weak equipment; empty when both marks are good enough or unknown (below 1).
    static QString equipmentWarningText(int cpuMark, const QString &cpuName, int gpuMark, const QString &gpuName);

    static constexpr int AlgorithmFetchIntervalMs = 60000;
    static constexpr int VersionCheckSeconds = 600;
    static constexpr int FavoriteCountdownSeconds = 5;
    static constexpr int MinimumCpuMark = 2000;
    static constexpr int MinimumGpuMark = 920;

public slots:
    void finish();
    void setFavoriteDevice(QString deviceName);
    void manualCancelFavoriteDeviceAutoStart();
    void startDeviceSearch();

protected slots:
    void applySpectrumSettings();
    void applyMeditationSettings();
    void applyConcentrationSettings();
    void favoriteDeviceTriggerAutoStart(DeviceInfo info);

signals:
    void favoriteDeviceChanged(QString deviceName);
    void favoriteDeviceTimeout(int seconds);
    void changedCustomAlgorithms(QStringList proportional, QStringList discrete);
    void changedControlTypes();

private:
    void connectSettingsToEngine();
    void connectEngineEvents();
    void migrateSettings();
    void warnAboutEquipment();
    void createVersionChecker();
    void switchBluetoothOn();
    void startServices();
    // Stops the countdown; `always` emits -1 even when no timer exists yet.
    void cancelFavoriteCountdown(bool always);
    bool onGuiThread() const;

    UserManager *m_userManager = nullptr;
    RecordLabelsModel *m_recordLabels = nullptr;
    bool m_ready = true;
    BaseKorvantisMainWindow *m_window = nullptr;
    KorvantisSettings *m_settings = nullptr;
    CortexCore *m_core = nullptr;
    std::unique_ptr<EngineLink> m_engine;
    Portal *m_portal = nullptr;
    KorvantisDataServer *m_dataServer = nullptr;
    int m_httpPort = 0;
    QString m_webRoot = QStringLiteral("http");
    ConnectionHelper m_connections;
    QTimer *m_favoriteTimer = nullptr;
    int m_favoriteCountdown = 0;
    bool m_favoriteArmed = true;
    DeviceInfo m_favoriteCandidate;
    QList<DeviceInfo> m_foundDevices;
    QString m_dataFolderPath;
    QStringList m_proportionalNames;
    QStringList m_discreteNames;
    QMap<QString, QString> m_algorithmColors;
    mutable std::mutex m_algorithmLock; // guards the three above against the API's readers
    KorvantisVersionChecker *m_versionChecker = nullptr;
    QTimer *m_algorithmTimer = nullptr;
    bool m_fetchingAlgorithms = false;
    // While the new-version question is on screen, and after the user chose to upgrade.
    bool m_versionDialogOpen = false;
};

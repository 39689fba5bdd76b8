#pragma once

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "app/startup/AppConfig.h"

class KorvantisModel;
class MakerServicesStub;
class WindowsSystemInfo;

// The application model over a recording engine link, with the stand-in of the maker's services
// and every dialog answered by the test.
class ModelTest : public QObject
{
    Q_OBJECT

public:
    ModelTest();
    ~ModelTest() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // tst_model.cpp; the version check first, as it is the process's first check.
    void versionCheckAtStartAndEvery600s();
    void constructionCallsInOrder();
    void settingChangesReachEngine_data();
    void settingChangesReachEngine();
    void deviceStartAppliesSettings();
    void renamingReappliesIndexChannels();
    void searchStartAppliesFilters();
    void searchAtStartupFollowsSettings_data();
    void searchAtStartupFollowsSettings();
    void controlAlgorithmsFromBuiltInLines();
    void fetchedDefinitionsReplaceLines();
    void fetchIgnoresOtherReplies_data();
    void fetchIgnoresOtherReplies();
    void overlappingFetchIsSkipped();
    void recordStartLogsSettings();
    void thresholdsFollowEveryHundredthResult();
    void startDeviceFromAnotherThread();

    // tst_model_dialogs.cpp
    void migration_data();
    void migration();
    void equipmentWarningText_data();
    void equipmentWarningText();
    void equipmentWarningDialog();
    void newVersionOffer_data();
    void newVersionOffer();

    // tst_model_favorite.cpp
    void favoriteCountdownStartsDevice();
    void favoriteNotArmedAgain();
    void favoriteChosenAfterDiscovery();
    void favoriteCancels();
    void runningDeviceStartsNoCountdown();

    // Last: it installs translators.
    void englishSystemSelectsEnglish();

public slots:
    void openUrl(const QUrl &url);

private:
    // A model on a fresh data folder, or one whose "Settings.xml" holds the given elements.
    std::unique_ptr<KorvantisModel> makeModel(const QByteArray &settingsElements = QByteArray());
    QStringList callsNamed(const QString &name) const;

    std::unique_ptr<AppConfig> m_config;
    std::unique_ptr<MakerServicesStub> m_stub;
    std::unique_ptr<WindowsSystemInfo> m_goodMachine;
    // Every dialog shown: its title and text; answered with m_answer ("Ok" or "No").
    QStringList m_dialogs;
    QString m_answer = QStringLiteral("No");
    bool m_tickCheckBox = false;
    QList<QUrl> m_openedUrls;
};

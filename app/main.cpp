// The program as a user starts it: configuration, data folder and language, the check for a
// running copy, the splash while the web interface is installed, fonts and style sheet, the
// application model, and the main window with the event loop.
#include "app/model/KorvantisModel.h"
#include "app/startup/AppConfig.h"
#include "app/startup/RunningCopyLock.h"
#include "app/startup/SystemEndSignals.h"
#include "app/windows/KorvantisSimpleWindow.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/ServiceDeadline.h"

#include <QApplication>
#include <QFile>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // The web view's sandbox cannot run as root (a container's user, or scripts/run under sudo):
    // the web engine would end the program at its start. As root it runs without it.
    const bool webSandboxOff = geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
    if (webSandboxOff)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    AppConfig config;
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    auto application = std::make_unique<QApplication>(argc, argv);
#ifdef Q_OS_UNIX
    if (webSandboxOff)
        GlobalConsole::writeLine(QStringLiteral("Running as root: the web view runs without its sandbox"));
#endif
    endOnSystemSignals();
    config.prepareDataFolder();
    // Scenario files for running without a radio may name simulated headsets and belts.
    registerSimulatedDeviceKinds();

    QWebEngineSettings *web = QWebEngineProfile::defaultProfile()->settings();
    web->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    web->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, true);

    const QStringList siblings{QCoreApplication::applicationName(), QStringLiteral("Selqadon"),
                               QStringLiteral("Korvantis"),           QStringLiteral("KorvantisPro"),
                               QStringLiteral("Pendrovaleth"),        QStringLiteral("Umbrasil"),
                               QStringLiteral("Tavlix")};
    // Two copies started together would each find the other and neither would run: the lock
    // lets one through. The other learns that the winner runs or is starting.
    RunningCopyLock copyLock(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                             QCoreApplication::applicationName());
    const QStringList thisApp{QCoreApplication::applicationName()};
    // As long as the check below gives a copy that is closing.
    constexpr int ClosingCopyGraceMs = 10000;
    switch (copyLock.claim(ClosingCopyGraceMs)) {
    case RunningCopyLock::Claim::Starting:
        GlobalConsole::writeLine(AppHelper::alreadyRunningText(thisApp));
        return 0;
    case RunningCopyLock::Claim::Running:
        AppHelper::warningMessage(AppHelper::alreadyRunningText(thisApp), QString(), QMessageBox::Warning);
        return 0;
    case RunningCopyLock::Claim::Won:
    case RunningCopyLock::Claim::Unavailable:
        break;
    }
    if (AppHelper::checkAndCloseIfAppsRunning(siblings, 10))
        return 0;
    copyLock.checked();

    // On screen until the main window exists, or to the end when the model is not ready; a widget,
    // so it goes before the application does.
    auto splash = std::make_unique<QSplashScreen>(config.paintSplash());
    splash->show();
    // The maker's services may answer slowly or never: together they get this long before the
    // main window, whatever they do.
    auto startupServices = std::make_unique<ServiceDeadline>(QStringLiteral("start-up"), ServiceConfig::startupServicesMs());
    config.deployWebInterface();

    AppConfig::loadFonts();
    auto styleSheet = std::make_unique<QFile>(QStringLiteral(":/KorvantisProStyles.css"));
    if (styleSheet->open(QIODevice::ReadOnly))
        application->setStyleSheet(QString::fromUtf8(styleSheet->readAll()));

    auto *model = new KorvantisModel(config.dataPath(), config.port());
    startupServices.reset();
    int exitCode = 0;
    if (model->isReady()) {
        KorvantisSimpleWindow window(model);
        splash->finish(&window);
        model->setWindow(&window);
        model->finish();
        // A close (of the window or through the API) handled while the start-up still ran events
        // would otherwise leave the event loop running for good.
        if (window.isVisible() && !AppHelper::quitRequested())
            exitCode = application->exec();
        // The web page ends first, while the model and its servers still run, and the web engine
        // has closed its connections before the application ends (and Qt WebEngine with it).
        window.closePage();
    }
    splash.reset();
    styleSheet.reset();
    application.reset();
    return exitCode;
}

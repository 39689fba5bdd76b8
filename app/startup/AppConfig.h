#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

// The start-up configuration: the data folder (the application's folder in the user's Documents
// folder, made the current directory), the web-interface folder "http" inside it, the API's HTTP
// port and the application name. One lives on the entry point's stack for the whole run and is
// reached through instance(). It also installs and updates the web interface (AppConfigWeb.cpp).
class AppConfig
{
public:
    // Records itself as the current configuration and rates the equipment (WindowsSystemInfo),
    // before the application object exists.
    AppConfig();
    ~AppConfig();
    AppConfig(const AppConfig &) = delete;
    AppConfig &operator=(const AppConfig &) = delete;

    static AppConfig *instance();

    // The data folder, ending with "/"; empty before prepareDataFolder.
    QString dataPath() const { return dataFolderPath; }
    int port() const { return httpPort; }

    // Creates the data folder, makes it the current directory, fixes the settings file path and
    // installs the interface language read ahead from that file.
    void prepareDataFolder();
    // The splash picture (":/<application>/Images/splash.png") with its frame, loading text and
    // version painted on it.
    QPixmap paintSplash();

    // The web interface in "http": the built-in archive on a first start, then a newer archive
    // from the update service, then the listed extra files.
    void deployWebInterface();
    // Replaces the web interface by the archive's content; the installed interface stays when the
    // archive cannot be unpacked whole. True when the new interface is in place.
    bool extractWebInterface(const QByteArray &archive);
    // Fetches the listed extra files that are missing or shorter than 50 bytes into `folder`.
    void repairWebFiles(const QString &listUrl, const QString &folder);

    // Process-wide values fixed at start-up.
    static QString settingsFilePath();  // data folder + "Settings.xml"
    static QString splashImagePath();   // set by paintSplash
    static QString versionCheckAddress();
    static QString webUpdateAddress();

    // The program's own fonts, for every window and view; a font that cannot be loaded is logged.
    static void loadFonts();
    // The frame, texts and scaling of the splash on a given picture (a null picture stays null).
    static QPixmap paintSplash(QPixmap picture);
    // The "<Language>" value of a settings file's text when it is one the language context knows;
    // empty otherwise. The XML is not parsed: start-up runs this before anything else exists.
    static QString preReadLanguage(const QString &settingsText);

    QString dataFolderPath;
    QString webRoot = QStringLiteral("http");
    int httpPort = 4336;
    QString appName = QStringLiteral("KorvantisPro");
};

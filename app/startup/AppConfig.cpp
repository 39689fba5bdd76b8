/*
 * Prepares the process for the program's start: service addresses, equipment rating, data folder,
 * language, fonts and splash picture. The constructor comes first and fills the addresses;
 * prepareDataFolder then fixes the settings path, and the member paintSplash sets the splash path.
 * These values sit in file-level variables behind static getters, so each getter returns an empty
 * string until its step has run. The application name must be set before prepareDataFolder and the
 * member paintSplash, as both build paths from it.
 */
#include "app/startup/AppConfig.h"

#include "toolkit/settings/SettingsFile.h"

#include "app/rating/WindowsSystemInfo.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/settings/LanguageContext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <QStandardPaths>

namespace {

// Points to the live configuration without owning it; null before construction and after
// destruction.
AppConfig *currentConfig = nullptr;
QString settingsPath;
QString splashPath;
QString versionAddress;
QString webAddress;

constexpr int SplashMaximumSide = 400;

} // namespace

AppConfig::AppConfig()
{
    httpPort = QStringLiteral("4336").toInt();
    versionAddress = ServiceConfig::address(ServiceConfig::Service::Update, QString::fromLatin1(ServiceConfig::VersionPath));
    webAddress = ServiceConfig::address(ServiceConfig::Service::Update, QString::fromLatin1(ServiceConfig::WebUpdatePath));
    // Called for its side effect: unless a replacement is set, the first call builds the rating
    // and reports it to the console.
    WindowsSystemInfo::instance();
    currentConfig = this;
}

AppConfig::~AppConfig()
{
    // If another configuration has registered itself since, its pointer must stay.
    if (currentConfig == this)
        currentConfig = nullptr;
}

AppConfig *AppConfig::instance()
{
    return currentConfig;
}

QString AppConfig::settingsFilePath()
{
    return settingsPath;
}

QString AppConfig::splashImagePath()
{
    return splashPath;
}

QString AppConfig::versionCheckAddress()
{
    return versionAddress;
}

QString AppConfig::webUpdateAddress()
{
    return webAddress;
}

void AppConfig::prepareDataFolder()
{
    appName = QCoreApplication::applicationName();
    qDebug() << appName << "VER" << AppHelper::appVersion(true);

    dataFolderPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                     + appName + QLatin1Char('/');
    FileUtilities::createIfNotExists(dataFolderPath);
    // webRoot is the relative name "http", so the web interface lands in the data folder only once
    // this has run.
    QDir::setCurrent(dataFolderPath);
    settingsPath = dataFolderPath + QStringLiteral("Settings.xml");
    SettingsFile::removeStaleTemporaries(dataFolderPath);

    // The system language is the fallback when the settings file is missing, cannot be opened or
    // gives no usable language.
    QString language = LanguageContext::systemLanguage();
    QFile file(settingsPath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QString fromFile = preReadLanguage(QString::fromUtf8(file.readAll()));
        if (!fromFile.isEmpty())
            language = fromFile;
        file.close();
    }
    qDebug() << "Set language" << language;
    LanguageContext::setLanguage(language);
}

QString AppConfig::preReadLanguage(const QString &settingsText)
{
    const QString openTag = QStringLiteral("<Language>");
    const int tag = settingsText.indexOf(openTag);
    // Rejects a missing tag (-1) and also a tag at position 0, so some text has to come before it.
    // For "<S><Language>ru_RU</Language>" the tag is at 3, the value starts at 13 and ends at 18.
    if (tag <= 0)
        return QString();
    const int start = tag + openTag.size();
    const int end = settingsText.indexOf(QStringLiteral("</"), start);
    if (end < 0)
        return QString();
    const QString value = settingsText.mid(start, end - start);
    // Only a five-character code with an underscore that LanguageContext has, such as "ru_RU", can
    // pass, so damaged text falls back to the system language.
    if (value.size() != 5 || !value.contains(QLatin1Char('_')) || !LanguageContext::hasLanguage(value))
        return QString();
    return value;
}

void AppConfig::loadFonts()
{
    for (const char *font : {":/Fonts/RobotoCondensed-Regular.ttf", ":/Fonts/RobotoCondensed-Italic.ttf",
                             ":/Fonts/RobotoCondensed-Light.ttf", ":/Fonts/RobotoCondensed-LightItalic.ttf",
                             ":/Fonts/RobotoCondensed-Bold.ttf", ":/Fonts/RobotoCondensed-BoldItalic.ttf"}) {
        // addApplicationFont returns -1 on failure; the loop goes on, so one bad font does not
        // hold back the others.
        if (QFontDatabase::addApplicationFont(QLatin1String(font)) < 0)
            GlobalConsole::writeLine(QStringLiteral("Font not loaded: ") + QLatin1String(font));
    }
}

QPixmap AppConfig::paintSplash()
{
    splashPath = QStringLiteral(":/") + QCoreApplication::applicationName() + QStringLiteral("/Images/splash.png");
    return paintSplash(QPixmap(splashPath));
}

QPixmap AppConfig::paintSplash(QPixmap picture)
{
    if (picture.isNull())
        return picture;
    // The width becomes 400 and the height follows in proportion: 800 by 600 turns into 400 by
    // 300. Smaller pictures are not enlarged.
    if (picture.width() > SplashMaximumSide || picture.height() > SplashMaximumSide)
        picture = picture.scaledToWidth(SplashMaximumSide, Qt::SmoothTransformation);

    const int width = picture.width();
    const int height = picture.height();
    QPainter painter(&picture);
    painter.setPen(QPen(QBrush(QColor(0x115599), Qt::SolidPattern), 3.0, Qt::SolidLine));
    // An outline drawn by drawRect reaches one pixel past the given size, so one is taken off to
    // keep the right and bottom edges in the picture.
    painter.drawRect(0, 0, width - 1, height - 1);

    painter.setPen(QColor(0x5cc6e8));
    // Both texts share a band 20 pixels high that starts 52 above the bottom edge. This one begins
    // 49 pixels from the left and the version ends 49 from the right, at 351 in a picture 400
    // wide.
    painter.drawText(QRect(49, height - 52, width, 20), Qt::AlignLeft,
                     QCoreApplication::translate("Generic", "Loading, please wait"));
    painter.drawText(QRect(0, height - 52, width - 49, 20), Qt::AlignRight, AppHelper::appVersion(true));
    // Painting has to end before the pixmap is handed to the caller.
    painter.end();
    return picture;
}

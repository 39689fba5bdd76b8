/*
 * Opens the application settings as XML and sets up the virtual devices' settings next to them, in
 * the same folder.
 */
#include "app/settings/BaseKorvantisSettings.h"

#include "app/startup/AppConfig.h"
#include "devices/virtual/VirtualDevicesSettings.h"

#include <QFileInfo>

BaseKorvantisSettings::BaseKorvantisSettings(QObject *parent)
    : BaseKorvantisSettings(AppConfig::settingsFilePath(), parent)
{
}

BaseKorvantisSettings::BaseKorvantisSettings(const QString &path, QObject *parent)
    : WVSettings(path, true, parent, XML)
{
    // Registered under both spellings, so a lookup by type name works with or without the class
    // prefix.
    qRegisterMetaType<KorvantisLanguage>("KorvantisLanguage");
    qRegisterMetaType<KorvantisLanguage>("BaseKorvantisSettings::KorvantisLanguage");
    m_virtualDevices = new VirtualDevicesSettings(virtualDevicesPath(path), this);
    m_virtualDevices->reload();
}

QString BaseKorvantisSettings::virtualDevicesPath(const QString &settingsPath)
{
    // Without this check the file name would be appended to an empty path and still name a file.
    if (settingsPath.isEmpty())
        return QString();
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/VirtualDevices.xml");
}

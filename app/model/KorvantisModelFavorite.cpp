// The favourite device that starts itself a few seconds after a search found it, and the offer of
// a newer program version.
#include "app/model/KorvantisModel.h"

#include "app/model/EngineLink.h"
#include "app/settings/KorvantisSettings.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

// Saves the new favourite and, if a search has already found that device, begins its countdown at
// once.
void KorvantisModel::setFavoriteDevice(QString deviceName)
{
    if (!onGuiThread()) {
        // The caller waits until the GUI thread has finished, so it must not hold a lock the GUI
        // thread may need. The thread test above is essential: a blocking call to the own thread
        // would deadlock.
        QMetaObject::invokeMethod(this, "setFavoriteDevice", Qt::BlockingQueuedConnection, Q_ARG(QString, deviceName));
        return;
    }
    // Choosing the same name again neither stops a running countdown nor arms a new one.
    if (deviceName == m_settings->getFavoriteDevice())
        return;
    // A countdown in progress belongs to the previous favourite; -1 tells listeners that it is
    // over.
    if (m_favoriteTimer) {
        m_favoriteTimer->stop();
        m_favoriteCountdown = -1;
        emit favoriteDeviceTimeout(-1);
    }
    // Must come before the trigger below, which compares the device with the saved name.
    m_settings->setFavoriteDevice(deviceName);
    m_favoriteArmed = true;
    if (deviceName.isEmpty())
        return;
    const QString running = m_engine->currentDevice().name;
    for (const DeviceInfo &found : qAsConst(m_foundDevices)) {
        if (found.name == deviceName && deviceName != running) {
            favoriteDeviceTriggerAutoStart(found);
            break;
        }
    }
}

// Begins one countdown per arming: the first match disarms it, so further sightings of the same
// device are ignored until setFavoriteDevice arms it again.
void KorvantisModel::favoriteDeviceTriggerAutoStart(DeviceInfo info)
{
    if (info.name != m_settings->getFavoriteDevice() || !m_favoriteArmed)
        return;
    m_favoriteArmed = false;
    if (!m_favoriteTimer) {
        m_favoriteTimer = new QTimer(this);
        m_favoriteTimer->setInterval(1000);
        connect(m_favoriteTimer, &QTimer::timeout, this, &KorvantisModel::favoriteCountdownTick, Qt::DirectConnection);
    }
    m_favoriteCandidate = info;
    m_favoriteTimer->stop();
    // Ticks report 4, 3, 2, 1 and 0, and the device starts with the 0, about five seconds from
    // here. The initial 5 is not signalled.
    m_favoriteCountdown = FavoriteCountdownSeconds;
    m_favoriteTimer->start();
}

void KorvantisModel::favoriteCountdownTick()
{
    --m_favoriteCountdown;
    emit favoriteDeviceTimeout(m_favoriteCountdown);
    if (m_favoriteCountdown != 0)
        return;
    m_favoriteTimer->stop();
    GlobalConsole::writeLine(QStringLiteral("Starting device") + m_favoriteCandidate.name);
    m_engine->startDevice(m_favoriteCandidate, QList<MontageChannel>(), -1);
}

void KorvantisModel::manualCancelFavoriteDeviceAutoStart()
{
    cancelFavoriteCountdown(false);
}

// Leaves the arming as it is: once a countdown has begun and been cancelled, finding the same
// device again does not restart it.
void KorvantisModel::cancelFavoriteCountdown(bool always)
{
    if (m_favoriteTimer)
        m_favoriteTimer->stop();
    if (!m_favoriteTimer && !always)
        return;
    m_favoriteCountdown = -1;
    emit favoriteDeviceTimeout(-1);
}

void KorvantisModel::showNewVersionDialog(const VersionInfo &info)
{
    if (!info.valid || m_versionDialogOpen)
        return;
    // An offer while the window covers the screen is dropped until the next report.
    if (m_window && m_settings->getFullScreen())
        return;

    const QString text = tr("We recommend to upgrade to version") + QLatin1Char(' ') + info.version
                         + QLatin1Char('\n') + tr("Current version") + QLatin1Char(' ') + AppHelper::appVersion(true)
                         + QLatin1Char(' ') + tr("is outdated.") + QStringLiteral("\n\n")
                         + tr("Would you like to upgrade now?");
    // Set before the dialog opens, because its event loop can deliver another version report.
    m_versionDialogOpen = true;
    bool checked = false;
    const bool accepted =
        AppHelper::confirmDialogWithCheckBox(tr("New version"), text, QString(), &checked,
                                             QStringLiteral("font-size: 12px; color: #666"), QMessageBox::Question,
                                             nullptr);
    // Stored whichever way the question was answered; a ticked box turns the forced check off.
    m_settings->setForcedVersionCheck(!checked);
    const QUrl link(info.link, QUrl::StrictMode);
    const bool openable = link.isValid() && !link.host().isEmpty()
                         && (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"));
    if (!accepted || !openable) {
        if (accepted)
            GlobalConsole::writeLine(QStringLiteral("The upgrade link is not a web address and was not opened"));
        m_versionDialogOpen = false;
        return;
    }
    QDesktopServices::openUrl(link);
    // The dialog flag stays set on this path, so no second offer appears while the program is
    // closing.
    m_ready = false;
    AppHelper::quit();
}

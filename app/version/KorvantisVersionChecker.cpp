/*
 * Relays the answers of the shared VersionChecker: the queued slot stores each one before emitting
 * it, so a listener reading lastVersion() sees the same answer.
 */
#include "app/version/KorvantisVersionChecker.h"

KorvantisVersionChecker::KorvantisVersionChecker(const QString &address, QObject *parent) : QObject(parent)
{
    // A queued connection can copy its argument only if the type is registered.
    qRegisterMetaType<VersionInfo>("VersionInfo");
    m_connections << connect(VersionChecker::Instance(), &VersionChecker::versionFound, this,
                             &KorvantisVersionChecker::onVersionFound, Qt::QueuedConnection);
    if (!address.isEmpty())
        VersionChecker::baseUrl = address;
}

void KorvantisVersionChecker::enableCheckTimer(bool enable, int timeSeconds)
{
    VersionChecker::StartChecking(enable, timeSeconds);
}

void KorvantisVersionChecker::onVersionFound(const VersionInfo &info)
{
    m_last = info;
    emit foundNewVersion(info);
}

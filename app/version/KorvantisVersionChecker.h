#pragma once

#include "toolkit/helpers/ConnectionHelper.h"
#include "toolkit/net/VersionChecker.h"

#include <QObject>
#include <QString>

// The application's handle on the update check: points the process-wide VersionChecker at the
// application's update service, switches its periodic check and passes every answer on.
class KorvantisVersionChecker : public QObject
{
    Q_OBJECT
public:
    // An empty address keeps the update check's own default address.
    explicit KorvantisVersionChecker(const QString &address, QObject *parent = nullptr);

    VersionInfo lastVersion() const { return m_last; }

public slots:
    void enableCheckTimer(bool enable = true, int timeSeconds = 30);

signals:
    // Every answer of the update service, valid or not.
    void foundNewVersion(VersionInfo info);

private:
    void onVersionFound(const VersionInfo &info);

    ConnectionHelper m_connections;
    VersionInfo m_last;
};

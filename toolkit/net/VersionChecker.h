#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What the update service answers: whether it offers a version, and that version's details.
struct VersionInfo {
    bool valid = false;
    QString version;
    QString date;
    bool critical = false;
    QString link;
    QString changelog;
    QString info;
};
Q_DECLARE_METATYPE(VersionInfo)

// Asks the maker's update service whether a newer version exists, on demand and periodically,
// and reports each answer through versionFound. A check that fails (no answer, time-out, HTTP
// error, no JSON object) is not reported and keeps the last answer. GUI thread only.
class VersionChecker : public QObject
{
    Q_OBJECT
public:
    // The service's address; empty means the repository host's "/repo/version.php". The request
    // address is built from it at the first asynchronous check and kept for the process's life.
    static QString baseUrl;

    static VersionChecker *Instance();

    // Periodic checks on or off; the period is max(seconds, 5). Switching on checks at once.
    static void StartChecking(bool enable, int seconds);
    // The period of the running periodic checks in seconds; 0 while they are off.
    static int CheckPeriodSeconds();
    static VersionInfo LastVersion();
    // One check now, unless one is in flight or the last one started less than 5 s ago.
    static void FindNewVersionAsync();

    // Blocking checks: one GET in a local event loop; a good answer is stored and returned (an
    // empty record after a failure); nothing is emitted.
    static VersionInfo findNewVersion(const QString &locale);
    static VersionInfo findNewVersion(const QString &app, const QString &version, const QString &locale);

    // baseUrl (or its default) with the query app, version, locale and platform. Without a
    // configured address it has no host, and a request to it is not sent.
    static QString fetchUrl(const QString &app, const QString &version, const QString &locale);
    // The answer as a record: missing keys, or keys of another type, stay empty or false.
    static VersionInfo parseVersionInfo(const QByteArray &bytes);

signals:
    void versionFound(VersionInfo info);

private:
    VersionChecker();

    // A check of the period (the one at switching on and each tick) or one asked for.
    enum class CheckKind { Periodic, Asked };
    void checkAsync(CheckKind kind);
    void onReplyFinished(QNetworkReply *reply);
    // Parses a good answer; false (nothing stored) for anything that is not a JSON object.
    static bool acceptAnswer(const QByteArray &bytes, VersionInfo *info);

    VersionInfo m_last;
    qint64 m_lastCheckMs = 0; // on the steady clock; 0 before the first check
    CheckKind m_lastCheckKind = CheckKind::Asked;
    bool m_idle = true;
    bool m_enabled = false;
    QString m_requestUrl;
    QTimer *m_timer = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};

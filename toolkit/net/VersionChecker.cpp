/*
 * Asks a web service about the program's newest version and keeps the last accepted answer in a
 * single instance. The timer and FindNewVersionAsync both go through checkAsync, which sends at
 * most one request at a time; onReplyFinished then stores the answer and emits versionFound.
 * findNewVersion instead blocks in HttpHelper, returns the answer and stores it without a signal.
 * Both ways build the address in fetchUrl and read the answer in acceptAnswer.
 */
#include "toolkit/net/VersionChecker.h"

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/SteadyClock.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <climits>

namespace {

constexpr int MinimumPeriodSeconds = 5;
constexpr qint64 DebounceMs = 5000;

} // namespace

QString VersionChecker::baseUrl;

VersionChecker::VersionChecker() : QObject(nullptr) {}

VersionChecker *VersionChecker::Instance()
{
    // The object belongs to the thread of the first call, and that thread must run an event loop
    // for the timer and the replies to work. Registering the type lets VersionInfo pass through
    // queued signal connections.
    static VersionChecker *instance = [] {
        qRegisterMetaType<VersionInfo>("VersionInfo");
        return new VersionChecker;
    }();
    return instance;
}

void VersionChecker::StartChecking(bool enable, int seconds)
{
    VersionChecker *checker = Instance();
    if (!checker->m_timer) {
        checker->m_timer = new QTimer(checker);
        checker->m_timer->setTimerType(Qt::PreciseTimer);
        connect(checker->m_timer, &QTimer::timeout, checker, [checker] { checker->checkAsync(CheckKind::Periodic); });
    }
    // A call that does not change the state ends here, before `seconds` is looked at; a new period
    // takes effect only after switching off and on again.
    if (enable == checker->m_enabled)
        return;
    checker->m_enabled = enable;
    if (enable) {
        // Computed in 64 bits and then cut to what the timer takes: 2 s is raised to 5000 ms, and
        // 3000000 s would be 3000000000 ms, which becomes INT_MAX.
        const qint64 periodMs = qint64(qMax(seconds, MinimumPeriodSeconds)) * 1000;
        checker->m_timer->start(int(qMin<qint64>(periodMs, INT_MAX)));
        // The timer first fires after a whole period, so the first check is started here.
        checker->checkAsync(CheckKind::Periodic);
    } else {
        checker->m_timer->stop();
    }
}

int VersionChecker::CheckPeriodSeconds()
{
    const VersionChecker *checker = Instance();
    return checker->m_timer && checker->m_timer->isActive() ? checker->m_timer->interval() / 1000 : 0;
}

VersionInfo VersionChecker::LastVersion()
{
    return Instance()->m_last;
}

void VersionChecker::FindNewVersionAsync()
{
    Instance()->checkAsync(CheckKind::Asked);
}

void VersionChecker::checkAsync(CheckKind kind)
{
    // The 5 s hold-off keeps asked checks from piling up; it never holds a tick of the period
    // back after the period's previous check, which may have started a little late: that would
    // skip a whole period.
    const qint64 now = SteadyClock::nowMs();
    const bool periodAfterPeriod = kind == CheckKind::Periodic && m_lastCheckKind == CheckKind::Periodic;
    // A last time of 0 means no check yet. An asked check 3000 ms after any other is held off; one
    // after 5000 ms goes ahead. A check held off or made while a request runs is dropped, not
    // queued.
    const bool heldOff = m_lastCheckMs != 0 && !periodAfterPeriod && now - m_lastCheckMs < DebounceMs;
    if (!m_idle || heldOff)
        return;
    // Noted before the address is tested, so an attempt refused for lack of a host counts for the
    // hold-off too.
    m_lastCheckMs = now;
    m_lastCheckKind = kind;

    // The address is kept from the first check that could be sent.
    const QString address = m_requestUrl.isEmpty() ? fetchUrl(QCoreApplication::applicationName(),
                                                              AppHelper::appVersion(true), QLocale::system().name())
                                                   : m_requestUrl;
    const QUrl url(address, QUrl::TolerantMode);
    if (!HttpHelper::isSendable(url))
        return;
    // Stored only after the host test, so an address configured later is still picked up by the
    // next check.
    m_requestUrl = address;

    // Set only when a request will really go out; onReplyFinished sets it back, and the earlier
    // returns leave further checks possible.
    m_idle = false;
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::finished, this, &VersionChecker::onReplyFinished,
                Qt::QueuedConnection);
    }
    HttpHelper::limit(m_manager->get(HttpHelper::serviceRequest(url)), ServiceConfig::requestTimeoutMs());
}

void VersionChecker::onReplyFinished(QNetworkReply *reply)
{
    // A reply cancelled by the time-out is closed and has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const bool succeeded = reply->error() == QNetworkReply::NoError;
    const QString failure = reply->errorString();
    reply->deleteLater();
    // Free again before versionFound is emitted and before the failure return, so neither outcome
    // blocks the next check.
    m_idle = true;

    VersionInfo info;
    // The body is parsed only after a successful reply. On failure m_last keeps the earlier answer
    // and no signal is sent.
    if (!succeeded || !acceptAnswer(body, &info)) {
        GlobalConsole::writeLine(QStringLiteral("Version check failed: ")
                                 + (succeeded ? QStringLiteral("the answer is not a JSON object") : failure));
        return;
    }
    m_last = info;
    emit versionFound(info);
}

VersionInfo VersionChecker::findNewVersion(const QString &locale)
{
    return findNewVersion(QCoreApplication::applicationName(), AppHelper::appVersion(true), locale);
}

VersionInfo VersionChecker::findNewVersion(const QString &app, const QString &version, const QString &locale)
{
    bool succeeded = false;
    const QByteArray body = HttpHelper::get(fetchUrl(app, version, locale), &succeeded);
    VersionInfo info;
    // After a failed request or an answer that is not an object the caller gets a default
    // VersionInfo, and m_last stays as it was.
    if (succeeded && acceptAnswer(body, &info))
        Instance()->m_last = info;
    return info;
}

QString VersionChecker::fetchUrl(const QString &app, const QString &version, const QString &locale)
{
    // A baseUrl that is set wins over ServiceConfig. With neither configured the result has no
    // host, and isSendable refuses it.
    const QString base = baseUrl.isEmpty()
                             ? ServiceConfig::address(ServiceConfig::Service::Repository,
                                                      QString::fromLatin1(ServiceConfig::RepositoryVersionPath))
                             : baseUrl;
    return HttpHelper::withQuery(base, {{QStringLiteral("app"), app},
                                        {QStringLiteral("version"), version},
                                        {QStringLiteral("locale"), locale},
                                        {QStringLiteral("platform"), AppHelper::OS()}});
}

VersionInfo VersionChecker::parseVersionInfo(const QByteArray &bytes)
{
    // The verdict of acceptAnswer is dropped, so bytes that are not a JSON object simply give
    // default fields.
    VersionInfo info;
    acceptAnswer(bytes, &info);
    return info;
}

// Missing members and members of another type read as false or empty: "valid": "yes" gives false,
// because toBool converts only JSON booleans. Only the outer form decides the result, so "{}" is
// accepted with blank fields while "[]" is refused.
bool VersionChecker::acceptAnswer(const QByteArray &bytes, VersionInfo *info)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject answer = document.object();
    *info = VersionInfo();
    info->valid = answer.value(QStringLiteral("valid")).toBool();
    info->version = answer.value(QStringLiteral("version")).toString();
    info->date = answer.value(QStringLiteral("date")).toString();
    info->critical = answer.value(QStringLiteral("critical")).toBool();
    info->link = answer.value(QStringLiteral("link")).toString();
    info->changelog = answer.value(QStringLiteral("changelog")).toString();
    info->info = answer.value(QStringLiteral("info")).toString();
    return document.isObject();
}

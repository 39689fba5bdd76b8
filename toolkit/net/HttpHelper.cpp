/*
 * Sends GET and form POST requests and holds the calling thread in a local event loop until the
 * reply has finished. The get and post calls, with their JSON forms, all end in send, which asks
 * ServiceDeadline how long it may wait and refuses to start when nothing is left. Each request has
 * two limits: a transfer time-out for silence on the line, and a timer from limit for the total
 * time. serviceRequest, limit and isSendable do not block, so VersionChecker uses them for its
 * asynchronous requests.
 */
#include "toolkit/net/HttpHelper.h"

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/net/ServiceConfig.h"
#include "toolkit/net/ServiceDeadline.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Percent-encoding leaves only ASCII characters, so reading the result as Latin-1 loses nothing:
// "a+b" becomes "a%2Bb".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Sends one request and waits for its end; a POST when `formBody` is given.
QByteArray send(const QString &address, const QByteArray *formBody, bool *succeeded)
{
    // Set first, so that each early return below reports a failure.
    if (succeeded)
        *succeeded = false;
    const QUrl url(address, QUrl::TolerantMode);
    if (!HttpHelper::isSendable(url))
        return QByteArray();
    const int allowedMs = ServiceDeadline::allowedMs();
    if (allowedMs <= 0) {
        GlobalConsole::writeLine(QStringLiteral("HTTP request not sent, the time for the services during ")
                                 + ServiceDeadline::purpose() + QStringLiteral(" is up: ") + HttpHelper::printable(url));
        return QByteArray();
    }

    QEventLoop loop;
    QNetworkAccessManager manager;
    // Connected before the request is sent, so the end of the reply cannot be missed.
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    QNetworkRequest request = HttpHelper::serviceRequest(url);
    QNetworkReply *reply = nullptr;
    if (formBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = manager.post(request, *formBody);
    } else {
        reply = manager.get(request);
    }
    HttpHelper::limit(reply, allowedMs);
    // A reply that has already finished would not end the loop again, and exec would wait for a
    // signal that is past.
    if (!reply->isFinished())
        loop.exec();
    // Deletion is only scheduled here, so the reply can still be read below.
    reply->deleteLater();
    if (!reply->isFinished()) {
        // The loop ended without the reply: the program closes. What came so far is no answer.
        reply->abort();
        GlobalConsole::writeLine(QStringLiteral("HTTP request given up, the program closes: ") + HttpHelper::printable(url));
        return QByteArray();
    }

    // Only the deadline cancels a request here.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        GlobalConsole::writeLine(QStringLiteral("HTTP request timed out: ") + HttpHelper::printable(url));
        return QByteArray();
    }
    // An HTTP error status such as 404 also counts as an error here, yet its body is still
    // returned.
    if (succeeded)
        *succeeded = reply->error() == QNetworkReply::NoError;
    return reply->readAll();
}

} // namespace

HttpHelper::HttpHelper(QObject *parent) : QObject(parent) {}

QByteArray HttpHelper::get(const QString &address)
{
    return send(address, nullptr, nullptr);
}

QByteArray HttpHelper::get(const QString &address, bool *succeeded)
{
    return send(address, nullptr, succeeded);
}

QJsonDocument HttpHelper::getJson(const QString &address)
{
    // An empty body gives a null document, so a failed request and an answer that is not JSON look
    // the same to the caller.
    return QJsonDocument::fromJson(get(address));
}

QByteArray HttpHelper::post(const QString &address, const QVariantMap &fields)
{
    const QByteArray body = formBody(fields);
    return send(address, &body, nullptr);
}

QJsonDocument HttpHelper::postJson(const QString &address, const QVariantMap &fields)
{
    return QJsonDocument::fromJson(post(address, fields));
}

QString HttpHelper::withQuery(const QString &address, const QList<QPair<QString, QString>> &items)
{
    QUrl url(address, QUrl::TolerantMode);
    QUrlQuery query(url);
    for (const auto &item : items)
        query.addQueryItem(encoded(item.first), encoded(item.second));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The map iterates in key order, so b = "2" and a = "x y" give "a=x%20y&b=2" whatever the order of
// insertion.
QByteArray HttpHelper::formBody(const QVariantMap &fields)
{
    QUrlQuery query;
    for (auto field = fields.cbegin(); field != fields.cend(); ++field)
        query.addQueryItem(encoded(field.key()), encoded(field.value().toString()));
    return query.query(QUrl::FullyEncoded).toUtf8();
}

QNetworkRequest HttpHelper::serviceRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Counts only time in which no bytes move, so a slow but steady reply passes it; limit bounds
    // the total.
    request.setTransferTimeout(ServiceConfig::requestTimeoutMs());
    return request;
}

void HttpHelper::limit(QNetworkReply *reply, int milliseconds)
{
    // A child of the reply, so it goes with it. Precise: a coarse timer may fire early, and a
    // shared deadline would then leave a moment for the next request.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    // At least 1 ms, so a limit of zero or less still aborts from the event loop and not inside
    // this call. The timer can fire only while the reply's thread runs an event loop.
    deadline->start(qMax(1, milliseconds));
}

bool HttpHelper::isSendable(const QUrl &url)
{
    // ServiceConfig::address gives only the path, such as "/repo/ajax.php", for a service that is
    // not configured; such a URL has no host and stops here.
    if (!url.host().isEmpty())
        return true;
    GlobalConsole::writeLine(QStringLiteral("HTTP request not sent, no service address: ") + printable(url));
    return false;
}

QString HttpHelper::printable(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

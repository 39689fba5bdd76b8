#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

class QNetworkReply;
class QUrl;

// One HTTP request as one blocking call: the calling thread waits in a local event loop (its
// timers and signals keep running) and gets the whole reply body back. Any thread that can run
// an event loop may call it. Every request is given up, with an empty body, when it has not ended
// within ServiceConfig::requestTimeoutMs() (or what a ServiceDeadline of the thread leaves); an
// address without a host is not requested at all.
class HttpHelper : public QObject
{
    Q_OBJECT
public:
    explicit HttpHelper(QObject *parent = nullptr);

    // The body as it arrived, also for an HTTP error status; empty when nothing came back.
    static QByteArray get(const QString &address);
    // The same; `succeeded` tells whether the reply came without a network or HTTP error.
    static QByteArray get(const QString &address, bool *succeeded);
    // Null when the body is empty or not JSON.
    static QJsonDocument getJson(const QString &address);
    // A form post ("application/x-www-form-urlencoded"), fields in ascending order of name, every
    // name and value percent-encoded.
    static QByteArray post(const QString &address, const QVariantMap &fields);
    static QJsonDocument postJson(const QString &address, const QVariantMap &fields);

    // The address with the items appended to its query, every key and value percent-encoded
    // ("+", "&" and "=" included), so that any text arrives as it was.
    static QString withQuery(const QString &address, const QList<QPair<QString, QString>> &items);
    // The form body of a post.
    static QByteArray formBody(const QVariantMap &fields);

    // The pieces every request of the program shares: a request with the transfer time-out set,
    // the deadline that aborts a reply not finished in time (a trickle of bytes included), and
    // the check that refuses (with a console line) an address without a host.
    static QNetworkRequest serviceRequest(const QUrl &url);
    static void limit(QNetworkReply *reply, int milliseconds);
    static bool isSendable(const QUrl &url);
    // The address without query and user information: what a console line may show.
    static QString printable(const QUrl &url);
};

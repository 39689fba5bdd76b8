#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>

// The real clients the HTTP server tests drive: curl, and a raw-socket Python client
// (http_probe.py) for what curl would tidy up or cannot hold.
namespace HttpTestClients {

struct Reply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray error;

    QByteArray header(const QByteArray &name) const;
    int headerCount(const QByteArray &name) const;
    QJsonObject json() const;
};

// curl -s -i --path-as-is with the arguments; the URL is http://127.0.0.1:<port><target>.
Reply curl(quint16 port, const QString &target, const QStringList &arguments = {});
// The arguments of a curl run, for starting it without waiting.
QStringList curlArguments(quint16 port, const QString &target, const QStringList &arguments = {});
Reply parseCurlOutput(const QByteArray &output);

// Runs http_probe.py <command> <port> <arguments> and returns its JSON report.
QJsonObject probe(const QString &command, quint16 port, const QStringList &arguments = {},
                  const QByteArray &input = {}, int timeoutMs = 60000);
QString probeScript();

} // namespace HttpTestClients

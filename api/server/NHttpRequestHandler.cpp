#include "api/server/NHttpRequestHandler.h"

#include "api/server/NHttpServer.h"

#include <httplib.h>

namespace {

void copyResponse(const HttpResponse &from, httplib::Response &to)
{
    to.status = from.status();
    for (const auto &header : from.headers()) {
        // The library counts the body itself.
        if (header.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        to.set_header(header.first.toStdString(), header.second.toStdString());
    }
    to.body.assign(from.body().constData(), size_t(from.body().size()));
}

// The Host headers of the request, when they all name one host; false when they disagree.
bool singleHost(const httplib::Request &request, QString &host)
{
    host = QString::fromStdString(request.get_header_value("Host"));
    const size_t count = request.get_header_value_count("Host");
    for (size_t i = 1; i < count; ++i) {
        if (QString::fromStdString(request.get_header_value("Host", i)).trimmed().compare(host.trimmed(), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

void NHttpRequestHandler::service(const httplib::Request &request, httplib::Response &response,
                                  const QByteArray &body)
{
    HttpResponse reply;
    QString host;
    const bool oneHost = singleHost(request, host);
    const QString target = QString::fromStdString(request.target);
    if (!oneHost) {
        // Which of them would a proxy or the host check have judged? Neither may pass.
        m_server->refuseHosts(target, reply);
    } else if (m_server->exposure() == ApiExposure::LocalOnly && !ApiHost::isLoopbackHost(host)) {
        m_server->refuseHost(host, target, reply);
    } else if (request.method != "OPTIONS") {
        // A preflight only asks what is allowed: the three cross-origin headers answer it, and
        // the command runs once, with the real request.
        QByteArray requestBody = body;
        m_server->action(QString::fromStdString(request.path), target, requestBody, reply);
    }
    copyResponse(reply, response);
}

#pragma once

#include <QByteArray>

namespace httplib {
struct Request;
struct Response;
}
class NHttpServer;

// Hands every request the listener receives to its server: the host check, the cross-origin
// preflight (answered by the three headers alone) and the request road of NHttpServer::action.
class NHttpRequestHandler
{
public:
    explicit NHttpRequestHandler(NHttpServer *server) : m_server(server) {}

    void service(const httplib::Request &request, httplib::Response &response, const QByteArray &body);

private:
    NHttpServer *m_server;
};

// Temporary stand-ins for the HTTP server's out-of-line parts, so the program and the tests link
// until the server's implementation arrives; removed then.
#include "api/server/ActionHandler.h"
#include "api/server/NHttpServer.h"

class HttpListener
{
};

bool ActionHandler::action(QMap<QString, QString>, QByteArray &, QJsonObject &)
{
    return false;
}

bool RawActionHandler::action(QMap<QString, QString>, QByteArray &, HttpResponse &)
{
    return false;
}

NHttpServer::~NHttpServer() = default;

/*
 * Builds the reference page once, in the constructor, and answers requests from the stored bytes,
 * so the server needs its commands and categories before this handler is created.
 */
#include "api/server/APIActionHandler.h"

#include "api/server/APIReferenceBuilder.h"

APIActionHandler::APIActionHandler(const QString &templatePath, HTWSServer *server)
    : RawActionHandler(QStringLiteral("api"))
    , m_server(server)
{
    APIReferenceBuilder builder(templatePath, server);
    m_page = builder.build().toUtf8();
}

bool APIActionHandler::action(QMap<QString, QString>, QByteArray &, HttpResponse &response)
{
    response.setHeader("Content-Type", "text/html; charset=UTF-8");
    // The size is taken from the UTF-8 bytes, as Content-Length counts bytes and not characters.
    response.setHeader("Content-Length", QByteArray::number(m_page.size()));
    response.write(m_page);
    return true;
}

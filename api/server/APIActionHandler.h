#pragma once

#include "api/server/ActionHandler.h"

class HTWSServer;

// Serves the API reference page for every path that begins with "/api" (any case).
class APIActionHandler : public RawActionHandler
{
    Q_OBJECT
public:
    APIActionHandler(const QString &templatePath, HTWSServer *server);
    bool action(QMap<QString, QString> args, QByteArray &body, HttpResponse &response) override;
    QByteArray page() const { return m_page; }

private:
    HTWSServer *m_server = nullptr;
    QByteArray m_page;
};

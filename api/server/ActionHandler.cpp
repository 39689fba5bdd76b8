/*
 * Base versions of both handlers: they return false and leave the reply untouched.
 */
#include "api/server/ActionHandler.h"

bool ActionHandler::action(QMap<QString, QString>, QByteArray &, QJsonObject &)
{
    return false;
}

bool RawActionHandler::action(QMap<QString, QString>, QByteArray &, HttpResponse &)
{
    return false;
}

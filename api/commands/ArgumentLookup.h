#pragma once

#include "api/server/HTWSCommand.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

// The text of the argument `name` (exact key, an empty text included). When it is absent,
// "error" shows how to call the command with it (over WebSocket also as a JSON message) and the
// result is an invalid QVariant.
QVariant getArgumentOrErrorIfNeeded(const HTWSCommand &command, Referrer referrer,
                                    const QMap<QString, QString> &args, const QString &name,
                                    QJsonObject &result);

// The text read as a decimal integer; `fallback` when it is not one.
int integerOr(const QString &text, int fallback);

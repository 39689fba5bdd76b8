#pragma once

#include "api/server/HTWSCommand.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The text of the argument `name` (exact key, an empty text included). When it is absent,
// "error" shows how to call the command with it (over WebSocket also as a JSON message) and the
// result is an invalid QVariant.
QVariant getArgumentOrErrorIfNeeded(const HTWSCommand &command, Referrer referrer,
                                    const QMap<QString, QString> &args, const QString &name,
                                    QJsonObject &result);

// The text read as a decimal whole number from `minimum` to `maximum`; nothing when it is not
// one ("abc", "1.5", "", a number beyond the range or beyond an int).
std::optional<int> wholeNumber(const QString &text, int minimum, int maximum);

// The same for the argument `name` of a command: when the text is not such a number, "error"
// names the argument, the range and the text given, and nothing is returned.
std::optional<int> wholeNumberArgument(const QString &name, const QString &text, int minimum, int maximum,
                                       QJsonObject &result);

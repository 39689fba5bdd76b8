#include "api/commands/ArgumentLookup.h"

QVariant getArgumentOrErrorIfNeeded(const HTWSCommand &command, Referrer referrer,
                                    const QMap<QString, QString> &args, const QString &name,
                                    QJsonObject &result)
{
    const auto found = args.constFind(name);
    if (found != args.constEnd())
        return QVariant(found.value());

    const QString commandName = command.name();
    QString text = QStringLiteral("Please specify '") + name + QStringLiteral("' as an argument (e.g. '")
                   + commandName + QLatin1Char('?') + name + QStringLiteral("=XXX'");
    if (referrer == Referrer::WebSocket)
        text += QStringLiteral(" or {\"command\": \"") + commandName + QStringLiteral("\", \"") + name
                + QStringLiteral("\": \"XXX\"}");
    text += QLatin1Char(')');
    result.insert(QStringLiteral("error"), text);
    return QVariant();
}

int integerOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

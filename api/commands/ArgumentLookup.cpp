/*
 * Reads command arguments and words the errors for missing or unusable ones. Both error-writing
 * functions put their text under "error" and return an empty result, so a caller only has to test
 * the result and return false.
 */
#include "api/commands/ArgumentLookup.h"

#include <climits>

QVariant getArgumentOrErrorIfNeeded(const HTWSCommand &command, Referrer referrer,
                                    const QMap<QString, QString> &args, const QString &name,
                                    QJsonObject &result)
{
    // An iterator tells a missing key from an empty text; value() would give an empty string for
    // both.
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

std::optional<int> wholeNumber(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    // toInt also clears ok for a number too large for an int, so "99999999999" is refused and not
    // wrapped.
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumberArgument(const QString &name, const QString &text, int minimum, int maximum,
                                       QJsonObject &result)
{
    const std::optional<int> value = wholeNumber(text, minimum, maximum);
    if (value)
        return value;
    // The range is named only where there is a limit: 0 to 2 gives "'id' must be a whole number
    // from 0 to 2, not '7'", while the full int range adds nothing.
    QString range;
    if (minimum == INT_MIN && maximum == INT_MAX)
        range = QString();
    else if (maximum == INT_MAX)
        range = QStringLiteral(" from ") + QString::number(minimum) + QStringLiteral(" on");
    else
        range = QStringLiteral(" from ") + QString::number(minimum) + QStringLiteral(" to ") + QString::number(maximum);
    result.insert(QStringLiteral("error"), QStringLiteral("'") + name + QStringLiteral("' must be a whole number")
                                               + range + QStringLiteral(", not '") + text + QStringLiteral("'"));
    return std::nullopt;
}

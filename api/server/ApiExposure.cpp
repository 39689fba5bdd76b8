/*
 * Decides whether a host text names the local machine by comparing text alone, with no name
 * lookup.
 */
#include "api/server/ApiExposure.h"

#include <QStringList>

namespace ApiHost {

bool isLoopbackHost(const QString &host)
{
    const QString text = host.trimmed().toLower();
    static const QStringList names = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"),
                                      QStringLiteral("[::1]")};
    for (const QString &name : names) {
        if (!text.startsWith(name))
            continue;
        const QString rest = text.mid(name.size());
        if (rest.isEmpty())
            return true;
        // Only a colon may follow the name, so "localhost.example" does not match, while
        // "localhost:8080" goes on to the digit check.
        if (!rest.startsWith(QLatin1Char(':')))
            continue;
        bool digits = true;
        // isDigit() also accepts digits of other scripts; the limit of 128 leaves 0 to 9.
        for (const QChar c : rest.midRef(1))
            digits = digits && c.isDigit() && c.unicode() < 128;
        return digits;
    }
    return false;
}

} // namespace ApiHost

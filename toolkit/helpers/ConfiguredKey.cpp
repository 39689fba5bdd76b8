/*
 * Reads a key from the environment and accepts it only if its digits survive a round trip through
 * decoding.
 */
#include "toolkit/helpers/ConfiguredKey.h"

#include "toolkit/console/GlobalConsole.h"

namespace ConfiguredKey {

QByteArray fromEnvironment(const char *variable, int size)
{
    const QByteArray text = qgetenv(variable).trimmed();
    if (text.isEmpty())
        return {};
    const QByteArray key = QByteArray::fromHex(text);
    // fromHex() skips characters that are not digits, so the size alone proves little: for size 2,
    // "12 34" decodes to two bytes, but encodes back as "1234" and is refused.
    if (key.size() == size && key.toHex() == text.toLower())
        return key;
    GlobalConsole::writeLine(QStringLiteral("%1 is not %2 hexadecimal digits; the built-in key is used")
                                 .arg(QLatin1String(variable))
                                 .arg(2 * size));
    return {};
}

} // namespace ConfiguredKey

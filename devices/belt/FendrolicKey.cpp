#include "devices/belt/FendrolicKey.h"

#include "toolkit/console/GlobalConsole.h"

#include <mutex>

namespace {

std::mutex keyMutex;
bool configured = false;
QByteArray processKey;

// The environment's key when it is well formed; a console line (without the value) otherwise.
QByteArray keyFromEnvironment()
{
    const QByteArray text = qgetenv(FendrolicKey::EnvironmentVariable).trimmed();
    if (text.isEmpty())
        return {};
    const QByteArray key = QByteArray::fromHex(text);
    if (key.size() == FendrolicKey::Size && key.toHex() == text.toLower())
        return key;
    GlobalConsole::writeLine(QStringLiteral("%1 is not 32 hexadecimal digits; the built-in belt "
                                            "key is used")
                                 .arg(QLatin1String(FendrolicKey::EnvironmentVariable)));
    return {};
}

} // namespace

QByteArray FendrolicKey::builtIn()
{
    static const unsigned char bytes[Size] = {0x3e, 0x91, 0x5c, 0x07, 0xd4, 0x28, 0xa6, 0x7f,
                                              0x12, 0xc9, 0x60, 0xeb, 0x4d, 0x85, 0x3a, 0xf1};
    return QByteArray(reinterpret_cast<const char *>(bytes), Size);
}

QByteArray FendrolicKey::get()
{
    std::lock_guard<std::mutex> locker(keyMutex);
    if (!configured) {
        const QByteArray fromEnvironment = keyFromEnvironment();
        processKey = fromEnvironment.isEmpty() ? builtIn() : fromEnvironment;
        configured = true;
    }
    return processKey;
}

bool FendrolicKey::set(const QByteArray &key)
{
    if (key.size() != Size)
        return false;
    std::lock_guard<std::mutex> locker(keyMutex);
    processKey = key;
    configured = true;
    return true;
}

void FendrolicKey::reset()
{
    std::lock_guard<std::mutex> locker(keyMutex);
    processKey.clear();
    configured = false;
}

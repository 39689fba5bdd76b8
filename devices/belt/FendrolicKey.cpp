/*
 * Holds one signing key for the whole process and settles it lazily: the first get() takes the
 * environment's key or else the built-in one, and later calls return the same until set() or
 * reset().
 */
#include "devices/belt/FendrolicKey.h"

#include "toolkit/helpers/ConfiguredKey.h"

#include <mutex>

namespace {

// Guards the flag and the key, which must change together.
std::mutex keyMutex;
bool configured = false;
QByteArray processKey;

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
        const QByteArray fromEnvironment = ConfiguredKey::fromEnvironment(EnvironmentVariable, Size);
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
    // Keeps a later get() from replacing this key with the environment's.
    configured = true;
    return true;
}

void FendrolicKey::reset()
{
    std::lock_guard<std::mutex> locker(keyMutex);
    processKey.clear();
    configured = false;
}

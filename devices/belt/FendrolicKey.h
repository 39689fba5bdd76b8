#pragma once

#include <QByteArray>

// The 16-byte key that the belt and the program share for signing commands. It is
// configuration: the built-in default holds unless TAVLIX_BELT_KEY (32 hexadecimal digits, read
// on first use) or set() gives another. The key is never logged or shown. Thread-safe.
class FendrolicKey
{
public:
    static constexpr int Size = 16;
    static constexpr const char *EnvironmentVariable = "TAVLIX_BELT_KEY";

    static QByteArray get();
    // Ignored unless 16 bytes long; returns whether the key was taken.
    static bool set(const QByteArray &key);
    // Forgets the key, so the next get() reads the environment again.
    static void reset();
    static QByteArray builtIn();
};

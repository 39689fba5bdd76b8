#pragma once

#include <QByteArray>
#include <QString>

// Turns a text into a reversible, unreadable Base64 text under a 64-bit key, and back, checking
// on the way back that the value was neither damaged nor made under another key.
//
// Stored form, before Base64: version 0x03, flags (0x01 compressed, 0x02 CRC-16 follows,
// 0x04 SHA-1 follows), then chained over the key bytes (c[i] = p[i] ^ k[i % 8] ^ c[i - 1]):
// one random byte, the CRC-16 (ISO 3309, big-endian) of the payload, the payload (UTF-8, or its
// qCompress form when that is shorter). Values are written with the CRC-16; SHA-1 values are read.
class StringScrambler
{
public:
    enum Error { NoError = 0, WrongVersion = 2, IntegrityFailed = 3 };

    // Seeds the C library's random generator from the clock, as every scrambled value starts
    // with a random byte.
    explicit StringScrambler(quint64 key);

    QString scramble(const QString &text);
    // Empty on any failure; lastError() tells which.
    QString unscramble(const QString &text);
    Error lastError() const { return m_lastError; }

    // The process-wide instance, under the program's built-in key unless TAVLIX_SCRAMBLER_KEY
    // (16 hexadecimal digits, read when the instance is made) or setProcessKey gives another.
    static StringScrambler &Instance();
    static constexpr const char *EnvironmentVariable = "TAVLIX_SCRAMBLER_KEY";
    // Configures the process-wide key (at start-up, before stored values are read). Values
    // stored under one key cannot be read under another. The key is never logged or shown.
    static void setProcessKey(quint64 key);

private:
    QByteArray chainEncode(QByteArray bytes) const;
    QByteArray chainDecode(QByteArray bytes) const;
    QString fail(Error error);

    quint64 m_key;
    Error m_lastError = NoError;
};

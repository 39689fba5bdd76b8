/*
 * Two mirrored pipelines: scramble compresses, checksums, chains and Base64-encodes a text, and
 * unscramble undoes those steps in reverse order. Both draw their key bytes from m_key, so a value
 * has to be read under the key it was written with. Each call leaves its outcome in m_lastError,
 * overwriting that of the call before.
 */
#include "toolkit/helpers/StringScrambler.h"

#include "toolkit/helpers/ConfiguredKey.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtGlobal>

#include <cstdlib>

namespace {

constexpr char Version = 0x03;
constexpr char Compressed = 0x01;
constexpr char WithChecksum = 0x02;
constexpr char WithSha1 = 0x04;
constexpr int Sha1Size = 20;

// The program's own key; the environment or setProcessKey may replace it.
constexpr quint64 BuiltInKey = 0x5A3C96E1B7240F8DULL;
constexpr int KeyBytes = 8;

// Byte 0 is the lowest eight bits of the key. The index wraps after eight, so 9 picks the same
// byte as 1, bits 8 to 15.
quint8 keyByte(quint64 key, int index)
{
    return quint8(key >> (8 * (index % 8)));
}

quint16 checksum(const QByteArray &bytes)
{
    return qChecksum(bytes.constData(), uint(bytes.size()));
}

} // namespace

StringScrambler::StringScrambler(quint64 key) : m_key(key)
{
    std::srand(uint(QDateTime::currentMSecsSinceEpoch() & 0xFFFF));
}

QString StringScrambler::scramble(const QString &text)
{
    QByteArray data = text.toUtf8();
    char flags = 0;
    const QByteArray compressed = qCompress(data, 9);
    // qCompress adds a length and a zlib header, so short texts often grow; those are stored as
    // they are, with the flag clear.
    if (compressed.size() < data.size()) {
        data = compressed;
        flags |= Compressed;
    }
    flags |= WithChecksum;
    // Taken after any compression, so that unscramble can verify the payload before decompressing
    // it.
    const quint16 crc = checksum(data);

    QByteArray body;
    body.reserve(data.size() + 3);
    // Each encoded byte feeds the next, so this random byte alters all that follow.
    body.append(char(std::rand() & 0xFF));
    body.append(char(crc >> 8));
    body.append(char(crc & 0xFF));
    body.append(data);

    QByteArray result;
    // Version and flags stay outside the chain, as unscramble needs them before it decodes.
    result.append(Version);
    result.append(flags);
    result.append(chainEncode(body));
    m_lastError = NoError;
    return QString::fromLatin1(result.toBase64());
}

QString StringScrambler::unscramble(const QString &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    if (bytes.size() < 3)
        return fail(IntegrityFailed);
    if (bytes.at(0) != Version) {
        qWarning("Invalid version or not a cyphertext.");
        return fail(WrongVersion);
    }
    const char flags = bytes.at(1);
    // The random byte is dropped only after decoding: the next byte is chained to it, and its
    // place keeps the key index aligned.
    QByteArray data = chainDecode(bytes.mid(2)).mid(1);

    if (flags & WithChecksum) {
        if (data.size() < 2)
            return fail(IntegrityFailed);
        // The quint8 casts prevent sign extension: 0x12 and 0xF0 give 0x12F0.
        const quint16 stored = quint16((quint8(data.at(0)) << 8) | quint8(data.at(1)));
        data.remove(0, 2);
        if (stored != checksum(data))
            return fail(IntegrityFailed);
    } else if (flags & WithSha1) {
        if (data.size() < Sha1Size)
            return fail(IntegrityFailed);
        const QByteArray stored = data.left(Sha1Size);
        data.remove(0, Sha1Size);
        if (stored != QCryptographicHash::hash(data, QCryptographicHash::Sha1))
            return fail(IntegrityFailed);
    }
    if (flags & Compressed) {
        // qUncompress gives nothing for a damaged stream; only an empty text may decompress to nothing.
        const bool emptyExpected = data.startsWith(QByteArray(4, '\0'));
        data = qUncompress(data);
        if (data.isEmpty() && !emptyExpected)
            return fail(IntegrityFailed);
    }
    m_lastError = NoError;
    return QString::fromUtf8(data);
}

QByteArray StringScrambler::chainEncode(QByteArray bytes) const
{
    quint8 previous = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        // With key bytes 0x10, 0x20 and input 0x01, 0x02 the output is 0x11, then 0x02 ^ 0x20 ^
        // 0x11 = 0x33.
        previous = quint8(bytes.at(i)) ^ keyByte(m_key, i) ^ previous;
        bytes[i] = char(previous);
    }
    return bytes;
}

QByteArray StringScrambler::chainDecode(QByteArray bytes) const
{
    quint8 previous = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        // Kept before the overwrite, because the next byte is undone with the encoded value.
        const quint8 cipher = quint8(bytes.at(i));
        bytes[i] = char(cipher ^ keyByte(m_key, i) ^ previous);
        previous = cipher;
    }
    return bytes;
}

QString StringScrambler::fail(Error error)
{
    m_lastError = error;
    return QString();
}

StringScrambler &StringScrambler::Instance()
{
    static StringScrambler *instance = [] {
        // Written as 16 hexadecimal digits, most significant first.
        const QByteArray configured = ConfiguredKey::fromEnvironment(EnvironmentVariable, KeyBytes);
        return new StringScrambler(configured.isEmpty() ? BuiltInKey : configured.toHex().toULongLong(nullptr, 16));
    }();
    return *instance;
}

void StringScrambler::setProcessKey(quint64 key)
{
    // Instance() first reads the environment if it has not yet, so the key given here wins.
    Instance().m_key = key;
}

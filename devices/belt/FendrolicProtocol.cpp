/*
 * Builds and signs the belt's commands and decodes its data, calibration and impedance records.
 * Commands are laid out field by field, tagged, and widened as the last step. The decoders share
 * FieldReader, which moves forward only when a field fits, so a short record shows up as a failed
 * read. Nothing is kept between calls except the UUID constants.
 */
#include "devices/belt/FendrolicProtocol.h"

#include "devices/belt/AesCbcCipher.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>

namespace FendrolicProtocol {

namespace {

// The offset codes and the full-scale values follow the reference directly.
constexpr int CalibrationReferenceOffset = 4;

// Reads fields front to back and refuses any that would run past the end.
class FieldReader
{
public:
    explicit FieldReader(const QByteArray &bytes, int position = 0)
        : m_bytes(bytes), m_position(position)
    {
    }

    // As with the other readers, a field that does not fit leaves both the value and the position
    // unchanged.
    bool signed8(qint32 *value)
    {
        if (!has(1))
            return false;
        *value = qint8(byte(0));
        m_position += 1;
        return true;
    }

    // The bytes FE FF form 0xFFFE, which the cast to qint16 turns into -2.
    bool signed16LittleEndian(qint32 *value)
    {
        if (!has(2))
            return false;
        *value = qint16(byte(0) | (byte(1) << 8));
        m_position += 2;
        return true;
    }

    bool signed24BigEndian(qint32 *value)
    {
        if (!has(3))
            return false;
        // The sign bit of a 24-bit value is 0x800000: FF FF FE is 16777214, less 16777216 gives
        // -2.
        const qint32 unsignedValue = (byte(0) << 16) | (byte(1) << 8) | byte(2);
        *value = unsignedValue >= 0x800000 ? unsignedValue - 0x1000000 : unsignedValue;
        m_position += 3;
        return true;
    }

    bool unsigned32LittleEndian(quint32 *value)
    {
        if (!has(4))
            return false;
        *value = qFromLittleEndian<quint32>(m_bytes.constData() + m_position);
        m_position += 4;
        return true;
    }

    bool skip(int size)
    {
        if (!has(size))
            return false;
        m_position += size;
        return true;
    }

private:
    // With 10 bytes and position 8, a field of 2 fits and one of 3 does not. A start position
    // beyond the end makes every read fail.
    bool has(int size) const { return m_position <= m_bytes.size() - size; }
    // The byte `index` places after the current position, as 0..255.
    int byte(int index) const { return quint8(m_bytes.at(m_position + index)); }

    // Only a reference: the array must outlive the reader.
    const QByteArray &m_bytes;
    int m_position;
};

QByteArray widened(const QByteArray &bytes)
{
    QByteArray wire;
    wire.reserve(4 * bytes.size());
    for (char byte : bytes) {
        // The cast to quint8 makes the test independent of whether char is signed on the platform.
        const char sign = (quint8(byte) & 0x80) ? char(0xFF) : char(0x00);
        wire.append(sign).append(sign).append(sign).append(byte);
    }
    return wire;
}

// The fields of the start and impedance commands, big-endian, in order.
QByteArray command(quint8 mode, quint8 rateField)
{
    QByteArray bytes;
    const auto put8 = [&bytes](quint8 value) { bytes.append(char(value)); };
    const auto put16 = [&bytes](qint16 value) {
        char field[2];
        qToBigEndian(value, field);
        bytes.append(field, 2);
    };
    const auto put32 = [&bytes](qint32 value) {
        char field[4];
        qToBigEndian(value, field);
        bytes.append(field, 4);
    };
    // The order and widths are the wire layout, 18 bytes in total; changing one put shifts all
    // fields after it. The mode is 0 for data and 1 for impedance, and the -1 goes out as FF FF.
    put8(0x01);
    put8(mode);
    put8(0);
    put8(rateField);
    put8(0);
    put16(-1);
    put8(0);
    put8(2);
    put8(25);
    put32(30);
    put16(0);
    put16(2);
    return bytes;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the other UUID functions work the same way.
const QBluetoothUuid &controlService()
{
    static const QBluetoothUuid uuid(QStringLiteral("{a183c5a7-1e93-8deb-a113-e8d5bb5581db}"));
    return uuid;
}

const QBluetoothUuid &commandCharacteristic()
{
    static const QBluetoothUuid uuid(QStringLiteral("{7395ca15-5997-5a1b-a138-75a7a573b8e5}"));
    return uuid;
}

const QBluetoothUuid &calibrationCharacteristic()
{
    static const QBluetoothUuid uuid(QStringLiteral("{13553757-7d95-5fd9-91b3-87cf759abc79}"));
    return uuid;
}

const QBluetoothUuid &dataService()
{
    static const QBluetoothUuid uuid(QStringLiteral("{5775ab91-ee53-57e1-a77b-1c87183bd78c}"));
    return uuid;
}

const QBluetoothUuid &dataCharacteristic()
{
    static const QBluetoothUuid uuid(QStringLiteral("{75851135-953a-7739-c781-5a935531397a}"));
    return uuid;
}

const QBluetoothUuid &impedanceCharacteristic()
{
    static const QBluetoothUuid uuid(QStringLiteral("{7cece531-5773-5598-b885-5c193377de57}"));
    return uuid;
}

int supportedRate(int rate)
{
    switch (rate) {
    case 125:
    case 250:
    case 500:
    case 1000:
        return rate;
    default:
        return 125;
    }
}

int rateCode(int rate)
{
    // Goes through supportedRate again, so an unsupported rate such as 300 gets code 0, the same
    // as 125.
    switch (supportedRate(rate)) {
    case 250: return 1;
    case 500: return 2;
    case 1000: return 3;
    default: return 0;
    }
}

QByteArray startCommand(int rateCode) { return command(0, quint8(rateCode)); }

QByteArray impedanceCommand() { return command(1, 1); }

QByteArray stopCommand() { return QByteArray(1, char(0x02)); }

QByteArray commandTag(const QByteArray &command, const QByteArray &key)
{
    // The digest is 32 bytes, exactly two cipher blocks, so no zero bytes are added and the tag is
    // 32 bytes too. The tag is empty when the key is not 16 bytes long.
    const QByteArray digest = QCryptographicHash::hash(command, QCryptographicHash::Sha256);
    return AesCbcCipher::encrypt(digest, key, QByteArray(AesCbcCipher::BlockSize, '\0'));
}

QByteArray signCommand(const QByteArray &command, const QByteArray &key)
{
    // The tag covers the command before widening. An 18-byte command goes out as (18 + 32) x 4 =
    // 200 bytes, the stop byte as 132.
    return widened(command + commandTag(command, key));
}

bool decodeRaw(const QByteArray &packet, RawBlock *raw)
{
    FieldReader reader(packet);
    // This row takes 48 bytes. A whole packet is at least 108 bytes long (all 8-bit deltas) and at
    // most 312 (all fields skipped).
    for (int channel = 0; channel < ChannelCount; ++channel) {
        if (!reader.signed24BigEndian(&(*raw)[channel][0]))
            return false;
    }
    for (int sample = 1; sample < SamplesPerPacket; ++sample) {
        quint32 codes = 0;
        if (!reader.unsigned32LittleEndian(&codes))
            return false;
        for (int channel = 0; channel < ChannelCount; ++channel) {
            const qint32 previous = (*raw)[channel][sample - 1];
            qint32 &value = (*raw)[channel][sample];
            qint32 field = 0;
            // A code word of 9 (binary 1001) gives channel 0 code 1, channel 1 code 2 and the
            // others code 0, so the row has 4 + 2 + 3 + 14 = 23 bytes.
            switch ((codes >> (2 * channel)) & 0x3) {
            case 0:
                if (!reader.signed8(&field))
                    return false;
                value = previous + field;
                break;
            case 1:
                if (!reader.signed16LittleEndian(&field))
                    return false;
                // Deltas add up along the channel: 1000 followed by +5 and -8 gives 1005 and 997.
                value = previous + field;
                break;
            case 2:
                if (!reader.signed24BigEndian(&value))
                    return false;
                break;
            default:
                // The bytes must be stepped over, or the following channels would be read from the
                // wrong place. A delta in the next row counts from the 0 stored here.
                if (!reader.skip(4))
                    return false;
                value = 0;
                break;
            }
        }
    }
    return true;
}

bool parseCalibration(const QByteArray &value, CalibrationRecord *record)
{
    FieldReader reader(value, CalibrationReferenceOffset);
    quint32 referenceBits = 0;
    bool complete = reader.unsigned32LittleEndian(&referenceBits);
    // Copies the bit pattern instead of converting the number: 00 00 80 3F on the wire is
    // 0x3F800000, which is 1.0.
    std::memcpy(&record->reference, &referenceBits, sizeof referenceBits);
    for (int channel = 0; channel < ChannelCount; ++channel) {
        qint32 offsetCode = 0;
        // Once a field is missing, the short circuit stops all further reads. The record may then
        // be partly filled, so callers must check the result before using it.
        complete = complete && reader.signed16LittleEndian(&offsetCode);
        record->offsetCodes[channel] = qint16(offsetCode);
    }
    for (int channel = 0; channel < ChannelCount; ++channel)
        complete = complete && reader.signed24BigEndian(&record->fullScale[channel]);
    return complete;
}

QList<double> parseImpedances(const QByteArray &value)
{
    if (value.size() != ImpedanceRecordSize)
        return {};
    QList<double> impedances;
    FieldReader reader(value);
    quint32 word = 0;
    // 64 bytes are exactly 16 words, so the loop ends when the reader runs out.
    while (reader.unsigned32LittleEndian(&word)) {
        // A linear conversion: a word of 2000000 gives 40915.96 - 23703.33, about 17212.64.
        impedances.append(word < ImpedanceInvalidFrom
                              ? double(word) * 0.020457980851329924 - 23703.325309687512
                              : -1.0);
    }
    return impedances;
}

} // namespace FendrolicProtocol

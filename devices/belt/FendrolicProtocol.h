#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QVector>

#include <array>

// The belt's wire protocol: its services, its signed commands and the records it sends. Every
// record is untrusted input: each field is bounds-checked before it is read.
namespace FendrolicProtocol {

constexpr int ChannelCount = 16;
constexpr int SamplesPerPacket = 4;
constexpr int ReferenceChannel = 15;
constexpr double MicrovoltsPerUnit = 0.0242076659560245;

const QBluetoothUuid &controlService();
const QBluetoothUuid &commandCharacteristic();
const QBluetoothUuid &calibrationCharacteristic();
const QBluetoothUuid &dataService();
const QBluetoothUuid &dataCharacteristic();
const QBluetoothUuid &impedanceCharacteristic();

// 125, 250, 500 and 1000 Hz keep their value; any other rate runs at 125 Hz.
int supportedRate(int rate);
// 125 -> 0, 250 -> 1, 500 -> 2, 1000 -> 3 (a rate passed through supportedRate first).
int rateCode(int rate);

// The 18 command bytes of a start with the rate's code, of the impedance mode, and the one
// stop byte, all before signing.
QByteArray startCommand(int rateCode);
QByteArray impedanceCommand();
QByteArray stopCommand();

// The 32-byte tag of a command: its SHA-256 digest encrypted under `key` with AES-128-CBC, zero
// initialisation vector and zero padding.
QByteArray commandTag(const QByteArray &command, const QByteArray &key);
// What goes on the wire: command and tag, each byte widened to a 32-bit big-endian signed
// integer holding the byte sign-extended (00 00 00 b below 0x80, FF FF FF b otherwise).
QByteArray signCommand(const QByteArray &command, const QByteArray &key);

// Raw samples of one packet: [channel][sample].
using RawBlock = std::array<std::array<qint32, SamplesPerPacket>, ChannelCount>;

// Decodes a data packet: a first row of absolute 24-bit values, then three rows each led by a
// little-endian code word (two bits per channel, channel 0 lowest) that gives the channel's field:
// 0 an 8-bit delta, 1 a 16-bit little-endian delta, 2 an absolute 24-bit big-endian value,
// 3 four skipped bytes and a sample of 0. False, and `raw` unspecified, when the packet is too
// short for the fields it announces. Bytes after the last field are ignored.
bool decodeRaw(const QByteArray &packet, RawBlock *raw);

struct CalibrationRecord {
    float reference = 0;
    std::array<qint16, ChannelCount> offsetCodes{}; // o[c]
    std::array<qint32, ChannelCount> fullScale{};   // f[c]
};
constexpr double CalibrationUnit = 1.7881394498431353e-08;
// False when the value is shorter than a calibration record (88 bytes); later bytes are ignored.
bool parseCalibration(const QByteArray &value, CalibrationRecord *record);

constexpr int ImpedanceRecordSize = 64;
constexpr quint32 ImpedanceInvalidFrom = 0xFFFFFED8u;
// Sixteen impedances from a 64-byte record (-1 where the belt reports no value); empty for any
// other length.
QList<double> parseImpedances(const QByteArray &value);

} // namespace FendrolicProtocol

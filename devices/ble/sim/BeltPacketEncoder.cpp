/*
 * Packs one block in a single pass: the first sample of each channel, then for each later sample a
 * code word and its fields. The packet length follows the signal: 48 + 3 * (4 + 16) = 108 bytes
 * when every step fits one byte, 204 when every later sample is absolute.
 */
#include "devices/ble/sim/BeltPacketEncoder.h"

#include <algorithm>

namespace {

constexpr qint32 Smallest = -(1 << 23);
constexpr qint32 Largest = (1 << 23) - 1;

enum Code : quint32 { Step8 = 0, Step16 = 1, Absolute24 = 2, Off = 3 };

void appendBigEndian24(QByteArray &bytes, qint32 value)
{
    // Keeps the low three bytes of the two's complement: -2 goes out as FF FF FE.
    const quint32 bits = quint32(value) & 0xFFFFFF;
    bytes.append(char(bits >> 16)).append(char(bits >> 8)).append(char(bits));
}

// Cuts value to its low size bytes, which preserves a negative step that fits: -1 in one byte is
// FF.
void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char(value >> (8 * i)));
}

} // namespace

QByteArray BeltPacketEncoder::encode(const Block &samples, quint16 offChannels)
{
    const auto isOff = [offChannels](int channel) { return (offChannels >> channel) & 1; };
    // Clamps on reading, so steps are differences of the values really sent and a decoder adding
    // them up does not drift.
    const auto sample = [&samples](int channel, int index) {
        return std::clamp(samples[channel][index], Smallest, Largest);
    };

    QByteArray packet;
    for (int channel = 0; channel < Channels; ++channel)
        appendBigEndian24(packet, isOff(channel) ? 0 : sample(channel, 0));

    for (int index = 1; index < Samples; ++index) {
        quint32 codeWord = 0;
        // Held back because the code word goes first but is complete only after the last channel.
        QByteArray fields;
        for (int channel = 0; channel < Channels; ++channel) {
            quint32 code = Off;
            if (isOff(channel)) {
                appendLittleEndian(fields, 0, 4);
            } else {
                const qint32 step = sample(channel, index) - sample(channel, index - 1);
                if (step >= -128 && step <= 127) {
                    code = Step8;
                    appendLittleEndian(fields, quint32(step), 1);
                } else if (step >= -32768 && step <= 32767) {
                    code = Step16;
                    appendLittleEndian(fields, quint32(step), 2);
                } else {
                    code = Absolute24;
                    appendBigEndian24(fields, sample(channel, index));
                }
            }
            // Channel 3 with Step16 sets 1 << 6.
            codeWord |= code << (2 * channel);
        }
        appendLittleEndian(packet, codeWord, 4);
        packet += fields;
    }
    return packet;
}

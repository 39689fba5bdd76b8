#pragma once

#include <QByteArray>

#include <array>

// The simulated belt's side of its data packets: four samples of sixteen channels. The first
// sample of every channel goes out as a signed 24-bit big-endian value; each later sample with
// the smallest field that holds its step from the sample before (1 byte, 2 bytes little-endian),
// or as a 24-bit absolute value when no step field holds it. The fields of a sample follow a
// little-endian code word with two bits per channel, channel 0 lowest. A channel that is off
// sends 0 first and then code 3 with four zero bytes.
class BeltPacketEncoder
{
public:
    static constexpr int Channels = 16;
    static constexpr int Samples = 4;
    using Block = std::array<std::array<qint32, Samples>, Channels>; // [channel][sample]

    // Samples outside the 24-bit range are clamped. Bit c of offChannels switches channel c off.
    static QByteArray encode(const Block &samples, quint16 offChannels = 0);
};

#pragma once

#include <QByteArray>
#include <QList>

#include <array>

// The simulated headset's side of its data packets: rows of eight 24-bit codes go out as a
// byte stream cut into 20-byte packets, each led by a counter (one more per packet, wrapping
// at 256) and a zero byte, then 18 stream bytes, every sample big-endian. A group of four
// packets carries exactly three rows, so with the counter starting at a multiple of four every
// group that starts at such a counter starts with a row.
class HeadsetPacketEncoder
{
public:
    using Row = std::array<qint32, 8>;

    static constexpr int PacketSize = 20;
    // Microvolts per code: full scale (2^23 codes) is 400 000 microvolts.
    static constexpr double MicrovoltsPerCode = 400000.0 / 8388608.0;

    explicit HeadsetPacketEncoder(int firstCounter = 0);

    // Codes outside the 24-bit range are clamped. Returns the packets this row completed.
    QList<QByteArray> addRow(const Row &codes);

    int nextCounter() const { return m_counter; }

private:
    QByteArray m_pending;
    int m_counter;
};

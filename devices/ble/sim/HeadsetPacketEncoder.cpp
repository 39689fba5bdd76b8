/*
 * Cuts rows into packets as a continuous stream: bytes that do not fill a packet wait in m_pending
 * for the next addRow(), so one encoder serves one stream.
 */
#include "devices/ble/sim/HeadsetPacketEncoder.h"

#include <algorithm>

namespace {

constexpr qint32 Smallest = -(1 << 23);
constexpr qint32 Largest = (1 << 23) - 1;
constexpr int StreamBytesPerPacket = 18;

} // namespace

HeadsetPacketEncoder::HeadsetPacketEncoder(int firstCounter)
    : m_counter(firstCounter & 0xFF)
{
}

QList<QByteArray> HeadsetPacketEncoder::addRow(const Row &codes)
{
    for (qint32 code : codes) {
        const quint32 bits = quint32(std::clamp(code, Smallest, Largest)) & 0xFFFFFF;
        m_pending.append(char(bits >> 16)).append(char(bits >> 8)).append(char(bits));
    }
    QList<QByteArray> packets;
    // Rows have 24 bytes: the first sends one packet and leaves 6, the second one and leaves 12,
    // the third two and leaves none.
    while (m_pending.size() >= StreamBytesPerPacket) {
        QByteArray packet;
        packet.reserve(PacketSize);
        packet.append(char(m_counter)).append('\0').append(m_pending.left(StreamBytesPerPacket));
        m_pending.remove(0, StreamBytesPerPacket);
        m_counter = (m_counter + 1) & 0xFF;
        packets.append(packet);
    }
    return packets;
}

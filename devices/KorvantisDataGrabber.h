#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// Turns the headset's data notifications into channel-wise blocks in microvolts.
//
// A packet is 20 bytes: a counter (signed 8-bit), one byte the decoder does not use, and six
// 24-bit big-endian samples. Four packets with consecutive counters carry three rows of eight
// samples; the channel count (the headset's mode) decides which columns of a row reach which
// channel. Packets of any other length never enter the queue.
//
// The headset sends four packets for every three rows without pause and its counter wraps at
// 256, a multiple of four, so a group starts with a row only at counters of one remainder
// modulo four. The first group a decoder accepts fixes that remainder; later groups must share
// it. Otherwise, after a lost packet, four consecutive packets that start inside a row would be
// accepted and every later sample would land in the wrong channel.
class KorvantisDataGrabber
{
public:
    static constexpr int PacketSize = 20;
    static constexpr int PacketsPerGroup = 4;
    static constexpr int RowsPerGroup = 3;
    static constexpr int ColumnsPerRow = 8;
    // Microvolts per unit of the 32-bit sample whose top three bytes are the 24-bit sample.
    static constexpr double Scale = 1.8626451492309568e-4;

    explicit KorvantisDataGrabber(int channelCount);

    int channelCount() const { return m_channelCount; }

    // A block (outer index = channel) when the value completed a group of four packets with
    // consecutive counters in step with the earlier groups, else an empty outer vector. A group that does not line up costs its
    // oldest packet, one per call.
    QVector<QVector<float>> addData(const QByteArray &value);

private:
    // Columns of a row that feed channels 0, 1, ... in this mode; empty for an unknown mode.
    static QVector<int> columnsForMode(int channelCount);
    static int phaseOf(const QByteArray &packet);
    bool queueHoldsAGroup() const;
    QVector<QVector<float>> decodeGroup();

    int m_channelCount;
    int m_groupPhase = -1; // counter modulo 4 of the accepted groups; -1 before the first
    QVector<float> m_row;
    QList<QByteArray> m_queue;
};

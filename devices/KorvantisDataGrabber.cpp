/*
 * Collects packets in a queue until four of them line up, then joins their payloads, cuts the
 * bytes into rows of samples and hands the columns of the running mode to the channels in
 * microvolts. A call either waits, drops one packet or consumes four, so no more than three
 * packets stay queued between calls. The phase stored by the first decoded group governs which
 * later groups pass.
 */
#include "devices/KorvantisDataGrabber.h"

namespace {

constexpr int CounterOffset = 0;
constexpr int SamplesOffset = 2;
constexpr int SampleBytes = 3;

qint8 counterOf(const QByteArray &packet) { return qint8(packet.at(CounterOffset)); }

// The 32-bit signed number whose bytes, most significant first, are b0 b1 b2 0.
qint32 sampleAt(const QByteArray &bytes, int offset)
{
    // The sample sits in the top three bytes so that its sign bit becomes that of the word: FF FF
    // FF gives 0xFFFFFF00, which is -256.
    const quint32 word = (quint32(quint8(bytes.at(offset))) << 24)
                         | (quint32(quint8(bytes.at(offset + 1))) << 16)
                         | (quint32(quint8(bytes.at(offset + 2))) << 8);
    return qint32(word);
}

} // namespace

KorvantisDataGrabber::KorvantisDataGrabber(int channelCount)
    : m_channelCount(channelCount)
{
}

QVector<int> KorvantisDataGrabber::columnsForMode(int channelCount)
{
    switch (channelCount) {
    case 1: return {0, 1, 2, 3, 4, 5, 6, 7}; // eight successive samples of the one channel
    case 2: return {0, 1};
    case 4: return {0, 3, 4, 7};
    case 6: return {0, 2, 3, 4, 5, 7};
    case 8: return {0, 1, 2, 3, 4, 5, 6, 7};
    default: return {};
    }
}

QVector<QVector<float>> KorvantisDataGrabber::addData(const QByteArray &value)
{
    if (value.size() == PacketSize)
        m_queue.append(value);
    if (m_queue.size() < PacketsPerGroup)
        return {};
    if (!queueHoldsAGroup()) {
        m_queue.removeFirst();
        return {};
    }
    return decodeGroup();
}

// Counters are compared as signed bytes widened to int, without wrapping: 126 127 -128 -127
// is no group.
bool KorvantisDataGrabber::queueHoldsAGroup() const
{
    const int first = counterOf(m_queue.at(0));
    for (int i = 1; i < PacketsPerGroup; ++i) {
        if (int(counterOf(m_queue.at(i))) != first + i)
            return false;
    }
    // With phase 1 fixed by a group starting at 5, the run 7 8 9 10 is refused; two more packets
    // later 9 10 11 12 passes.
    return m_groupPhase < 0 || phaseOf(m_queue.at(0)) == m_groupPhase;
}

int KorvantisDataGrabber::phaseOf(const QByteArray &packet)
{
    return quint8(packet.at(CounterOffset)) % PacketsPerGroup;
}

QVector<QVector<float>> KorvantisDataGrabber::decodeGroup()
{
    m_groupPhase = phaseOf(m_queue.at(0));
    QByteArray buffer;
    buffer.reserve(PacketsPerGroup * (PacketSize - SamplesOffset));
    for (int i = 0; i < PacketsPerGroup; ++i)
        buffer += m_queue.takeFirst().mid(SamplesOffset);

    const QVector<int> columns = columnsForMode(m_channelCount);
    QVector<QVector<float>> block(qMax(0, m_channelCount));
    const bool oneChannel = m_channelCount == 1;
    m_row.resize(ColumnsPerRow);
    for (int row = 0; row < RowsPerGroup; ++row) {
        for (int column = 0; column < ColumnsPerRow; ++column) {
            // The four payloads make 72 bytes, 3 rows of 24, so rows cross packet borders. Row 1,
            // column 2 is sample 10, at byte 30, inside the second payload.
            const int offset = (row * ColumnsPerRow + column) * SampleBytes;
            m_row[column] = float(double(sampleAt(buffer, offset)) * Scale);
        }
        for (int i = 0; i < columns.size(); ++i)
            block[oneChannel ? 0 : i].append(m_row.at(columns.at(i)));
    }
    return block;
}

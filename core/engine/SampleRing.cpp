#include "core/engine/SampleRing.h"

#include "toolkit/helpers/LargeBuffers.h"

#include <algorithm>
#include <cstring>

void SampleRing::append(const QVector<float> &samples, int maximumLength)
{
    if (maximumLength < 1) {
        m_store = std::vector<float>();
        clear();
        return;
    }
    if (maximumLength != m_limit) {
        m_limit = maximumLength;
        if (capacity() > maximumLength)
            relayout(maximumLength);
    }
    // The store grows with the samples up to the limit: a long storage time costs memory only
    // once that many samples have come.
    const qint64 wanted = std::min<qint64>(maximumLength, qint64(m_size) + samples.size());
    if (wanted > capacity())
        relayout(int(std::min<qint64>(maximumLength, std::max<qint64>(wanted, 2 * qint64(capacity())))));

    const int cap = capacity();
    const int count = samples.size();
    const float *data = samples.constData();
    if (count >= cap) {
        std::memcpy(m_store.data(), data + (count - cap), size_t(cap) * sizeof(float));
        m_start = 0;
        m_size = cap;
        return;
    }
    const int write = (m_start + m_size) % cap;
    const int first = std::min(count, cap - write);
    std::memcpy(m_store.data() + write, data, size_t(first) * sizeof(float));
    std::memcpy(m_store.data(), data + first, size_t(count - first) * sizeof(float));
    m_size += count;
    if (m_size > cap) {
        m_start = (m_start + (m_size - cap)) % cap;
        m_size = cap;
    }
}

QVector<float> SampleRing::toVector() const
{
    QVector<float> samples = room(m_size);
    copyInto(samples);
    return samples;
}

void SampleRing::copyNewestInto(int count, QVector<float> &samples) const
{
    count = std::clamp(count, 0, m_size);
    samples.resize(count); // a smaller size keeps the room
    if (count == 0)
        return;
    const int start = (m_start + (m_size - count)) % capacity();
    const int first = std::min(count, capacity() - start);
    std::memcpy(samples.data(), m_store.data() + start, size_t(first) * sizeof(float));
    std::memcpy(samples.data() + first, m_store.data(), size_t(count - first) * sizeof(float));
}

QVector<float> SampleRing::room(int size)
{
    QVector<float> samples;
    if (size <= 0)
        return samples;
    samples.reserve(size);
    askForHugePages(samples.data(), size_t(size) * sizeof(float));
    samples.resize(size); // zeros: every page is touched here
    return samples;
}

void SampleRing::clear()
{
    m_start = 0;
    m_size = 0;
}

void SampleRing::relayout(int capacity)
{
    const QVector<float> kept = toVector();
    const int count = std::min(kept.size(), capacity);
    m_store.assign(size_t(capacity), 0.0f);
    std::memcpy(m_store.data(), kept.constData() + (kept.size() - count), size_t(count) * sizeof(float));
    m_start = 0;
    m_size = count;
}

void SampleRings::reset(int channels)
{
    m_rings.assign(size_t(std::max(channels, 0)), SampleRing());
}

void SampleRings::append(const QVector<QVector<float>> &block, int maximumLength)
{
    const size_t channels = std::min(m_rings.size(), size_t(block.size()));
    for (size_t c = 0; c < channels; ++c)
        m_rings[c].append(block.at(int(c)), maximumLength);
    if (channels > 0)
        m_end += block.at(0).size();
}

int SampleRings::countSince(const SampleRing &ring, qint64 position) const
{
    return int(std::clamp<qint64>(m_end - position, 0, ring.size()));
}

std::vector<int> SampleRings::countsSince(qint64 position) const
{
    std::vector<int> counts;
    counts.reserve(m_rings.size());
    for (const SampleRing &ring : m_rings)
        counts.push_back(countSince(ring, position));
    return counts;
}

void SampleRings::copySince(qint64 position, QVector<QVector<float>> &channels) const
{
    channels.resize(channelCount());
    for (size_t c = 0; c < m_rings.size(); ++c)
        m_rings[c].copyNewestInto(countSince(m_rings[c], position), channels[int(c)]);
}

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

void SampleRing::copyInto(QVector<float> &samples) const
{
    samples.resize(m_size); // a smaller size keeps the room
    if (m_size == 0)
        return;
    const int first = std::min(m_size, capacity() - m_start);
    std::memcpy(samples.data(), m_store.data() + m_start, size_t(first) * sizeof(float));
    std::memcpy(samples.data() + first, m_store.data(), size_t(m_size - first) * sizeof(float));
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

QVector<float> SampleRing::take()
{
    QVector<float> samples = toVector();
    clear();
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

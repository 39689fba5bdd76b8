/*
 * SampleRing holds the newest samples of one channel in a circular mapping: m_start is the oldest,
 * m_size the count, and a copy in or out takes at most two runs. SampleRings groups one ring per
 * channel and counts in m_end the samples that have passed, the scale on which callers' positions
 * are measured. To avoid storing the same samples twice, a group can follow another one: it then
 * keeps only the base's address and m_following, how many of the base's newest samples are its own
 * too. keepOwnCopy ends that by copying them.
 */
#include "core/engine/SampleRing.h"

#include "toolkit/helpers/LargeBuffers.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

void SampleRing::append(const QVector<float> &samples, int maximumLength)
{
    if (maximumLength < 1) {
        m_store.reset();
        m_capacity = 0;
        clear();
        return;
    }
    if (maximumLength != m_limit) {
        m_limit = maximumLength;
        // Shrinking keeps the newest samples that fit.
        if (capacity() > maximumLength)
            relayout(maximumLength);
    }
    // The store grows with the samples up to the limit: a long storage time costs memory only
    // once that many samples have come.
    const qint64 wanted = std::min<qint64>(maximumLength, qint64(m_size) + samples.size());
    // At least doubles, so that small blocks seldom cause a copy: 100 held in a capacity of 100
    // plus 10 new gives 200, or 150 if that is the limit.
    if (wanted > capacity())
        relayout(int(std::min<qint64>(maximumLength, std::max<qint64>(wanted, 2 * qint64(capacity())))));

    const int cap = capacity();
    const int count = samples.size();
    const float *data = samples.constData();
    // A block that fills the ring replaces everything; handled first, so the two copies below
    // cannot run over each other.
    if (count >= cap) {
        std::memcpy(m_store.get(), data + (count - cap), size_t(cap) * sizeof(float));
        m_start = 0;
        m_size = cap;
        return;
    }
    // With capacity 8, start 6 and size 5, six samples go to slots 3 to 7 and then slot 0. The
    // size would be 11, so the start moves on by 3 to slot 1, the oldest sample not overwritten.
    const int write = (m_start + m_size) % cap;
    const int first = std::min(count, cap - write);
    std::memcpy(m_store.get() + write, data, size_t(first) * sizeof(float));
    std::memcpy(m_store.get(), data + first, size_t(count - first) * sizeof(float));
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
    // Skips the older samples: the newest count of them end where the ring's content ends.
    const int start = (m_start + (m_size - count)) % capacity();
    const int first = std::min(count, capacity() - start);
    std::memcpy(samples.data(), m_store.get() + start, size_t(first) * sizeof(float));
    std::memcpy(samples.data() + first, m_store.get(), size_t(count - first) * sizeof(float));
}

QVector<float> SampleRing::room(int size)
{
    QVector<float> samples;
    if (size <= 0)
        return samples;
    samples.reserve(size);
    // Placed between reserve, which provides the address, and resize, which first writes to the
    // pages.
    askForHugePages(samples.data(), size_t(size) * sizeof(float));
    samples.resize(size); // zeros: every page is touched here
    return samples;
}

// Keeps the mapping, so the ring can fill again without a new one.
void SampleRing::clear()
{
    m_start = 0;
    m_size = 0;
}

// munmap needs the length, so the deleter carries it.
void SampleRing::Unmap::operator()(float *store) const
{
    ::munmap(store, bytes);
}

// Moves the newest samples into a new mapping, oldest at slot 0. When the mapping fails it throws
// before the old store, start and size are touched.
void SampleRing::relayout(int capacity)
{
    const size_t bytes = size_t(capacity) * sizeof(float);
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    std::unique_ptr<float[], Unmap> store(static_cast<float *>(memory), Unmap{bytes});
    const int count = std::min(m_size, capacity);
    // An empty ring may have capacity 0, which the modulo below could not take.
    if (count > 0) {
        const int start = (m_start + (m_size - count)) % m_capacity;
        const int first = std::min(count, m_capacity - start);
        std::memcpy(store.get(), m_store.get() + start, size_t(first) * sizeof(float));
        std::memcpy(store.get() + first, m_store.get(), size_t(count - first) * sizeof(float));
    }
    m_store = std::move(store);
    m_capacity = capacity;
    m_start = 0;
    m_size = count;
}

// m_end is left running, so positions taken earlier still compare with it.
void SampleRings::reset(int channels)
{
    m_rings.clear();
    m_rings.resize(size_t(std::max(channels, 0)));
    m_base = nullptr;
    m_following = 0;
    m_ownAppended = 0;
}

void SampleRings::append(const QVector<QVector<float>> &block, int maximumLength)
{
    const size_t channels = std::min(m_rings.size(), size_t(block.size()));
    for (size_t c = 0; c < channels; ++c)
        m_rings[c].append(block.at(int(c)), maximumLength);
    // The first channel's length stands for the whole block, so its channels need equal lengths.
    if (channels > 0)
        m_end += block.at(0).size();
}

// Counts a block that the base stores itself. The base's address is kept, so it must outlive the
// following or keepOwnCopy must come first.
void SampleRings::appendAlongside(const SampleRings &base, const QVector<QVector<float>> &block, int maximumLength)
{
    if (m_base && m_base != &base)
        keepOwnCopy();
    const int length = block.isEmpty() ? 0 : block.at(0).size();
    const bool empty = std::all_of(m_rings.begin(), m_rings.end(), [](const SampleRing &ring) { return ring.isEmpty(); });
    if (!m_base && !empty) {
        // A copy of its own, from before grab mode went off.
        append(block, maximumLength);
        // With a limit of 1000 and blocks of 100, the own rings are released at the tenth block.
        m_ownAppended += length;
        if (m_ownAppended < maximumLength || maximumLength < 1)
            return;
        // It took a whole ring's worth alongside the base: both hold the same newest samples.
        for (SampleRing &ring : m_rings)
            ring = SampleRing();
        m_following = maximumLength;
    } else {
        // Starts from what came here, not from what the base holds: after a first block of 100, a
        // base with 500 samples still answers 100.
        m_following = int(std::min<qint64>(qint64(m_following) + length, std::max(maximumLength, 0)));
        m_end += length;
    }
    m_base = &base;
    m_limit = std::max(maximumLength, 0);
}

// Must run while the base still holds the samples. The rings are empty while following, and m_end
// stays as it is, so positions remain valid.
void SampleRings::keepOwnCopy()
{
    m_ownAppended = 0; // blocks the base takes from now on may not come here
    if (!m_base)
        return;
    QVector<float> samples;
    for (size_t c = 0; c < m_rings.size(); ++c) {
        int size = 0;
        if (const SampleRing *ring = ringOf(c, size)) {
            ring->copyNewestInto(size, samples);
            m_rings[c].append(samples, m_limit);
        }
    }
    m_base = nullptr;
    m_following = 0;
}

// Gives the ring to read for channel c and, in size, how many of its newest samples belong to this
// group; null and 0 when the base lacks that channel.
const SampleRing *SampleRings::ringOf(size_t c, int &size) const
{
    if (!m_base) {
        size = m_rings[c].size();
        return &m_rings[c];
    }
    if (c >= m_base->m_rings.size()) {
        size = 0;
        return nullptr;
    }
    const SampleRing &ring = m_base->m_rings[c];
    size = std::min(m_following, ring.size());
    return &ring;
}

int SampleRings::countSince(int size, qint64 position) const
{
    // With m_end 1000 and 50 samples held, position 990 gives 10, position 900 gives 50 and a
    // position past the end gives 0.
    return int(std::clamp<qint64>(m_end - position, 0, size));
}

std::vector<int> SampleRings::countsSince(qint64 position) const
{
    std::vector<int> counts;
    counts.reserve(m_rings.size());
    for (size_t c = 0; c < m_rings.size(); ++c) {
        int size = 0;
        ringOf(c, size);
        counts.push_back(countSince(size, position));
    }
    return counts;
}

void SampleRings::copySince(qint64 position, QVector<QVector<float>> &channels) const
{
    // Resizing in place lets a caller that passes the same vectors again reuse their room.
    channels.resize(channelCount());
    for (size_t c = 0; c < m_rings.size(); ++c) {
        int size = 0;
        const SampleRing *ring = ringOf(c, size);
        const int count = countSince(size, position);
        if (ring)
            ring->copyNewestInto(count, channels[int(c)]);
        else
            channels[int(c)].resize(0);
    }
}

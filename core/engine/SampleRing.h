#pragma once

#include <QVector>

#include <vector>

// The newest samples of one channel, at most a given number of them, kept in a circular store:
// appending a block costs the block's samples only, however long the ring (moving a ten-second
// ring to the front for every block would cost far more than the block's processing). The
// store grows until it holds its length, then is reused; readers get the samples oldest first.
class SampleRing
{
public:
    // Appends the samples and keeps the newest maximumLength (below 1 keeps none). A smaller
    // maximum re-lays the store out, keeping the newest samples; the store grows (doubling) as
    // samples come, up to the maximum.
    void append(const QVector<float> &samples, int maximumLength);
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The samples, oldest first.
    QVector<float> toVector() const;
    // The samples, oldest first, into `samples`: no allocation and no page touched for the first
    // time when it has the room (see room()).
    void copyInto(QVector<float> &samples) const { copyNewestInto(m_size, samples); }
    // The same for the newest `count` samples (at most all of them).
    void copyNewestInto(int count, QVector<float> &samples) const;
    // A vector with room for `size` samples, every page of it touched: made outside a lock, it
    // leaves only the copying to be done under it.
    static QVector<float> room(int size);
    // Empties the ring; its store is kept.
    void clear();

private:
    void relayout(int capacity);
    int capacity() const { return int(m_store.size()); }

    std::vector<float> m_store;
    int m_limit = 0; // the maximum length last asked for
    int m_start = 0; // position of the oldest sample
    int m_size = 0;
};

// The rings of a set of channels that take each block together, and the count of samples per
// channel they ever took, which goes on when they are emptied: a reader that remembers the count
// of its last read takes what came since (see SharedHistory).
class SampleRings
{
public:
    // `channels` empty rings.
    void reset(int channels);
    int channelCount() const { return int(m_rings.size()); }
    // Appends channel c of the block to ring c (channels beyond the rings are left out) and
    // counts the block's length (channel 0's).
    void append(const QVector<QVector<float>> &block, int maximumLength);
    qint64 end() const { return m_end; }
    // How many samples of each ring came after `position` (all held for an older one).
    std::vector<int> countsSince(qint64 position) const;
    // Those samples, per channel oldest first, into `channels` (resized to the ring count; a
    // vector with the room keeps it).
    void copySince(qint64 position, QVector<QVector<float>> &channels) const;

private:
    int countSince(const SampleRing &ring, qint64 position) const;

    std::vector<SampleRing> m_rings;
    qint64 m_end = 0;
};

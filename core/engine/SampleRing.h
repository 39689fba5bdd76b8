#pragma once

#include <QVector>

#include <memory>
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
    int capacity() const { return m_capacity; }

    // Straight from the system and given back to it when replaced: a long ring's pages count
    // towards the program's memory only once samples are written to them, and the store it grew
    // out of is gone at once (a freed heap block would stay in the program).
    struct Unmap {
        size_t bytes;
        void operator()(float *store) const;
    };
    std::unique_ptr<float[], Unmap> m_store{nullptr, Unmap{0}};
    int m_capacity = 0;
    int m_limit = 0; // the maximum length last asked for
    int m_start = 0; // position of the oldest sample
    int m_size = 0;
};

// The rings of a set of channels that take each block together, and the count of samples per
// channel they ever took, which goes on when they are emptied: a reader that remembers the count
// of its last read takes what came since (see SharedHistory).
//
// A set that takes the same blocks as another, with the same maximum length (the data-grab
// histories beside the rings of the newest samples), keeps no copy of them while it holds nothing
// of its own: it reads the newest of the other set's samples instead (appendAlongside), until
// keepOwnCopy gives it one, before the two part. Taking blocks alongside again, it drops its copy
// once it has taken a whole ring's worth.
class SampleRings
{
public:
    // `channels` empty rings, following no other set.
    void reset(int channels);
    int channelCount() const { return int(m_rings.size()); }
    // Appends channel c of the block to ring c (channels beyond the rings are left out) and
    // counts the block's length (channel 0's).
    void append(const QVector<QVector<float>> &block, int maximumLength);
    // The same for a block that `base` has just taken with the same maximum length: an empty set
    // only counts it and reads it from `base` (which must outlive it).
    void appendAlongside(const SampleRings &base, const QVector<QVector<float>> &block, int maximumLength);
    // Copies what it reads from its base into rings of its own (a no-op for a set with its own).
    void keepOwnCopy();
    // True while it reads its samples from a base, holding none of its own.
    bool followsBase() const { return m_base != nullptr; }
    qint64 end() const { return m_end; }
    // How many samples of each ring came after `position` (all held for an older one).
    std::vector<int> countsSince(qint64 position) const;
    // Those samples, per channel oldest first, into `channels` (resized to the ring count; a
    // vector with the room keeps it).
    void copySince(qint64 position, QVector<QVector<float>> &channels) const;

private:
    // Ring c's samples: its own, or the newest of the base's ring c.
    const SampleRing *ringOf(size_t c, int &size) const;
    int countSince(int size, qint64 position) const;

    std::vector<SampleRing> m_rings;
    qint64 m_end = 0;
    const SampleRings *m_base = nullptr; // read while set
    int m_following = 0;                 // samples per channel read from the base
    int m_limit = 0;
    qint64 m_ownAppended = 0; // samples per channel taken alongside the base into its own copy
};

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
    void copyInto(QVector<float> &samples) const;
    // A vector with room for `size` samples, every page of it touched: made outside a lock, it
    // leaves only the copying to be done under it.
    static QVector<float> room(int size);
    // The samples, oldest first; the ring is left empty (its store is kept).
    QVector<float> take();
    void clear();

private:
    void relayout(int capacity);
    int capacity() const { return int(m_store.size()); }

    std::vector<float> m_store;
    int m_limit = 0; // the maximum length last asked for
    int m_start = 0; // position of the oldest sample
    int m_size = 0;
};

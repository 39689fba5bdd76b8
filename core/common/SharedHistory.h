#pragma once

#include <QVector>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

// A history that several readers take from, each from where it last stopped: one store for all
// of them, and per reader only a position. Entries are counted as they come, and the count goes on
// when the oldest are dropped or the history is emptied: a reader's position is the count when it
// last read, and whatever was dropped before it came back is lost to it alone.
template <typename T>
class SharedHistory
{
public:
    void append(T entry)
    {
        m_entries.push_back(std::move(entry));
        ++m_end;
    }
    void dropOldest() { m_entries.pop_front(); }
    // Keeps at most the newest `count` entries.
    void keepNewest(qint64 count)
    {
        while (qint64(m_entries.size()) > std::max<qint64>(count, 0))
            m_entries.pop_front();
    }
    void clear() { m_entries.clear(); }
    const T &oldest() const { return m_entries.front(); }
    bool isEmpty() const { return m_entries.empty(); }
    int size() const { return int(m_entries.size()); }
    // The count of entries ever appended: the position of a reader that has taken them all.
    qint64 end() const { return m_end; }
    // The entries that came after `position`, oldest first; every entry held for a position
    // older than the oldest (0 for a reader that never read).
    QVector<T> since(qint64 position) const
    {
        const qint64 count = std::clamp<qint64>(m_end - position, 0, qint64(m_entries.size()));
        QVector<T> entries;
        entries.reserve(int(count));
        std::copy(m_entries.end() - count, m_entries.end(), std::back_inserter(entries));
        return entries;
    }

private:
    std::deque<T> m_entries;
    qint64 m_end = 0;
};

#pragma once

#include "core/common/ResultRecords.h"
#include "core/common/SharedHistory.h"

// The spectra that data-grab clients take (see SharedHistory): one entry per block, each with the
// newest spectrum of every channel, so consecutive entries repeat a spectrum until the next
// window is computed. Such entries share it: an entry costs its own memory only when a channel
// has a new spectrum.
//
// Entries go when they are older than the storage time, and the oldest go while the entries hold
// more values than ValueLimit: a grab hands out every entry it has not taken in one reply, and
// each entry there carries all its values, shared or not. The API caps a reply at 640 MiB of text;
// at up to 8 characters a value ("1234.56,") 80 Mi values fit, and held as floats, all of them
// distinct, they take 320 MiB.
class SpectrumHistory
{
public:
    static constexpr qint64 ValueLimit = qint64(80) << 20;

    explicit SpectrumHistory(qint64 valueLimit = ValueLimit) : m_valueLimit(valueLimit) {}

    // Appends the entry of `spectra` at `now`. First drops the entries older than maximumAgeMs
    // before now, and those stamped later than now (from before the wall clock was set back: their
    // age is unknown, and kept they would pile up until the clock reached them again); then the
    // oldest while more than the value limit is held.
    void append(qint64 now, const ChannelDataVector &spectra, qint64 maximumAgeMs);
    void clear();

    QVector<TimestampedData> since(qint64 position) const { return m_entries.since(position); }
    qint64 end() const { return m_entries.end(); }
    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The values of all entries held, each entry counted whole.
    qint64 valueCount() const { return m_values; }

private:
    static qint64 valuesOf(const ChannelDataVector &spectra);
    void dropOldest();

    SharedHistory<TimestampedData> m_entries;
    ChannelDataVector m_newest; // the spectra of the newest entry, which the next one may share
    qint64 m_values = 0;
    qint64 m_valueLimit;
};

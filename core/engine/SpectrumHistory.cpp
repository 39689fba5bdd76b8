#include "core/engine/SpectrumHistory.h"

namespace {
// True when every channel holds the very same spectrum (not merely equal values).
bool sameSpectra(const ChannelDataVector &a, const ChannelDataVector &b)
{
    if (a.size() != b.size())
        return false;
    for (int c = 0; c < a.size(); ++c) {
        if (a.at(c).size() != b.at(c).size() || (!a.at(c).isEmpty() && a.at(c).constData() != b.at(c).constData()))
            return false;
    }
    return true;
}
} // namespace

void SpectrumHistory::append(qint64 now, const ChannelDataVector &spectra, qint64 maximumAgeMs)
{
    while (!m_entries.isEmpty()
           && (now - m_entries.oldest().timestamp > maximumAgeMs || m_entries.oldest().timestamp > now))
        dropOldest();
    // The analysers hand out each spectrum as one shared vector until they compute the next: a
    // block that computed none shares the whole list of the entry before it.
    if (!sameSpectra(spectra, m_newest))
        m_newest = spectra;
    const qint64 values = valuesOf(m_newest);
    m_entries.append(TimestampedData(now, m_newest));
    m_values += values;
    while (m_values > m_valueLimit && m_entries.size() > 1)
        dropOldest();
}

void SpectrumHistory::clear()
{
    m_entries.clear();
    m_newest = ChannelDataVector(); // readers may hold copies: no write to a shared list
    m_values = 0;
}

qint64 SpectrumHistory::valuesOf(const ChannelDataVector &spectra)
{
    qint64 values = 0;
    for (const QVector<float> &spectrum : spectra)
        values += spectrum.size();
    return values;
}

void SpectrumHistory::dropOldest()
{
    m_values -= valuesOf(m_entries.oldest().data);
    m_entries.dropOldest();
}

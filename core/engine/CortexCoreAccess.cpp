// Data-grab mode, the drains and the locked copies of what the block step writes.
#include "core/engine/CortexCore.h"

#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"

#include <utility>

namespace {

// A copy that shares no storage with the engine's container. The engine writes its containers in
// place when it holds their only reference, and Qt 5 checks that without ordering the check after
// another thread's last read of a shared copy: made under the engine's lock, this copy is the
// reader's alone.
template <typename Container>
Container unsharedCopy(const Container &container)
{
    Container copy = container;
    copy.detach();
    return copy;
}

// The same, leaving every ring empty (the list stays).
ChannelDataVector drain(std::vector<SampleRing> &rings)
{
    ChannelDataVector content;
    content.reserve(int(rings.size()));
    for (SampleRing &ring : rings)
        content.append(ring.take());
    return content;
}

} // namespace

void CortexCore::enableDataGrabMode(bool enable)
{
    onEngineThread([&] { m_dataGrabMode.store(enable); });
}

ChannelDataVector CortexCore::grabFilteredData()
{
    OwnedMutex::Locker lock(m_dataMutex);
    return drain(m_grabFilteredBuffers);
}

ChannelDataVector CortexCore::grabOriginalData()
{
    OwnedMutex::Locker lock(m_dataMutex);
    return drain(m_grabRawBuffers);
}

QVector<TimestampedData> CortexCore::grabSpectrumData()
{
    OwnedMutex::Locker lock(m_dataMutex);
    return std::exchange(m_spectrumHistory, QVector<TimestampedData>());
}

QVector<QVector<StandartRhythmSample>> CortexCore::grabLastStandartRhythms()
{
    OwnedMutex::Locker lock(m_dataMutex);
    return std::exchange(m_rhythmHistory, QList<QVector<StandartRhythmSample>>()).toVector();
}

QVector<RhythmNormSample> CortexCore::grabMetaIndexData(int index)
{
    OwnedMutex::Locker lock(m_dataMutex);
    MetaIndex *meta = metaIndex(index);
    if (!meta)
        return {};
    return std::exchange(meta->history, QVector<RhythmNormSample>());
}

// The rings' memory for a long storage time is made ready before the lock is taken: its page
// faults cost more than the copying, and under the lock they would hold the block step and every
// reader as long (over 100 ms for an hour of 8 channels at 1000 Hz).
ChannelDataVector CortexCore::copyOfRings(const std::vector<SampleRing> &rings) const
{
    std::vector<int> sizes;
    {
        OwnedMutex::Locker lock(m_dataMutex);
        for (const SampleRing &ring : rings)
            sizes.push_back(ring.size());
    }
    ChannelDataVector content;
    content.reserve(int(sizes.size()));
    for (int size : sizes)
        content.append(SampleRing::room(size + size / 16 + 1024)); // with the samples that come meanwhile
    OwnedMutex::Locker lock(m_dataMutex);
    content.resize(int(rings.size())); // the channels may have changed meanwhile
    for (size_t c = 0; c < rings.size(); ++c)
        rings[c].copyInto(content[int(c)]);
    return content;
}

ChannelDataVector CortexCore::getFilteredData() const
{
    return copyOfRings(m_filteredBuffers);
}

ChannelDataVector CortexCore::getRawData() const
{
    return copyOfRings(m_rawMontageBuffers);
}

ChannelDataVector CortexCore::getRawDeviceData() const
{
    return copyOfRings(m_rawDeviceBuffers);
}

QList<int> CortexCore::getSignalQuality() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return unsharedCopy(m_signalQuality);
}

QVector<StandartRhythmSample> CortexCore::getLastStandartRhythms() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return m_lastRhythms;
}

QVector<TimestampedData> CortexCore::getSpectrumData() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return unsharedCopy(m_spectrumHistory);
}

ChannelDataVector CortexCore::getLastSpectrum() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return lastSpectraUnlocked();
}

RhythmNormSample CortexCore::getLastMetaIndexResult(int index) const
{
    OwnedMutex::Locker lock(m_dataMutex);
    const MetaIndex *meta = metaIndex(index);
    return meta ? meta->normalizer.lastSample() : RhythmNormSample();
}

float CortexCore::getCurrentMetaIndexLevel(int index) const
{
    OwnedMutex::Locker lock(m_dataMutex);
    const MetaIndex *meta = metaIndex(index);
    return meta ? meta->normalizer.getLastValue() : 0.0f;
}

QMap<QString, double> CortexCore::customValues() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return unsharedCopy(m_currentValues);
}

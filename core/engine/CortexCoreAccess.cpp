// Data-grab mode, the grabs and the locked copies of what the block step writes.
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

// The entries of the history that came since the client's last grab of that kind; its position
// moves past them (data lock held).
template <typename History>
auto grabFromHistory(const History &history, GrabClients &clients, GrabClients::Client client, GrabClients::Kind kind)
{
    auto entries = history.since(clients.position(client, kind));
    clients.setPosition(client, kind, history.end());
    return entries;
}

} // namespace

void CortexCore::enableDataGrabMode(bool enable)
{
    onEngineThread([&] {
        m_dataGrabMode.store(enable);
        if (enable)
            return;
        // The rings of the newest samples go on without the grab histories from now on.
        OwnedMutex::Locker lock(m_dataMutex);
        m_grabRawBuffers.keepOwnCopy();
        m_grabFilteredBuffers.keepOwnCopy();
    });
}

CortexCore::GrabClient CortexCore::openGrabClient()
{
    OwnedMutex::Locker lock(m_dataMutex);
    return m_grabClients.open();
}

void CortexCore::closeGrabClient(GrabClient client)
{
    OwnedMutex::Locker lock(m_dataMutex);
    m_grabClients.close(client);
}

int CortexCore::grabClientCount() const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return m_grabClients.count();
}

ChannelDataVector CortexCore::grabFilteredData(GrabClient client)
{
    return grabFromRings(m_grabFilteredBuffers, client, GrabClients::Filtered);
}

ChannelDataVector CortexCore::grabOriginalData(GrabClient client)
{
    return grabFromRings(m_grabRawBuffers, client, GrabClients::Raw);
}

QVector<TimestampedData> CortexCore::grabSpectrumData(GrabClient client)
{
    OwnedMutex::Locker lock(m_dataMutex);
    return grabFromHistory(m_spectrumHistory, m_grabClients, client, GrabClients::Spectrum);
}

QVector<QVector<StandartRhythmSample>> CortexCore::grabLastStandartRhythms(GrabClient client)
{
    OwnedMutex::Locker lock(m_dataMutex);
    return grabFromHistory(m_rhythmHistory, m_grabClients, client, GrabClients::Rhythms);
}

QVector<RhythmNormSample> CortexCore::grabMetaIndexData(int index, GrabClient client)
{
    OwnedMutex::Locker lock(m_dataMutex);
    MetaIndex *meta = metaIndex(index);
    if (!meta)
        return {};
    const auto kind = index == Meditation ? GrabClients::Meditation : GrabClients::Concentration;
    return grabFromHistory(meta->history, m_grabClients, client, kind);
}

namespace {

// The rings' memory for a long storage time is made ready before the lock is taken: its page
// faults cost more than the copying, and under the lock they would hold the block step and every
// reader as long (over 100 ms for an hour of 8 channels at 1000 Hz). `position` gives, under the
// lock, where the copy begins; `copied` is told, under the same lock, where it ended.
template <typename Position, typename Copied>
ChannelDataVector copySince(OwnedMutex &mutex, const SampleRings &rings, Position position, Copied copied)
{
    std::vector<int> sizes;
    {
        OwnedMutex::Locker lock(mutex);
        sizes = rings.countsSince(position());
    }
    ChannelDataVector content;
    content.reserve(int(sizes.size()));
    for (int size : sizes)
        content.append(SampleRing::room(size + size / 16 + 1024)); // with the samples that come meanwhile
    OwnedMutex::Locker lock(mutex);
    rings.copySince(position(), content); // the channels may have changed meanwhile
    copied(rings.end());
    return content;
}

} // namespace

ChannelDataVector CortexCore::copyOfRings(const SampleRings &rings) const
{
    return copySince(m_dataMutex, rings, [] { return qint64(0); }, [](qint64) {});
}

ChannelDataVector CortexCore::grabFromRings(const SampleRings &rings, GrabClient client, GrabClients::Kind kind)
{
    return copySince(
        m_dataMutex, rings, [&] { return m_grabClients.position(client, kind); },
        [&](qint64 end) { m_grabClients.setPosition(client, kind, end); });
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

QVector<TimestampedData> CortexCore::getSpectrumData(GrabClient client) const
{
    OwnedMutex::Locker lock(m_dataMutex);
    return m_spectrumHistory.since(m_grabClients.position(client, GrabClients::Spectrum));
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

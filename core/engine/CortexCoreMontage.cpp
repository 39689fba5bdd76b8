// Montage channels, filter settings and the rebuild of the filter chains and buffers.
#include "core/engine/CortexCore.h"

#include "records/RecordRecovery.h"

#include "core/filters/ButterworthFilter.h"
#include "core/filters/NotchFilter.h"
#include "core/engine/RecordWriterThread.h"
#include "records/EDFWriter.h"
#include "toolkit/console/GlobalConsole.h"

#include <algorithm>

// Holds the montage and the filter settings and turns them into one filter chain per channel, with
// buffers to match. The setters pass their change to changeFilterSetting, which stores it and, if
// asked, calls recreateDataAndFilters; renaming channels and installing a montage end in the same
// rebuild. A record that cannot take the new channels is stopped before the montage changes, while
// one that can goes on with the filters marked in it. Where both locks are needed, m_dataMutex is
// taken before m_settingsMutex, and new code has to keep that order.
void CortexCore::changeFilterSetting(const std::function<void()> &change, bool recreate)
{
    onEngineThread([&] {
        {
            // The lock ends before the rebuild, which locks m_settingsMutex itself: std::mutex is
            // not recursive, so holding it on would deadlock.
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            change();
        }
        if (recreate)
            recreateDataAndFilters();
    });
}

void CortexCore::setLPF(float hz, bool recreate)
{
    // Zero means no filter, and negative values become zero: setLPF(-5) stores 0 and the next
    // chain has no low-pass. Without recreate only the number changes, and the running chains stay
    // as they are until a later rebuild.
    changeFilterSetting([&] { m_lpf = std::max(0.0f, hz); }, recreate);
}

void CortexCore::setHPF(float hz, bool recreate)
{
    changeFilterSetting([&] { m_hpf = std::max(0.0f, hz); }, recreate);
}

void CortexCore::setBSF(float hz, bool recreate)
{
    changeFilterSetting([&] { m_bsf = std::max(0.0f, hz); }, recreate);
}

void CortexCore::setBSF2(float hz, bool recreate)
{
    changeFilterSetting([&] { m_bsf2 = std::max(0.0f, hz); }, recreate);
}

void CortexCore::setLPFOrder(int order, bool recreate)
{
    // An order outside the limits is moved to the nearer one, not refused.
    changeFilterSetting([&] { m_lpfOrder = std::clamp(order, MinimumFilterOrder, MaximumFilterOrder); },
                        recreate);
}

void CortexCore::setHPFOrder(int order, bool recreate)
{
    changeFilterSetting([&] { m_hpfOrder = std::clamp(order, MinimumFilterOrder, MaximumFilterOrder); },
                        recreate);
}

void CortexCore::setFilters(float lpf, float hpf, float bsf, float bsf2)
{
    // All four cut-offs go in as one change, so the buffers are emptied and the chains rebuilt
    // once instead of four times. The filter orders stay as they were.
    changeFilterSetting(
        [&] {
            m_lpf = std::max(0.0f, lpf);
            m_hpf = std::max(0.0f, hpf);
            m_bsf = std::max(0.0f, bsf);
            m_bsf2 = std::max(0.0f, bsf2);
        },
        true);
}

bool CortexCore::setStorageTimeSeconds(int seconds)
{
    // Both limits are accepted; a refused value leaves the earlier setting in force.
    if (seconds < 1 || seconds > MaximumStorageTimeSeconds) {
        GlobalConsole::writeLine(QStringLiteral("Storage time %1 s refused: it must lie within 1..%2 s")
                                     .arg(seconds)
                                     .arg(MaximumStorageTimeSeconds));
        return false;
    }
    // Only the number is stored here; no buffer is resized.
    onEngineThread([&] {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_storageTimeSeconds = float(seconds);
    });
    return true;
}

void CortexCore::setDataFolder(const QString &folder)
{
    onEngineThread([&] {
        {
            // Held just for the assignment, so readers of the settings do not wait for the
            // recovery's disk work.
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            m_dataFolder = folder;
        }
        // Records a killed program left behind are completed before anyone lists the folder.
        RecordRecovery::recoverFolder(folder);
    });
}

bool CortexCore::setMontageChannelNames(const QStringList &names)
{
    return onEngineThread([&] {
        // Names are matched by position, so another count is refused before anything is touched.
        if (names.size() != m_montage.size())
            return false;
        // The comparison is with the names the record began with, in their order; giving the
        // channels those same names again does not stop it.
        if (m_isRecording && !recordTakesChannels(names, m_sampleRate))
            stopRecordBecause(QStringLiteral("the montage channels were renamed"));
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            for (int i = 0; i < names.size(); ++i)
                m_montage[i].name = names[i];
        }
        recreateDataAndFilters();
        // Sent after the rebuild with the locks left, so a listener finds the new names and the
        // emptied buffers.
        emit montageChanged();
        return true;
    });
}

QVector<int> CortexCore::channelIndexesFromNameString(const QString &names) const
{
    QVector<int> indexes;
    // Names are passed on as split, with no trimming. The order of the text is kept, a repeated
    // name gives a repeated index, and unknown names are dropped, so the result can be shorter
    // than the list.
    for (const QString &name : names.split(QLatin1Char(','))) {
        const int index = getMontageChannelIndex(name);
        if (index >= 0)
            indexes.append(index);
    }
    return indexes;
}

std::vector<std::unique_ptr<AbstractFilter>>
CortexCore::buildFilterChain(const MontageChannel &channel) const
{
    // The stages go in as high-pass, low-pass, then the two notches, and a cut-off of 0 leaves its
    // stage out. With hpf 0.5, lpf 0, bsf 50 and bsf2 0 the chain is a high-pass and one notch;
    // with four zeros it is empty. The design uses m_sampleRate, which must therefore be current
    // before this is called.
    std::vector<std::unique_ptr<AbstractFilter>> chain;
    if (channel.hpf > 0.0f)
        chain.push_back(std::make_unique<ButterworthFilter>(
            AbstractFilter::HighPass, channel.hpfOrder, m_sampleRate, channel.hpf, channel.hpf));
    if (channel.lpf > 0.0f)
        chain.push_back(std::make_unique<ButterworthFilter>(
            AbstractFilter::LowPass, channel.lpfOrder, m_sampleRate, channel.lpf, channel.lpf));
    if (channel.bsf > 0.0f)
        chain.push_back(std::make_unique<NotchFilter>(AbstractFilter::BandStop, m_sampleRate,
                                                      channel.bsf, NotchBandwidthHz));
    if (channel.bsf2 > 0.0f)
        chain.push_back(std::make_unique<NotchFilter>(AbstractFilter::BandStop, m_sampleRate,
                                                      channel.bsf2, NotchBandwidthHz));
    return chain;
}

void CortexCore::recreateDataAndFilters()
{
    // With no montage yet, the settings just wait in their members until installMontage brings
    // them into the channels.
    if (m_montage.isEmpty())
        return;

    QList<MontageChannel> montage = m_montage;
    for (MontageChannel &channel : montage) {
        // The engine's settings replace whatever filter values a channel came with, so an
        // installed montage does not keep its own.
        channel.lpf = m_lpf;
        channel.hpf = m_hpf;
        channel.bsf = m_bsf;
        channel.bsf2 = m_bsf2;
        channel.lpfOrder = m_lpfOrder;
        channel.hpfOrder = m_hpfOrder;
    }
    // The new chains are designed before the lock is taken; the old ones go after it is left.
    std::vector<std::vector<std::unique_ptr<AbstractFilter>>> chains;
    chains.reserve(size_t(montage.size()));
    for (const MontageChannel &channel : qAsConst(montage))
        chains.push_back(buildFilterChain(channel));

    {
        // Montage, chains and buffers change under one lock, so whoever holds it never meets
        // chains for one channel count and buffers for another.
        OwnedMutex::Locker lock(m_dataMutex);
        {
            std::lock_guard<std::mutex> settingsLock(m_settingsMutex);
            m_montage = montage;
        }
        CustomBCIAlgorithm::DeviceChannels = montageChannelNames();
        const int channels = montage.size();
        m_filteredBuffers.reset(channels);
        m_grabFilteredBuffers.reset(channels);
        m_grabRawBuffers.reset(channels);
        m_spectrumHistory.clear();
        m_filterChains.swap(chains);
        // Sized by the device's active channels, like the signal quality below, and not by the
        // montage, whose size is passed separately.
        m_rawDeviceBuffers.reset(m_activeChannelCount);
        m_signalQuality.clear();
        for (int i = 0; i < m_activeChannelCount; ++i)
            m_signalQuality.append(0);
        m_reportedRefusals = 0;
    }
    chains.clear();

    // Run after DeviceChannels has received the new names.
    for (const auto &algorithm : qAsConst(m_customAlgorithms))
        algorithm->updateChannelInfo();

    if (m_isRecording) {
        const QString text = filterAnnotationText();
        // Logged too, so a record recovered after a kill keeps the mark in both files.
        addLogItem(text, QStringLiteral("Filters"), QDateTime());
        m_recordWriter->drain(); // placed where the samples written so far end
        // Each file is asked for its own written length, so the mark sits at the end of the
        // samples that file holds.
        if (m_edfWriter)
            m_edfWriter->addAnnotation(text, int(m_edfWriter->writtenMs()), -1);
        if (m_rawWriter)
            m_rawWriter->addAnnotation(text, int(m_rawWriter->writtenMs()), -1);
    }
    emit dataRecreated();
}

QString CortexCore::filterAnnotationText() const
{
    const auto order = [](int value) {
        return value != DefaultFilterOrder ? QStringLiteral("(%1)").arg(value) : QString();
    };
    // Low-pass 30 and high-pass 0.5 at the default order with band-stop 50 give
    // "LP:30.0;HP:0.5;BS:50.0;". Any other order follows its cut-off in brackets; the second
    // band-stop appears only when set.
    QString text = QStringLiteral("LP:%1%2;HP:%3%4;BS:%5;")
                       .arg(QString::number(double(m_lpf), 'f', 1), order(m_lpfOrder),
                            QString::number(double(m_hpf), 'f', 1), order(m_hpfOrder),
                            QString::number(double(m_bsf), 'f', 1));
    if (m_bsf2 != 0.0f)
        text += QStringLiteral("BS2:%1;").arg(QString::number(double(m_bsf2), 'f', 1));
    return text;
}

void CortexCore::installMontage(const QList<MontageChannel> &montage, int activeChannelCount,
                                float sampleRate)
{
    QStringList names;
    for (const MontageChannel &channel : montage)
        names.append(channel.name);
    // Named channel by channel: a device may come back with as many channels at the same rate,
    // but other ones.
    const auto layout = [](const QStringList &channels, float rate) {
        return QStringLiteral("%1 channels (%2) at %3 Hz")
            .arg(QString::number(channels.size()), channels.join(QStringLiteral(", ")), QString::number(double(rate)));
    };
    // Names, their order and the rate must all equal the record's; a device that comes back with
    // the same layout lets the record continue.
    if (m_isRecording && !recordTakesChannels(names, sampleRate))
        stopRecordBecause(QStringLiteral("the channel layout changed from %1 to %2")
                              .arg(layout(m_recordChannelNames, m_recordSampleRate), layout(names, sampleRate)));
    {
        OwnedMutex::Locker lock(m_dataMutex);
        {
            std::lock_guard<std::mutex> settingsLock(m_settingsMutex);
            m_montage = montage;
            m_activeChannelCount = activeChannelCount;
            m_sampleRate = sampleRate;
        }
        // Emptied only here: the rebuild leaves these unfiltered samples alone, since a filter
        // change does not alter them.
        m_rawMontageBuffers.reset(montage.size());
        // Read from the rings just emptied; the rebuild below empties it too.
        m_grabRawBuffers.reset(montage.size());
    }
    // Needs the rate and channel count stored above, and takes the locks itself.
    recreateDataAndFilters();
    // Before the device's first block: a record begun as soon as the device runs has its spectra.
    makeAnalysers(true);
}

QList<MontageChannel> CortexCore::defaultMontage(const QStringList &channelNames) const
{
    QList<MontageChannel> montage;
    for (int i = 0; i < channelNames.size(); ++i) {
        MontageChannel channel(channelNames[i], i, -1, m_lpf, m_hpf, m_bsf, 1.0f);
        // The constructor takes only one band-stop and no orders, so these are set afterwards.
        channel.bsf2 = m_bsf2;
        channel.lpfOrder = m_lpfOrder;
        channel.hpfOrder = m_hpfOrder;
        montage.append(channel);
    }
    return montage;
}

#include "core/engine/CortexCore.h"

#include "core/filters/AbstractFilter.h"
#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"
#include "core/engine/OwnerThreadCalls.h"
#include "core/engine/RecordWriterThread.h"
#include "toolkit/helpers/SteadyClock.h"
#include "devices/KorvantisDevice.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QTimer>

#include <limits>

namespace {
// The record's writer takes the blocks in batches of this much data, or of what came within the
// gather time, so the engine wakes it at most once per batch instead of once per block (not at
// all at a device's pace, where the gather time ends every batch). Only a source faster than real
// time fills a batch, and each wake-up costs two thread switches. A killed program loses at most
// about one batch more than what it had written.
constexpr qint64 RecordBatchMs = 2000;
constexpr std::chrono::milliseconds RecordGatherTime{100};
// Record data not yet written beyond this holds the engine back: a slow disk must not grow the
// batches without end.
constexpr qint64 RecordQueueLimitMs = 2 * RecordBatchMs;
} // namespace

CortexCore::CortexCore(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DeviceInfo>("DeviceInfo");
    qRegisterMetaType<QBluetoothDeviceInfo>("QBluetoothDeviceInfo");
    qRegisterMetaType<CortexDataResult>("CortexDataResult");
    qRegisterMetaType<ChannelDataVector>("ChannelDataVector");
    qRegisterMetaType<QList<MontageChannel>>("QList<MontageChannel>");

    m_calls = new OwnerThreadCalls(this);
    m_recordWatch = new QTimer(this);
    m_recordWatch->setInterval(RecordWatchMs);
    connect(m_recordWatch, &QTimer::timeout, this, &CortexCore::watchRecord);
    m_recordWriter = std::make_unique<RecordWriterThread<RecordBatch>>(
        [this](const RecordBatch &batch) { writeRecordBatch(batch); }, RecordBatchMs,
        RecordGatherTime, RecordQueueLimitMs);

    const QMetaEnum keys = QMetaEnum::fromType<MetaIndexes>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        auto index = std::make_unique<MetaIndex>();
        index->name = QString::fromLatin1(keys.key(i));
        m_metaIndexes.push_back(std::move(index));
    }
}

CortexCore::~CortexCore()
{
    stopRecord();
    stopDevice();
    stopSearchAtTeardown();
    // Algorithms other threads still hold must not read this engine's values any more.
    for (const auto &algorithm : qAsConst(m_customAlgorithms))
        algorithm->setCurrentValues(nullptr);
    // Work other threads still wait for is dropped before the state it would touch goes.
    delete m_calls;
    m_calls = nullptr;
    // The record is closed, so nothing is left to write: the writer's thread ends at once.
    m_recordWriter.reset();
}

void CortexCore::setClock(Clock clock, Clock steadyClock)
{
    m_steadyClock = steadyClock ? std::move(steadyClock) : clock;
    m_clock = std::move(clock);
}

qint64 CortexCore::currentTimeMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

qint64 CortexCore::steadyTimeMs() const
{
    return m_steadyClock ? m_steadyClock() : SteadyClock::nowMs();
}

qint64 CortexCore::recordTimeMs() const
{
    return recordTimeAt(steadyTimeMs());
}

qint64 CortexCore::recordTimeAt(qint64 steadyMs) const
{
    return m_recordStartMs.load() + steadyMs - m_recordStartSteadyMs.load();
}

int CortexCore::ringLength() const
{
    // Multiplied in float; a product past the int range would be undefined when converted.
    const float length = m_sampleRate * m_storageTimeSeconds;
    constexpr float Largest = float(std::numeric_limits<int>::max() / 2);
    return length < Largest ? int(length) : int(Largest);
}

QStringList CortexCore::montageChannelNames() const
{
    QStringList names;
    names.reserve(m_montage.size());
    for (const MontageChannel &channel : m_montage)
        names.append(channel.name);
    return names;
}

MetaIndex *CortexCore::metaIndex(int index) const
{
    if (index < 0 || index >= int(m_metaIndexes.size()))
        return nullptr;
    return m_metaIndexes[size_t(index)].get();
}

// --- Settings getters -------------------------------------------------------------------------

float CortexCore::getLPF() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_lpf;
}

float CortexCore::getHPF() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_hpf;
}

float CortexCore::getBSF() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_bsf;
}

float CortexCore::getBSF2() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_bsf2;
}

int CortexCore::getLPFOrder() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_lpfOrder;
}

int CortexCore::getHPFOrder() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_hpfOrder;
}

void CortexCore::getFilters(float &lpf, float &hpf, float &bsf, float &bsf2) const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    lpf = m_lpf;
    hpf = m_hpf;
    bsf = m_bsf;
    bsf2 = m_bsf2;
}

int CortexCore::getStorageTimeSeconds() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return int(m_storageTimeSeconds);
}

float CortexCore::getCurrentDeviceFrequency() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_sampleRate;
}

float CortexCore::getSpectrumFrequencyStep() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_spectrumFrequencyStep;
}

float CortexCore::getSpectrumWindowSeconds() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_spectrumWindowSeconds;
}

float CortexCore::getSpectrumWindowStepSeconds() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_spectrumStepSeconds;
}

float CortexCore::getSpectrumHanningPercent() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_spectrumTaperPercent;
}

QVector<float> CortexCore::getCurrentSpectrumFrequencies() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (m_spectrumFrequencies.isEmpty())
        return {1.0f};
    return m_spectrumFrequencies;
}

QList<MontageChannel> CortexCore::getCurrentMontage() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_montage;
}

QStringList CortexCore::getCurrentMontageChannelNames() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return montageChannelNames();
}

int CortexCore::getMontageChannelIndex(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    for (int i = 0; i < m_montage.size(); ++i) {
        if (m_montage[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QList<std::shared_ptr<CustomBCIAlgorithm>> CortexCore::getCustomAlgoritms() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_customAlgorithms;
}

QPointer<KorvantisDevice> CortexCore::currentDevice() const
{
    // Made under the lock: the engine deletes a device only after it stopped being current.
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return QPointer<KorvantisDevice>(m_currentDevice);
}

DeviceInfo CortexCore::getCurrentDevice() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_currentDeviceInfo;
}

// The per-block step of the engine: everything one device block goes through.
#include "core/engine/CortexCore.h"

#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/common/CortexCommon.h"
#include "core/filters/AbstractFilter.h"
#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Each value is a separate bit of the mask m_reportedRefusals, so a further reason has to be 4, 8
// and so on: a 3 would count as both of these at once.
enum RefusalReason {
    MontageSizeMismatch = 1,
    ShortChannel = 2,
};

// Key of the rhythm map entry whose square root becomes a sample's amplitude.
const QString SumKey = QStringLiteral("sum");

} // namespace

// Keeps the newest maximumLength samples, oldest first. With 5 samples held, 3 added and a limit
// of 6, the excess is 2: the two oldest are overwritten and 6 remain.
void CortexCore::appendAndCropDataVector(QVector<float> &buffer, const QVector<float> &samples,
                                         int maximumLength)
{
    // A negative limit counts as 0 and empties the buffer; resize() must not get a negative size.
    maximumLength = std::max(maximumLength, 0);
    buffer += samples;
    const int excess = buffer.size() - maximumLength;
    if (excess <= 0)
        return;
    float *data = buffer.data();
    // The ranges may overlap. Moving front to back is correct here because the target starts
    // before the source.
    std::move(data + excess, data + buffer.size(), data);
    buffer.resize(maximumLength); // shrinking keeps the capacity
}

// Maps an amplitude to a quality from 0 to 100: rising up to 10, full from 10 to 30, falling to 0
// at 50. An amplitude of 5 gives 50, and 35 gives 75.
int CortexCore::signalQualityOfAmplitude(float amplitude)
{
    // A channel whose spectrum is not a number carries no usable signal.
    if (std::isnan(amplitude))
        return 0;
    if (amplitude < 10.0f)
        return int(double(amplitude) / 0.1);
    if (amplitude <= 30.0f)
        return 100;
    // Capping the amplitude at 50 keeps the fall from going below zero: 40 gives (1 - 10 / 20) *
    // 100 = 50, while 50 and 400 both give 0.
    const double falling = (1.0 - (std::min(double(amplitude), 50.0) - 30.0) / 20.0) * 100.0;
    return std::max(int(falling), 0);
}

// Takes the samples channel after channel, not interleaved, and cuts them into equal runs. With 2
// channels, 7 values become two runs of 3 and the seventh is dropped.
CortexDataResult CortexCore::addData(const QVector<float> &data)
{
    const int channels = m_activeChannelCount;
    // The channel count is tested first, as it is the divisor. Fewer values than channels would
    // make empty runs, so they give an empty result.
    if (channels <= 0 || data.size() / channels == 0)
        return CortexDataResult();
    const int length = data.size() / channels;
    ChannelDataVector block;
    block.reserve(channels);
    for (int c = 0; c < channels; ++c)
        block.append(data.mid(c * length, length));
    return addDataChannelWise(block);
}

// Takes one block through montage, filters, algorithms, spectra, indexes and record, in that
// order, since each step reads what earlier ones left. The data lock is held to the end, so
// directly connected receivers of the signals run under it. A refused block returns an empty
// result and emits nothing.
CortexDataResult CortexCore::addDataChannelWise(const QVector<QVector<float>> &block)
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "CortexCore",
               "blocks are processed on the engine's thread only");
    OwnedMutex::Locker lock(m_dataMutex);
    CortexDataResult result;
    if (!acceptsBlock(block))
        return result;

    const int blockLength = block[0].size();
    const int ring = ringLength();

    bufferDeviceChannels(block, ring);
    ChannelDataVector rawMontageBlock;
    const ChannelDataVector filtered = buildMontageChannels(
        block, blockLength, ring, m_rawWriter ? &rawMontageBlock : nullptr);
    emit newDataByChannel(filtered);

    // The algorithm list is walked over a copy: a receiver may change it meanwhile.
    const QList<std::shared_ptr<CustomBCIAlgorithm>> algorithms = m_customAlgorithms;
    // A copy of its own, so nothing done to it by processData reaches the samples that the
    // spectra, the result and the record use afterwards.
    ChannelDataVector algorithmBlock = filtered;
    for (const auto &algorithm : algorithms) {
        // These values are stored before the spectrum step, so formulas evaluated for this block
        // find them already up to date.
        if (algorithm->dataType() == CustomBCIAlgorithm::DataType_Data)
            m_currentValues[algorithm->name()] = algorithm->processData(algorithmBlock);
    }

    const qint64 now = currentTimeMs();
    QVector<StandartRhythmSample> rhythmSamples;
    // Spectra need exactly one analyser per montage channel; otherwise the block passes on with
    // samples only.
    if (int(m_analysers.size()) == filtered.size()) {
        rhythmSamples = analyseSpectra(filtered, now, result);
        // Empty when no analyser delivered a spectrum for this block: indexes, rhythm history and
        // spectrum algorithms then wait for a block that brings one.
        if (!rhythmSamples.isEmpty()) {
            updateMetaIndexes(now, ring);
            if (m_dataGrabMode.load()) {
                m_rhythmHistory.append(rhythmSamples);
                m_rhythmHistory.keepNewest(RhythmHistoryLimit);
            }
            evaluateSpectrumAlgorithms(result.spectrum, rhythmSamples);
        }
        if (m_dataGrabMode.load())
            m_spectrumHistory.append(now, lastSpectraUnlocked(), qint64(m_storageTimeSeconds * 1000.0f));
    }

    completeResult(filtered, result);
    writeBlockToRecord(filtered, rawMontageBlock, rhythmSamples, result);
    // A block without new spectra leaves the previous rhythms in place.
    if (!rhythmSamples.isEmpty())
        m_lastRhythms = rhythmSamples;

    emit newCortexDataResult(result);
    return result;
}

bool CortexCore::acceptsBlock(const ChannelDataVector &block)
{
    if (m_activeChannelCount == 0)
        return false;
    if (block.size() != m_montage.size()) {
        reportRefusalOnce(MontageSizeMismatch,
                          QStringLiteral("CortexCore: blocks of %1 channels are refused: the "
                                         "montage has %2 channels")
                              .arg(block.size())
                              .arg(m_montage.size()));
        return false;
    }
    // An empty block is dropped without a console line, unlike the refusals around it.
    if (block[0].isEmpty())
        return false;
    // Every channel is read over channel 0's length: a shorter one would be read past its end.
    const int blockLength = block[0].size();
    // Longer channels pass: buildMontageChannels cuts them to channel 0's length.
    for (int c = 1; c < block.size(); ++c) {
        if (block[c].size() < blockLength) {
            reportRefusalOnce(ShortChannel,
                              QStringLiteral("CortexCore: a block is refused: channel %1 has %2 "
                                             "samples, channel 0 has %3")
                                  .arg(c)
                                  .arg(block[c].size())
                                  .arg(blockLength));
            return false;
        }
    }
    return true;
}

// Writes one line per reason, as blocks arrive continuously and would flood the console. After
// reason 1 the mask is 1, after reason 2 it is 3, and both stay silent from then on.
void CortexCore::reportRefusalOnce(int reason, const QString &text)
{
    if (m_reportedRefusals & reason)
        return;
    m_reportedRefusals |= reason;
    GlobalConsole::writeLine(text, QDateTime::currentDateTime());
}

void CortexCore::bufferDeviceChannels(const ChannelDataVector &block, int ring)
{
    m_rawDeviceBuffers.append(block, ring); // one ring per active channel
}

// Returns one filtered channel per montage entry, in montage order, and appends the unfiltered and
// filtered forms to their rings. The unfiltered form is also handed out when rawMontageBlock is
// given.
ChannelDataVector CortexCore::buildMontageChannels(const ChannelDataVector &block, int blockLength,
                                                   int ring, ChannelDataVector *rawMontageBlock)
{
    const int inputs = std::min(m_activeChannelCount, block.size());
    // Read through a const view: connection threads may hold copies of the montage, and a
    // non-const access would detach it outside the settings lock.
    const QList<MontageChannel> &montage = std::as_const(m_montage);
    ChannelDataVector filtered;
    filtered.reserve(montage.size());
    ChannelDataVector raw;
    raw.reserve(montage.size());

    for (int j = 0; j < montage.size(); ++j) {
        const MontageChannel &channel = montage.at(j);
        QVector<float> v;
        if (channel.index >= 0 && channel.index < inputs) {
            // Shares its samples with the block until first written to; data() then detaches it.
            // The block stays unchanged, which matters because other montage entries may read the
            // same input as source or reference.
            v = block[channel.index];
            if (v.size() > blockLength)
                v.resize(blockLength);
            // A reference index out of range means no reference. Subtraction comes before scaling:
            // sample 12, reference 4 and scale 0.5 give 4.
            if (channel.referenceIndex >= 0 && channel.referenceIndex < inputs) {
                const float *reference = block[channel.referenceIndex].constData();
                float *samples = v.data();
                for (int k = 0; k < blockLength; ++k)
                    samples[k] -= reference[k];
            }
            if (channel.scale != 1.0f) {
                float *samples = v.data();
                for (int k = 0; k < blockLength; ++k)
                    samples[k] *= channel.scale;
            }
        } else {
            // A missing input becomes silence rather than being skipped, so position j still
            // matches its filter chain and analyser.
            v = QVector<float>(blockLength, 0.0f);
        }

        raw.append(v);
        QVector<float> f = v;
        // The filters run in place, each on the output of the one before, so their order matters.
        // f detaches from v here, which keeps the raw copy unfiltered; a channel without a chain
        // passes unchanged.
        if (size_t(j) < m_filterChains.size()) {
            for (const auto &filter : m_filterChains[size_t(j)])
                filter->Process(f.data(), blockLength);
        }
        filtered.append(f);
    }
    m_rawMontageBuffers.append(raw, ring);
    m_filteredBuffers.append(filtered, ring);
    if (m_dataGrabMode.load()) {
        // The same samples as the rings above: no second copy while grab mode stays on.
        m_grabRawBuffers.appendAlongside(m_rawMontageBuffers, raw, ring);
        m_grabFilteredBuffers.appendAlongside(m_filteredBuffers, filtered, ring);
    }
    if (rawMontageBlock)
        *rawMontageBlock = raw;
    return filtered;
}

// Adds a spectrum to the result for each channel visited, even an empty one, but a rhythm sample
// only where a spectrum came out. Positions in the returned vector therefore need not be channel
// numbers.
QVector<StandartRhythmSample> CortexCore::analyseSpectra(const ChannelDataVector &filtered,
                                                         qint64 now, CortexDataResult &result)
{
    MetaIndex *meditation = metaIndex(Meditation);
    MetaIndex *concentration = metaIndex(Concentration);
    QVector<StandartRhythmSample> rhythmSamples;
    // Room for exactly one sample per channel: the rhythm history keeps up to 10000 of these
    // vectors, and one grown by appending holds nearly twice the room it needs.
    rhythmSamples.reserve(filtered.size());
    result.spectrum.reserve(filtered.size());

    // The analyser count is checked on every turn: a receiver of newSignalQuality may replace
    // the analysers (a mistake that debug builds stop on).
    for (int i = 0; i < filtered.size() && size_t(i) < m_analysers.size(); ++i) {
        SpectrumAnalyzer &analyser = *m_analysers[size_t(i)];
        const QVector<float> spectrum = analyser.addDataSample(filtered[i]);
        result.spectrum.append(spectrum);
        if (!spectrum.isEmpty()) {
            const QMap<QString, float> rhythms = analyser.getLastRhythms();
            StandartRhythmSample sample;
            sample.alpha = rhythms.value(Rhythms::AlphaName);
            sample.beta = rhythms.value(Rhythms::BetaName);
            sample.gamma = rhythms.value(Rhythms::GammaName);
            sample.delta = rhythms.value(Rhythms::DeltaName);
            sample.theta = rhythms.value(Rhythms::ThetaName);
            // A sum of 400 gives an amplitude of 20, which signalQualityOfAmplitude rates 100.
            sample.amplitude = float(std::sqrt(double(rhythms.value(SumKey))));
            sample.timestamp = now;
            rhythmSamples.append(sample);

            const int quality = signalQualityOfAmplitude(sample.amplitude);
            if (i < m_signalQuality.size())
                m_signalQuality[i] = quality;
            // Channels of poor quality add nothing to the indexes. If none qualifies,
            // updateMetaIndexes finds no partial values and treats the step as a gap.
            if (quality > IndexQualityThreshold) {
                if (meditation->channels.contains(i))
                    meditation->normalizer.addPartialValue(sample.alpha);
                if (concentration->channels.contains(i))
                    concentration->normalizer.addPartialValue(sample.beta - sample.theta);
            }
        }
        // Sent once per channel, so during the loop the list mixes new qualities with those of
        // earlier steps.
        emit newSignalQuality(m_signalQuality);
    }
    return rhythmSamples;
}

// Turns the partial values gathered by analyseSpectra into one new value per index, so it has to
// run after it.
void CortexCore::updateMetaIndexes(qint64 now, int ring)
{
    const bool grab = m_dataGrabMode.load();
    const qint64 steadyNow = steadyTimeMs();
    for (const auto &index : m_metaIndexes) {
        if (index->channels.isEmpty())
            continue;
        RhythmNormalizer &normalizer = index->normalizer;
        if (normalizer.partialValuesCount() < 1) {
            normalizer.lastSample().timestamp = now;
            // A negative noDataSince means no gap is running. The last level is held through a gap
            // until the timeout has passed: with a start at 1000 and a timeout of 5000, it still
            // stands at 6000 and drops to 0 at 6001.
            if (index->noDataSince < 0)
                index->noDataSince = steadyNow;
            if (steadyNow - index->noDataSince > index->noDataTimeoutMs)
                normalizer.lastSample().level = 0.0f;
        } else {
            index->noDataSince = -1;
            normalizer.addValueFromPartial(now);
        }
        if (grab) {
            index->history.append(normalizer.lastSample());
            index->history.keepNewest(ring);
        }
    }
}

void CortexCore::evaluateSpectrumAlgorithms(ChannelDataVector spectra,
                                            QVector<StandartRhythmSample> rhythmSamples)
{
    // The algorithms get copies: what one of them changes stays out of the result.
    const QList<std::shared_ptr<CustomBCIAlgorithm>> algorithms = m_customAlgorithms;
    // The formulas share one allowance per step: a runaway one is stopped within it.
    CustomMathAlgorithm::StepBudget formulaBudget;
    // Each value is stored at once, so list order counts: a later formula can read this step's
    // value of an earlier algorithm, while an earlier one sees the later one's previous value.
    for (const auto &algorithm : algorithms) {
        const CustomBCIAlgorithm::CustomBCIAlgorithm_DataType type = algorithm->dataType();
        auto *formula = qobject_cast<CustomMathAlgorithm *>(algorithm.get());
        if (formula && !m_analysers.empty()) {
            m_currentValues[algorithm->name()] = formula->evaluate(formulaBudget);
            const FormulaStop stopped = formula->switchedOff();
            // Stops are kept by formula text, so the same formula added again through
            // addCustomBCIAlgorithm stays stopped; one that runs again is forgotten here.
            if (stopped.isOff())
                m_stoppedFormulas.insert(formula->formula(), stopped);
            else
                m_stoppedFormulas.remove(formula->formula());
        } else if (type == CustomBCIAlgorithm::DataType_Rhythms) {
            m_currentValues[algorithm->name()] = algorithm->processRhythms(rhythmSamples);
        } else if (type == CustomBCIAlgorithm::DataType_Spectrum && !m_analysers.empty()) {
            m_currentValues[algorithm->name()] =
                algorithm->processSpectrumData(spectra, m_analysers.front()->getFrequencyStep());
        }
    }
}

// Takes no lock itself: the caller must hold the data lock, as addDataChannelWise does.
ChannelDataVector CortexCore::lastSpectraUnlocked() const
{
    ChannelDataVector spectra;
    spectra.reserve(int(m_analysers.size()));
    for (const auto &analyser : m_analysers)
        spectra.append(analyser->getLastSpectrum());
    return spectra;
}

void CortexCore::completeResult(const ChannelDataVector &filtered, CortexDataResult &result) const
{
    result.signalQuality = m_signalQuality;
    result.data = filtered;
    // Channel 0 alone decides whether the block counts as having spectra; without one, the rhythm
    // and index fields keep their defaults.
    if (result.spectrum.isEmpty() || result.spectrum[0].isEmpty())
        return;
    result.hasSpectrum = true;
    result.hasRhythms = true;
    result.rhythms.reserve(int(m_analysers.size()));
    for (const auto &analyser : m_analysers)
        result.rhythms.append(analyser->getLastRhythms());
    result.hasMeditation = true;
    // Already brought up to date by updateMetaIndexes for this block, which is why the result is
    // completed after the spectrum step.
    result.meditation = metaIndex(Meditation)->normalizer.lastSample();
    result.hasConcentration = true;
    result.concentration = metaIndex(Concentration)->normalizer.lastSample();
}

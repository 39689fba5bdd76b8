// Spectrum analysers and the metering of the two mental-state indexes.
#include "core/engine/CortexCore.h"

#include "core/common/CortexCommon.h"
#include "core/indexes/MetaIndex.h"
#include "core/spectrum/SpectrumAnalyzer.h"

// Keeps a spectrum analyser for each montage channel in step with the last requested window, step
// and taper, and sets up the normalisers behind the mental-state indexes. A request is stored
// first and the analysers are built from it, so installMontage can build them again for a new
// device without being told the settings. Both kinds of start hand their work to onEngineThread.
// m_dataMutex covers the exchange of analysers and the normalisers, while m_settingsMutex covers
// the spectrum values published for readers.
bool CortexCore::startSpectrumCalculation(float windowSeconds, float stepSeconds, float taperPercent)
{
    return onEngineThread([&] {
        m_spectrumRequest = {windowSeconds, stepSeconds, taperPercent};
        makeAnalysers(false);
        return true;
    });
}

void CortexCore::makeAnalysers(bool renew)
{
    // installMontage comes here for each montage, whether or not spectra were asked for; without a
    // full request of three values there is nothing to build.
    if (m_spectrumRequest.size() != 3)
        return;
    const float windowSeconds = m_spectrumRequest[0];
    const float stepSeconds = m_spectrumRequest[1];
    const float taperPercent = m_spectrumRequest[2];
    const QStringList channels = montageChannelNames();
    // Repeating the same request keeps the running analysers and the spectrum history. A changed
    // channel list or sample rate forces a rebuild, and renew skips the comparison altogether.
    if (!renew && !m_analysers.empty() && channels == m_analysersChannels && m_sampleRate == m_analysersRate
        && windowSeconds == m_spectrumWindowSeconds && stepSeconds == m_spectrumStepSeconds
        && taperPercent == m_spectrumTaperPercent)
        return;
    // The bands in the order the analysers have always listed them.
    static const QStringList bandOrder = {Rhythms::AlphaName, Rhythms::BetaName,
                                          Rhythms::ThetaName, Rhythms::DeltaName,
                                          Rhythms::GammaName};
    const QList<RhythmRef> standard = CortexCommon::StandardRhythms();

    std::vector<std::unique_ptr<SpectrumAnalyzer>> analysers;
    for (const QString &name : channels) {
        auto analyser = std::make_unique<SpectrumAnalyzer>();
        analyser->setChannelName(name);
        // The outer loop fixes the order and the inner one looks the limits up, so a band missing
        // from the standard list is simply left out.
        for (const QString &band : bandOrder) {
            for (const RhythmRef &rhythm : standard) {
                if (rhythm.name == band)
                    analyser->addRhythm(rhythm.name, rhythm.low, rhythm.high);
            }
        }
        analyser->setDataFrequency(m_sampleRate);
        analyser->setSmoothingWindowPercent(taperPercent);
        analyser->setWindowSize(windowSeconds);
        analyser->setWindowStep(stepSeconds);
        analysers.push_back(std::move(analyser));
    }

    // A spectrum file is opened with one frequency step, window and taper, so a record that would
    // get other spectra is stopped while the old analysers are still in place. The window step is
    // not part of that layout: changing stepSeconds alone lets the record go on.
    if (m_spectrumFile && m_isRecording) {
        const float step = analysers.empty() ? 0.0f : analysers.back()->getFrequencyStep();
        if (m_recordSpectrumLayout != QVector<float>{step, windowSeconds, taperPercent})
            stopRecordBecause(QStringLiteral("the spectrum settings changed"));
    }
    {
        OwnedMutex::Locker lock(m_dataMutex);
        // After the swap the local vector holds the old analysers, which are destroyed on return,
        // when the locks have been left.
        m_analysers.swap(analysers);
        // Spectra of the old window have other bins than the step now reported.
        m_spectrumHistory.clear();
    }
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // Zeroed first, so that with no channels readers find zeros and an empty frequency list
    // instead of the previous values.
    m_spectrumFrequencyStep = 0.0f;
    m_spectrumWindowSeconds = 0.0f;
    m_spectrumStepSeconds = 0.0f;
    m_spectrumTaperPercent = 0.0f;
    m_spectrumFrequencies.clear();
    if (!m_analysers.empty()) {
        m_spectrumFrequencyStep = m_analysers.back()->getFrequencyStep();
        m_spectrumWindowSeconds = windowSeconds;
        m_spectrumStepSeconds = stepSeconds;
        m_spectrumTaperPercent = taperPercent;
        m_spectrumFrequencies = m_analysers.front()->getFrequencies();
    }
    // Kept for the comparison at the top of the next call.
    m_analysersChannels = channels;
    m_analysersRate = m_sampleRate;
}

bool CortexCore::startMetaIndexMetering(int index, QVector<int> channels, float low, float top,
                                        float lowMin, float lowMax, float topMin, float topMax,
                                        int historySize, int historySizeLow, int historySizeTop,
                                        int smoothing, bool limitTo100)
{
    return onEngineThread([&] {
        // The record's table rows read the normalisers' last samples under this lock, so new
        // settings cannot land in the middle of a row.
        OwnedMutex::Locker lock(m_dataMutex);
        MetaIndex *meta = metaIndex(index);
        if (!meta)
            return false;
        meta->channels = channels;
        // The normaliser takes the sizes in its own order: low, top, then the value history.
        meta->normalizer.init(low, top, lowMin, lowMax, historySizeLow, topMin, topMax,
                              historySizeTop, historySize, smoothing, limitTo100);
        // New settings go on from the last value; an index left without channels (none named,
        // or none of the montage's) is no longer metered and reads -1, as before its first value.
        if (channels.isEmpty())
            meta->normalizer.lastSample() = RhythmNormSample();
        return true;
    });
}

bool CortexCore::startMetaIndexMetering(int index, const QString &channelNames, float low,
                                        float top, float lowMin, float lowMax, float topMin,
                                        float topMax, int historySize, int historySizeLow,
                                        int historySizeTop, int smoothing, bool limitTo100)
{
    // The names become indexes on the caller's thread, before any work is handed over.
    return startMetaIndexMetering(index, channelIndexesFromNameString(channelNames), low, top,
                                  lowMin, lowMax, topMin, topMax, historySize, historySizeLow,
                                  historySizeTop, smoothing, limitTo100);
}

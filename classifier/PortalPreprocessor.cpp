/*
 * Cuts a window down to its band of interest: each channel is centred, turned into an amplitude
 * spectrum and reduced to the bins inside the band, and the pieces are joined in channel order.
 * The sampling rate must be set first, because it scales the frequencies that pick the bins.
 */
#include "classifier/PortalPreprocessor.h"

#include "classifier/ClassifierStatistics.h"

#include <algorithm>

namespace {
constexpr int ReservedWork = 16384;
}

PortalPreprocessor::PortalPreprocessor(float lowFrequency, float highFrequency, PortalMode mode, QObject *parent)
    : Preprocessor(parent), m_lowFrequency(lowFrequency), m_highFrequency(highFrequency), m_mode(mode)
{
    m_features.reserve(ReservedWork);
    m_frequencies.reserve(ReservedWork);
    m_channelSamples.reserve(ReservedWork);
    m_amplitudes.reserve(ReservedWork);
    m_spectrumWork.re.reserve(ReservedWork);
    m_spectrumWork.im.reserve(ReservedWork);
}

ClassifierMatrix PortalPreprocessor::preprocess(const ClassifierMatrix &window)
{
    m_features.clear();
    for (const QVector<float> &channel : window) {
        m_channelSamples.resize(channel.size());
        // A copy, because the mean removal and amplitudeSpectrum both change the samples in place.
        std::copy(channel.constBegin(), channel.constEnd(), m_channelSamples.begin());
        subtractValue(m_channelSamples, vectorMean(m_channelSamples));
        amplitudeSpectrum(m_channelSamples, 0.0f, samplingRate(), m_frequencies, m_amplitudes, m_spectrumWork,
                          SpectrumTaperHann);
        const int bins = m_amplitudes.size();
        int first = 0;
        // At 125 Hz, 250 samples are padded to 256, so bins lie 0.488 Hz apart and a band of 1 to
        // 45 Hz takes k = 3 to 92.
        while (first < bins && m_frequencies[first] < m_lowFrequency)
            ++first;
        int end = first;
        while (end < bins && m_frequencies[end] < m_highFrequency)
            ++end;
        for (int k = first; k < end; ++k)
            m_features.append(m_amplitudes[k]);
    }
    // A deep copy: handing out the member itself would share its buffer and cost it its room.
    return {QVector<float>(m_features.constBegin(), m_features.constEnd())};
}

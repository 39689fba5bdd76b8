#pragma once

#include "classifier/Preprocessor.h"
#include "classifier/WindowSpectrum.h"

// The feature vector of one window: for each channel in turn, the amplitudes
// (2 |X(k)| / N, no taper) of the spectrum bins with low <= f(k) < high, concatenated. With a
// 2 s window every channel gives 90 values at 125, 250 or 500 Hz and 113 at 100 Hz for the band
// 1 .. 45 Hz. The work vectors are members that keep their room between windows, so one
// preprocessor must never be used by two threads at once.
class PortalPreprocessor : public Preprocessor
{
    Q_OBJECT
public:
    // Stored only: both modes give the same features.
    enum PortalMode { CanyonKnn = 0, CanyonKnnIndepChan = 1 };
    Q_ENUM(PortalMode)

    PortalPreprocessor(float lowFrequency, float highFrequency, PortalMode mode, QObject *parent = nullptr);

    float lowFrequency() const { return m_lowFrequency; }
    float highFrequency() const { return m_highFrequency; }
    PortalMode mode() const { return m_mode; }

    // Always exactly one feature vector; empty for no channels or a sampling rate of 0.
    ClassifierMatrix preprocess(const ClassifierMatrix &window) override;

private:
    float m_lowFrequency;
    float m_highFrequency;
    PortalMode m_mode;
    QVector<float> m_features;
    QVector<float> m_frequencies;
    QVector<float> m_channelSamples;
    QVector<float> m_amplitudes;
    SpectrumWorkspace m_spectrumWork;
};

#pragma once

#include "core/spectrum/Radix2Fft.h"

#include <QVector>

#include <complex>
#include <map>
#include <vector>

// What amplitudeSpectrum keeps between windows: one transform plan per padded length and the
// transform's output, so that once a length has been seen a window allocates nothing.
// Not thread-safe: one workspace per user.
class SpectrumWorkspace
{
public:
    // The real-input plan for a padded length M (a power of two, at least 2).
    Radix2Fft &plan(int paddedLength);

    std::vector<float> re;
    std::vector<float> im;

private:
    std::map<int, Radix2Fft> m_plans;
};

enum SpectrumTaperKind { SpectrumTaperHann = 0, SpectrumTaperHamming = 1 };

// The smallest power of two not below n (1 for n <= 1).
int spectrumPaddedLength(int n);

// f(k) = k * rate / M for k = 0 .. M/2.
void spectrumFrequencies(int paddedLength, float samplingRate, QVector<float> &frequencies);

// Amplitude spectrum of one window of N samples, modifying `data` in place: the mean is removed,
// both ends are tapered over L = int(2 N p) samples (p = taperFraction clamped to 0 .. 0.5; taper
// kind 0 Hann, 1 Hamming, any other none) and every sample is multiplied by 1 + 2p. The window is
// zero-padded to M = spectrumPaddedLength(N) and transformed; frequencies and amplitudes get
// M/2 + 1 values, A(k) = 2 |X(k)| / N (the 0 Hz bin doubled like the others).
// Fewer than 2 samples give no bins.
void amplitudeSpectrum(QVector<float> &data, float taperFraction, int samplingRate, QVector<float> &frequencies,
                       QVector<float> &amplitudes, SpectrumWorkspace &work, int taperKind = SpectrumTaperHann);

// Forward DFT (e^(-2 pi i k t / n)) of a power-of-two length n >= 2; output gets n values.
// Plans its transform on every call: for occasional use, not per window.
void fftRadix2(int n, const QVector<std::complex<float>> &input, QVector<std::complex<float>> &output);

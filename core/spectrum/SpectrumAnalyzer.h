#pragma once

#include "core/common/ResultRecords.h"
#include "core/spectrum/Radix2Fft.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <complex>
#include <vector>

// Turns one channel's samples into amplitude spectra over a sliding window, and into the share
// (percent of the summed amplitudes) of named frequency bands. Every setter reconfigures the
// analyser and drops the samples collected so far. Single precision, except where noted.
//
// One spectrum: remove the mean, taper the window's ends with the halves of a Hann window whose
// length is twice the taper percent of the window (with an amplitude correction), zero-pad to the
// next power of two and take amp[k] = 2 |X[k]| / N for k = 0 .. NFFT/2 (N, the window length, is
// the divisor; the 0 Hz and Nyquist bins are doubled like the others).
class SpectrumAnalyzer : public QObject
{
    Q_OBJECT
public:
    explicit SpectrumAnalyzer(QObject *parent = nullptr);

    void setChannelName(const QString &name) { m_channelName = name; }
    QString channelName() const { return m_channelName; }

    void setDataFrequency(float hz);              // max(0, hz)
    void setWindowSize(float seconds);            // max(0.1, seconds)
    void setWindowStep(float seconds);            // max(0.01, seconds)
    void setSmoothingWindowPercent(float percent); // clamped to 0..50
    void setOutputRhythmsValues(bool on) { m_outputValues = on; }
    void addRhythm(const QString &name, float low, float high);
    void addRhythm(const SpectrumRhythm &rhythm);

    // Feeds samples; returns a spectrum when a full window was buffered, else an empty vector.
    // At most one window is taken per call.
    QVector<float> addDataSample(const QVector<float> &block);
    // One spectrum of exactly N samples; an empty vector (and an empty last spectrum) otherwise.
    QVector<float> calculateSpectrum(QVector<float> &&window);
    // Band percentages plus "sum" (the total of all amplitudes); empty without usable bands.
    QMap<QString, float> calculateRhythms(const QVector<float> &spectrum);
    // Share (a fraction of 1) of the band [low, high) in the last spectrum.
    float calculateCustomRhythm(float low, float high);
    // Frequency of the strongest bin of a band (or of the strongest group of bins `step` Hz
    // wide); needs value output.
    float calcMaximumDominantFrequency(const QString &band, double step);
    // Amplitude-weighted mean frequency of a band; needs value output.
    float calcWeightedAverageFrequency(const QString &band);

    QVector<float> getFrequencies() const { return m_frequencies; }
    QVector<float> getLastSpectrum() const { return m_lastSpectrum; }
    QMap<QString, float> getLastRhythms() const { return m_lastRhythms; }
    QMap<QString, QVector<float>> getLastRhythmsValues() const { return m_lastRhythmValues; }
    float getFrequencyStep() const;
    float getWindowSize() const { return m_windowSeconds; }
    float getWindowStep() const { return m_stepSeconds; }
    float getSmoothingWindowPercent() const { return m_taperPercent; }
    float getDataFrequency() const { return m_rate; }
    int windowSamples() const { return m_windowSamples; }
    int stepSamples() const { return m_stepSamples; }
    int bufferedSamples() const { return m_buffer.size(); }
    QList<SpectrumRhythm> rhythms() const { return m_rhythms; }
    QList<QPair<int, int>> rhythmIndexes() const { return m_rhythmIndexes; }

    // NFFT: the power of two at or above n (NFFT(1) = 1, NFFT(0) = 0).
    static int CalcSpectrumNFFT(float rate, int n);
    // Frequencies of the NFFT(n)/2 + 1 bins.
    static QVector<float> CalcSpectrumFrequencies(float rate, int n);
    static float CalcSpectrumFrequenciesStep(float rate, int n);
    static float CalcSpectrumFrequenciesStepFromNFFT(float rate, int nfft);
    // out := max(n, data size) entries; the real parts of the first data-size entries := data.
    static void ConvertDataForFFt(int n, QVector<float> &data, QVector<std::complex<float>> &out);
    // Forward transform of n (a power of two >= 2) complex values; in and out may coincide.
    // Other sizes leave out untouched.
    static void fft(int n, std::complex<float> *in, std::complex<float> *out);
    // The twiddle factor exp(-2*pi*i*k/n).
    static void make_w(int k, int n, std::complex<float> &w);

signals:
    void spectrumCalculated(QVector<float> values);
    void spectrumRhythmsCalculated(QMap<QString, float> rhythms);

protected:
    void refreshData();
    void rebuildRhythms();
    QPair<int, int> rhythmArrayIndexes(float low, float high);

private:
    QVector<float> spectrumOf(const float *window);
    void prepareTaper();
    int bandIndex(const QString &band) const;

    QString m_channelName;
    QList<SpectrumRhythm> m_rhythms;
    QList<QPair<int, int>> m_rhythmIndexes;
    int m_lowestBandBin = 0;
    int m_highestBandBin = 0;
    QVector<float> m_frequencies;
    QVector<float> m_buffer;
    QMap<QString, float> m_lastRhythms;
    QMap<QString, QVector<float>> m_lastRhythmValues;
    QVector<float> m_lastSpectrum;
    float m_lastTotal = 0.0f;
    float m_rate = 0.0f;
    float m_windowSeconds = 0.0f;
    int m_windowSamples = 0;
    float m_stepSeconds = 0.0f;
    float m_taperPercent = 0.0f;
    int m_stepSamples = 0;
    double m_taperGain = 0.0;
    int m_nfft = 0;
    bool m_outputValues = false;
    bool m_taperStale = true;

    // Prepared once per configuration: the per-sample weights (taper times gain, or 1), the FFT
    // plan and the working arrays, so a spectrum allocates nothing but its result.
    std::vector<float> m_weights;
    Radix2Fft m_fft;
    std::vector<float> m_prepared;
    std::vector<float> m_binsRe;
    std::vector<float> m_binsIm;
};

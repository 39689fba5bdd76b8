/*
 * Turns a window of samples into amplitudes and their frequencies. amplitudeSpectrum prepares the
 * samples in place, pads them to the length from spectrumPaddedLength and transforms them with a
 * plan cached in the workspace, so that repeated lengths reuse it. fftRadix2 stands apart and
 * transforms complex input without a workspace.
 */
#include "classifier/WindowSpectrum.h"

#include "classifier/ClassifierStatistics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
}

Radix2Fft &SpectrumWorkspace::plan(int paddedLength)
{
    // transformReal of M real samples runs a complex transform of M / 2.
    const int half = paddedLength / 2;
    // Adding an entry to a std::map leaves references to the others valid, so a plan handed out
    // earlier can still be used.
    auto found = m_plans.find(half);
    if (found == m_plans.end())
        found = m_plans.emplace(half, Radix2Fft(half)).first;
    return found->second;
}

int spectrumPaddedLength(int n)
{
    // 250 gives 256, while 256 stays as it is.
    int m = 1;
    while (m < n)
        m *= 2;
    return m;
}

void spectrumFrequencies(int paddedLength, float samplingRate, QVector<float> &frequencies)
{
    const int bins = paddedLength / 2 + 1;
    frequencies.resize(bins);
    float *frequency = frequencies.data();
    const float halfRate = samplingRate / 2.0f;
    // The padded length must be at least 2, or this divisor is 0.
    const float halfLength = float(paddedLength / 2);
    for (int k = 0; k < bins; ++k)
        frequency[k] = float(k) * halfRate / halfLength;
}

void amplitudeSpectrum(QVector<float> &data, float taperFraction, int samplingRate, QVector<float> &frequencies,
                       QVector<float> &amplitudes, SpectrumWorkspace &work, int taperKind)
{
    const int n = data.size();
    if (n < 2) {
        frequencies.clear();
        amplitudes.clear();
        return;
    }
    float *x = data.data();

    const float mean = floatSum(x, n) / float(n);
    for (int i = 0; i < n; ++i)
        x[i] -= mean;

    const float p = std::clamp(taperFraction, 0.0f, 0.5f);
    // Counts both ends together: 200 samples with p = 0.25 give 100, so 50 at each end.
    const int taperLength = int(2.0f * float(n) * p);
    if (taperLength <= n && (taperKind == SpectrumTaperHann || taperKind == SpectrumTaperHamming)) {
        for (int i = 0; i < taperLength; ++i) {
            const double c = std::cos(2.0 * Pi * i / taperLength);
            const float factor = float(taperKind == SpectrumTaperHann ? (1.0 - c) / 2.0 : 0.54 - 0.46 * c);
            // The first half of the curve rises over the start, the second falls over the end: in
            // that example i = 50 lands on sample 150 and i = 99 on 199.
            x[i < taperLength / 2 ? i : n - taperLength + i] *= factor;
        }
    }
    // Follows the fraction alone, so it applies even when the taper kind selects no taper; p =
    // 0.25 gives 1.5.
    const float gain = 1.0f + 2.0f * p;
    if (gain != 1.0f)
        for (int i = 0; i < n; ++i)
            x[i] *= gain;

    const int m = spectrumPaddedLength(n);
    spectrumFrequencies(m, float(samplingRate), frequencies);
    const int bins = m / 2 + 1;
    work.re.resize(size_t(bins));
    work.im.resize(size_t(bins));
    work.plan(m).transformReal(x, n, work.re.data(), work.im.data());
    amplitudes.resize(bins);
    float *amplitude = amplitudes.data();
    const float *re = work.re.data();
    const float *im = work.im.data();
    // Divides by the real sample count, not the padded one, so the added zeros do not shrink the
    // amplitudes.
    for (int k = 0; k < bins; ++k)
        amplitude[k] = 2.0f * std::sqrt(re[k] * re[k] + im[k] * im[k]) / float(n);
}

void fftRadix2(int n, const QVector<std::complex<float>> &input, QVector<std::complex<float>> &output)
{
    Radix2Fft plan(n);
    output.resize(plan.size());
    // Input shorter than the plan is not transformed, as the transform would read past its end.
    if (plan.size() > 0 && input.size() >= plan.size())
        plan.transform(input.constData(), output.data());
}

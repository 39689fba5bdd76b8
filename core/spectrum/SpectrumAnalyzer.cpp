/*
 * Turns a stream of samples into amplitude spectra and band shares. Each setting that affects
 * window, step, rate, taper or bands goes through refreshData(), which recomputes every derived
 * size, so the members below stay consistent with one another. Samples then flow through
 * addDataSample() or calculateSpectrum() into spectrumOf(), which removes the mean, weights,
 * transforms, scales and finally calls calculateRhythms(). The band queries at the end work on
 * what that last run left behind: the spectrum, its total and, with value output on, the
 * amplitudes of each band.
 */
#include "core/spectrum/SpectrumAnalyzer.h"

#include "core/spectrum/FloatArrays.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
}

SpectrumAnalyzer::SpectrumAnalyzer(QObject *parent) : QObject(parent)
{
}

void SpectrumAnalyzer::setDataFrequency(float hz)
{
    // With the constant as first argument, std::max also turns a NaN rate into 0, and a rate of 0
    // gives a window of 0 samples.
    m_rate = std::max(0.0f, hz);
    refreshData();
}

void SpectrumAnalyzer::setWindowSize(float seconds)
{
    m_windowSeconds = std::max(0.1f, seconds);
    refreshData();
}

void SpectrumAnalyzer::setWindowStep(float seconds)
{
    m_stepSeconds = std::max(0.01f, seconds);
    refreshData();
}

void SpectrumAnalyzer::setSmoothingWindowPercent(float percent)
{
    // Above 50 percent the rising and falling parts would overlap; at 50 they meet in the middle
    // of the window.
    m_taperPercent = std::clamp(percent, 0.0f, 50.0f);
    refreshData();
}

void SpectrumAnalyzer::addRhythm(const QString &name, float low, float high)
{
    addRhythm(SpectrumRhythm{name, low, high});
}

void SpectrumAnalyzer::addRhythm(const SpectrumRhythm &rhythm)
{
    m_rhythms.append(rhythm);
    refreshData();
}

// The order matters: the sample count determines the NFFT and the frequencies, and the band search
// reads those frequencies. For example, 250 Hz and a 2 s window give 500 samples, an NFFT of 512
// and 257 bins about 0.488 Hz apart.
void SpectrumAnalyzer::refreshData()
{
    m_buffer.clear();
    m_windowSamples = int(std::lround(m_rate * m_windowSeconds));
    m_stepSamples = int(std::lround(m_rate * m_stepSeconds));
    m_nfft = CalcSpectrumNFFT(m_rate, m_windowSamples);
    m_frequencies = CalcSpectrumFrequencies(m_rate, m_windowSamples);
    rebuildRhythms();
    m_taperStale = true;
    m_weights.clear();

    // The plan has half the NFFT because transformReal() handles twice its size in real points: a
    // plan of 256 serves 512 points. Its tables are rebuilt only when that size changes.
    if (m_fft.size() != m_nfft / 2)
        m_fft = Radix2Fft(m_nfft / 2);
    m_prepared.assign(size_t(std::max(m_windowSamples, 0)), 0.0f);
    // transformReal() writes size() + 1 entries, which is the number of frequencies, so these
    // arrays must be resized together with the plan.
    m_binsRe.assign(size_t(m_frequencies.size()), 0.0f);
    m_binsIm.assign(size_t(m_frequencies.size()), 0.0f);
}

void SpectrumAnalyzer::rebuildRhythms()
{
    // Starting one past the last bin means that, with no bands, calculateRhythms() finds this
    // index outside the spectrum and returns an empty map.
    m_lowestBandBin = m_frequencies.size();
    m_highestBandBin = 0;
    m_rhythmIndexes.clear();
    for (const SpectrumRhythm &rhythm : qAsConst(m_rhythms))
        m_rhythmIndexes.append(rhythmArrayIndexes(rhythm.low, rhythm.high));
}

QPair<int, int> SpectrumAnalyzer::rhythmArrayIndexes(float low, float high)
{
    // A band covers the bins [first, end): a bin on a shared edge belongs to the upper band.
    QPair<int, int> range(0, 0);
    // Gives the first bin at or above hz, or -1 when hz lies above the top bin. With bins 0.488 Hz
    // apart, a band of 8 to 13 Hz becomes [17, 27): bin 17 is 8.30 Hz and bin 27, at 13.18 Hz, is
    // already outside.
    const auto firstAtOrAbove = [this](float hz) {
        const auto it = std::find_if(m_frequencies.cbegin(), m_frequencies.cend(),
                                     [hz](float f) { return f >= hz; });
        return it == m_frequencies.cend() ? -1 : int(it - m_frequencies.cbegin());
    };
    const int first = firstAtOrAbove(low);
    if (first >= 0) {
        range.first = first;
        m_lowestBandBin = std::min(m_lowestBandBin, first);
    }
    const int end = firstAtOrAbove(high);
    if (end >= 0) {
        range.second = end;
        m_highestBandBin = std::max(m_highestBandBin, end);
    } else if (first >= 0) {
        // The band runs past the spectrum's top (a rate below twice its upper edge): it takes the
        // bins up to the last one, instead of none with all its power.
        range.second = int(m_frequencies.size());
        m_highestBandBin = std::max(m_highestBandBin, range.second - 1);
    }
    return range;
}

// Blocks may have any length: samples accumulate until a window is full, the window is taken from
// the front, and the rest stays for later calls. A step longer than the buffered data just empties
// the buffer.
QVector<float> SpectrumAnalyzer::addDataSample(const QVector<float> &block)
{
    const int n = m_windowSamples;
    if (n < 1)
        return {}; // no window can ever be taken: keep nothing
    m_buffer += block;
    if (m_buffer.size() < n)
        return {};
    if (n > 2)
        spectrumOf(m_buffer.constData());
    // The band signal has already been emitted inside spectrumOf(), so directly connected
    // receivers get the bands before the spectrum.
    emit spectrumCalculated(m_lastSpectrum);
    // A step that rounds to 0 samples still moves on by one, so the window always advances.
    m_buffer.remove(0, std::min(std::max(m_stepSamples, 1), m_buffer.size()));
    return m_lastSpectrum;
}

// Works apart from the sample buffer, and emits the band signal but not spectrumCalculated. A
// wrong length also clears the total, so calculateCustomRhythm() returns 0 afterwards.
QVector<float> SpectrumAnalyzer::calculateSpectrum(QVector<float> &&window)
{
    if (window.size() != m_windowSamples || m_windowSamples < 1) {
        m_lastSpectrum.clear();
        m_lastTotal = 0.0f;
        return m_lastSpectrum;
    }
    return spectrumOf(window.constData());
}

void SpectrumAnalyzer::prepareTaper()
{
    // Cleared before the early return below, where empty weights are a valid result meaning "no
    // taper".
    m_taperStale = false;
    m_weights.clear();
    const int n = m_windowSamples;
    const double share = std::min(std::max(double(m_taperPercent) / 100.0, 0.0), 0.5);
    const int length = int(2.0 * n * share);
    if (length <= 0 || length > n)
        return;

    std::vector<double> taper(static_cast<size_t>(length));
    // The samples between the two tapered ends count with weight 1 each. For 1000 samples and 25
    // percent, length is 500, the sum is 500 + 250 = 750 and the gain 1000 / 750 = 1.33, which
    // restores the average weight to 1.
    float sum = float(n - length);
    for (int i = 0; i < length; ++i) {
        // Dividing by length, not length - 1, gives the periodic Hann form: length 4 yields 0,
        // 0.5, 1, 0.5.
        taper[size_t(i)] = double(float((1.0 - std::cos(2.0 * Pi * i / length)) * 0.5));
        sum = float(double(sum) + taper[size_t(i)]);
    }
    m_taperGain = double(n) / double(sum);

    // The rising half of the taper on the first samples, the falling half on the last ones,
    // the gain on all of them.
    m_weights.assign(size_t(n), float(m_taperGain));
    // For an odd length the falling part gets the extra sample: 5 splits into 2 and 3.
    const int rising = length / 2;
    for (int i = 0; i < rising; ++i)
        m_weights[size_t(i)] = float(taper[size_t(i)] * m_taperGain);
    for (int i = rising; i < length; ++i)
        m_weights[size_t(n - length + i)] = float(taper[size_t(i)] * m_taperGain);
}

QVector<float> SpectrumAnalyzer::spectrumOf(const float *window)
{
    const int n = m_windowSamples;
    // Zero marks the total as not computed, in case calculateRhythms() returns early;
    // calculateCustomRhythm() then sums the spectrum itself.
    m_lastTotal = 0.0f;

    // The mean has to go before the weights are applied, or the taper would shape a constant
    // offset into a bump that spills into the low bins.
    const float mean = FloatArrays::sum(window, n) / float(n);

    if (m_taperStale)
        prepareTaper();
    float *prepared = m_prepared.data();
    if (m_weights.empty()) {
        for (int k = 0; k < n; ++k)
            prepared[k] = window[k] - mean;
    } else {
        const float *weights = m_weights.data();
        for (int k = 0; k < n; ++k)
            prepared[k] = (window[k] - mean) * weights[k];
    }

    m_fft.transformReal(prepared, n, m_binsRe.data(), m_binsIm.data());

    const int bins = m_frequencies.size();
    // A new vector every time, never the last one's storage: copies of it live on in the engine's
    // history and in other threads, and Qt 5's check that no copy is left is not ordered after
    // another thread's last read of one.
    m_lastSpectrum = QVector<float>(bins);
    // The scale uses the window length because padding zeros add nothing to the sums. Untapered, a
    // sine of amplitude 10 lying on a bin of a 512-sample window has |X| = 2560, and 2 * 2560 /
    // 512 gives 10 again.
    FloatArrays::magnitudes(m_binsRe.data(), m_binsIm.data(), bins, 2.0f / float(n),
                            m_lastSpectrum.data());

    m_lastRhythms = calculateRhythms(m_lastSpectrum);
    emit spectrumRhythmsCalculated(m_lastRhythms);
    return m_lastSpectrum;
}

QMap<QString, float> SpectrumAnalyzer::calculateRhythms(const QVector<float> &spectrum)
{
    QMap<QString, float> result;
    const int m = spectrum.size();
    const auto inside = [m](int bin) { return bin >= 0 && bin < m; };
    // An end is exclusive, so it may equal the bin count.
    const auto endInside = [m](int end) { return end >= 0 && end <= m; };
    // The spectrum comes from the caller and may be shorter than the configured one, so the band
    // limits are checked against its own size.
    if (!inside(m_lowestBandBin) || !inside(m_highestBandBin))
        return result;

    // The total covers bins outside the bands too, so the percentages need not add up to 100.
    const float total = FloatArrays::sum(spectrum.constData(), m);
    if (m_outputValues)
        m_lastRhythmValues[QStringLiteral("sum")] = spectrum;
    // A flat signal has nothing but zeros left after the mean is removed; leaving here avoids
    // dividing by zero.
    if (total <= 0.0f)
        return result;

    for (int b = 0; b < m_rhythms.size(); ++b) {
        const QPair<int, int> range = m_rhythmIndexes.at(b);
        if (!inside(range.first) || !endInside(range.second))
            continue;
        const float band = FloatArrays::sum(spectrum.constData() + range.first,
                                            range.second - range.first);
        // A band sum of 30 in a total of 120 gives 25 here, while calculateCustomRhythm() would
        // return 0.25.
        result[m_rhythms.at(b).name] = 100.0f * band / total;
        if (m_outputValues)
            m_lastRhythmValues[m_rhythms.at(b).name] =
                spectrum.mid(range.first, std::max(0, range.second - range.first));
    }
    m_lastTotal = total;
    result[QStringLiteral("sum")] = total;
    return result;
}

float SpectrumAnalyzer::calculateCustomRhythm(float low, float high)
{
    if (m_lastSpectrum.isEmpty())
        return 0.0f;
    const QPair<int, int> range = rhythmArrayIndexes(low, high);
    // The range comes from the current frequencies, but the last spectrum may predate a change of
    // settings and have fewer bins.
    const int end = std::min(range.second, m_lastSpectrum.size());
    const float band = FloatArrays::sum(m_lastSpectrum.constData() + range.first, end - range.first);
    if (m_lastTotal == 0.0f) {
        // No band powers were computed for this spectrum: its own total serves.
        m_lastTotal = FloatArrays::sum(m_lastSpectrum.constData(), m_lastSpectrum.size());
    }
    return m_lastTotal != 0.0f ? band / m_lastTotal : 0.0f;
}

int SpectrumAnalyzer::bandIndex(const QString &band) const
{
    for (int b = 0; b < m_rhythms.size(); ++b) {
        if (m_rhythms.at(b).name == band)
            return b;
    }
    return -1;
}

float SpectrumAnalyzer::calcMaximumDominantFrequency(const QString &band, double step)
{
    const int b = bandIndex(band);
    if (b < 0)
        return 0.0f;
    const int first = m_rhythmIndexes.at(b).first;
    const QVector<float> values = m_lastRhythmValues.value(band);
    // values[j] belongs to bin first + j. Without value output the lookup gives an empty vector,
    // so count is 0 and the result is 0.
    const int count = std::min(values.size(), m_frequencies.size() - first);
    if (count <= 0)
        return 0.0f;

    if (step <= 0.0) {
        int best = 0;
        for (int j = 1; j < count; ++j) {
            if (values[j] > values[best])
                best = j;
        }
        return m_frequencies[first + best];
    }

    // Bins are grouped into consecutive stretches `step` Hz wide from the band's first bin; the
    // group with the largest summed amplitude wins (the first on ties) and its mean frequency
    // is returned.
    const double origin = m_frequencies[first];
    // Starting below zero lets the first group win even when all amplitudes are 0.
    double bestSum = -1.0, bestFrequency = 0.0;
    double groupSum = 0.0, groupFrequencies = 0.0;
    int groupCount = 0;
    long long group = 0;
    // The extra pass at j == count closes the last group. With bins at 8, 8.5, 9 and 9.5 Hz,
    // amplitudes 1, 2, 4 and 3 and a step of 1, the group sums are 3 and 7, and the result is 9.25
    // Hz.
    for (int j = 0; j <= count; ++j) {
        const long long g = j < count ? (long long)((m_frequencies[first + j] - origin) / step) : -1;
        if (j == count || (groupCount > 0 && g != group)) {
            if (groupSum > bestSum) {
                bestSum = groupSum;
                bestFrequency = groupFrequencies / groupCount;
            }
            groupSum = groupFrequencies = 0.0;
            groupCount = 0;
        }
        if (j < count) {
            group = g;
            groupSum += values[j];
            groupFrequencies += m_frequencies[first + j];
            ++groupCount;
        }
    }
    return float(bestFrequency);
}

float SpectrumAnalyzer::calcWeightedAverageFrequency(const QString &band)
{
    const int b = bandIndex(band);
    if (b < 0)
        return 0.0f;
    const int first = m_rhythmIndexes.at(b).first;
    const QVector<float> values = m_lastRhythmValues.value(band);
    const int count = std::min(values.size(), m_frequencies.size() - first);
    double weighted = 0.0, sum = 0.0;
    for (int j = 0; j < count; ++j) {
        // Amplitude 1 at 8 Hz and 3 at 10 Hz give 38 / 4 = 9.5 Hz.
        weighted += double(values[j]) * m_frequencies[first + j];
        sum += values[j];
    }
    return sum != 0.0 ? float(weighted / sum) : 0.0f;
}

float SpectrumAnalyzer::getFrequencyStep() const
{
    return m_frequencies.size() < 2 ? 0.0f : m_frequencies[1];
}

int SpectrumAnalyzer::CalcSpectrumNFFT(float, int n)
{
    // The power of two at or above n, in integers (exact where a logarithm may round up).
    if (n <= 0)
        return 0;
    int nfft = 1;
    // The last doubling gives 2^30, so the int cannot overflow; a larger n still gets 2^30.
    while (nfft < n && nfft <= (1 << 29))
        nfft *= 2;
    return nfft;
}

QVector<float> SpectrumAnalyzer::CalcSpectrumFrequencies(float rate, int n)
{
    const int nfft = CalcSpectrumNFFT(rate, n);
    const float step = CalcSpectrumFrequenciesStepFromNFFT(rate, nfft);
    // An NFFT of 0 still gives one bin at 0 Hz, so the list is never empty.
    const int count = nfft / 2 + 1;
    QVector<float> frequencies(count);
    for (int k = 0; k < count; ++k)
        frequencies[k] = float(k) * step;
    return frequencies;
}

float SpectrumAnalyzer::CalcSpectrumFrequenciesStep(float rate, int n)
{
    return CalcSpectrumFrequenciesStepFromNFFT(rate, CalcSpectrumNFFT(rate, n));
}

float SpectrumAnalyzer::CalcSpectrumFrequenciesStepFromNFFT(float rate, int nfft)
{
    return nfft > 0 ? rate / float(nfft) : 0.0f;
}

void SpectrumAnalyzer::ConvertDataForFFt(int n, QVector<float> &data,
                                         QVector<std::complex<float>> &out)
{
    // Only real parts are written below; entries already in out keep their imaginary parts.
    out.resize(std::max(n, data.size()));
    for (int i = 0; i < data.size(); ++i)
        out[i].real(data[i]);
}

void SpectrumAnalyzer::fft(int n, std::complex<float> *in, std::complex<float> *out)
{
    // Builds the tables anew on each call; for repeated transforms a kept Radix2Fft avoids that
    // cost.
    Radix2Fft plan(n);
    plan.transform(in, out);
}

void SpectrumAnalyzer::make_w(int k, int n, std::complex<float> &w)
{
    const float angle = float(k) * float(-2.0 * Pi) / float(n);
    w = {std::cos(angle), std::sin(angle)};
}

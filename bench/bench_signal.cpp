// Signal numerics on the hot path of every block: the default filter chain of one channel and
// one amplitude spectrum, with FFTW doing the same spectrum as the yardstick.
#include "core/filters/ButterworthFilter.h"
#include "core/filters/NotchFilter.h"
#include "core/spectrum/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QRandomGenerator>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

namespace {

QVector<float> eegLike(int count, float rate)
{
    QRandomGenerator random(5);
    QVector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = float(300.0 + 20.0 * (random.generateDouble() - 0.5) + 15.0 * std::sin(2 * M_PI * 10 * i / rate)
                     + 5.0 * std::sin(2 * M_PI * 50 * i / rate));
    return x;
}

// The engine's chain for one montage channel with the default settings: high-pass 2 Hz and
// low-pass 40 Hz (order 4 each), notch 50 Hz. One iteration filters one second of samples in
// blocks of 25, filter by filter, as the engine does.
void BM_DefaultChain(benchmark::State &state)
{
    const float rate = float(state.range(0));
    std::vector<std::unique_ptr<AbstractFilter>> chain;
    chain.emplace_back(new ButterworthFilter(AbstractFilter::HighPass, 4, rate, 2.0f, 2.0f));
    chain.emplace_back(new ButterworthFilter(AbstractFilter::LowPass, 4, rate, 40.0f, 40.0f));
    chain.emplace_back(new NotchFilter(AbstractFilter::BandStop, rate, 50.0f, 1.0f));
    const QVector<float> second = eegLike(int(rate), rate);
    QVector<float> block(25);
    for (auto _ : state) {
        for (int start = 0; start + 25 <= second.size(); start += 25) {
            std::copy(second.cbegin() + start, second.cbegin() + start + 25, block.begin());
            for (const auto &filter : chain)
                filter->Process(&block, 25);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (second.size() / 25) * 25);
}
BENCHMARK(BM_DefaultChain)->Arg(125)->Arg(250)->Arg(1000);

// Window of N samples: 4 s at N / 4 Hz with the full Hann taper, the five standard bands.
std::unique_ptr<SpectrumAnalyzer> engineAnalyser(int n)
{
    auto analyser = std::make_unique<SpectrumAnalyzer>();
    analyser->addRhythm(QStringLiteral("alpha"), 8, 14);
    analyser->addRhythm(QStringLiteral("beta"), 14, 35);
    analyser->addRhythm(QStringLiteral("theta"), 4, 8);
    analyser->addRhythm(QStringLiteral("delta"), 0.5f, 4);
    analyser->addRhythm(QStringLiteral("gamma"), 35, 50);
    analyser->setDataFrequency(float(n) / 4.0f);
    analyser->setSmoothingWindowPercent(50.0f);
    analyser->setWindowSize(4.0f);
    analyser->setWindowStep(0.2f);
    return analyser;
}

// One spectrum as the engine gets it: mean, taper, transform, amplitudes, band powers.
void BM_Spectrum(benchmark::State &state)
{
    const int n = int(state.range(0));
    const auto analyser = engineAnalyser(n);
    const QVector<float> window = eegLike(n, float(n) / 4.0f);
    for (auto _ : state) {
        // A shared copy: the analyser reads the window without detaching it.
        QVector<float> spectrum = analyser->calculateSpectrum(QVector<float>(window));
        benchmark::DoNotOptimize(spectrum.constData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Spectrum)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000);

// The same spectrum with FFTW's real-input transform (planned once with FFTW_MEASURE) and the
// band sums done on plain arrays: the yardstick.
void BM_SpectrumFftw(benchmark::State &state)
{
    const int n = int(state.range(0));
    const float rate = float(n) / 4.0f;
    int nfft = 1;
    while (nfft < n)
        nfft *= 2;
    const int bins = nfft / 2 + 1;
    float *in = fftwf_alloc_real(size_t(nfft));
    fftwf_complex *out = fftwf_alloc_complex(size_t(bins));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(nfft, in, out, FFTW_MEASURE);
    std::vector<float> weights(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        weights[size_t(i)] = float(1.0 - std::cos(2.0 * M_PI * i / n)); // Hann with the gain of 2
    const float step = rate / float(nfft);
    const float edges[5][2] = {{8, 14}, {14, 35}, {4, 8}, {0.5f, 4}, {35, 50}};
    std::vector<int> first(5), end(5);
    for (int b = 0; b < 5; ++b) {
        first[size_t(b)] = int(std::ceil(edges[b][0] / step));
        end[size_t(b)] = std::min(bins - 1, int(std::ceil(edges[b][1] / step)));
    }
    const QVector<float> window = eegLike(n, rate);
    std::vector<float> amp(static_cast<size_t>(bins));
    float powers[5];
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += window[i];
        const float mean = sum / float(n);
        for (int i = 0; i < n; ++i)
            in[i] = (window[i] - mean) * weights[size_t(i)];
        std::fill(in + n, in + nfft, 0.0f);
        fftwf_execute(plan);
        float total = 0.0f;
        for (int k = 0; k < bins; ++k) {
            amp[size_t(k)] = 2.0f * std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) / float(n);
            total += amp[size_t(k)];
        }
        for (int b = 0; b < 5; ++b) {
            float band = 0.0f;
            for (int k = first[size_t(b)]; k < end[size_t(b)]; ++k)
                band += amp[size_t(k)];
            powers[b] = 100.0f * band / total;
        }
        benchmark::DoNotOptimize(powers);
        benchmark::DoNotOptimize(amp.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_SpectrumFftw)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000);

// The transforms alone: our real-input radix-2 FFT against FFTW's, for NFFT points.
void BM_RealTransform(benchmark::State &state)
{
    const int nfft = int(state.range(0));
    Radix2Fft fft(nfft / 2);
    const QVector<float> x = eegLike(nfft, 250.0f);
    std::vector<float> re(static_cast<size_t>(nfft / 2 + 1)), im(size_t(nfft / 2 + 1));
    for (auto _ : state) {
        fft.transformReal(x.constData(), nfft, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(BM_RealTransform)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096);

void BM_RealTransformFftw(benchmark::State &state)
{
    const int nfft = int(state.range(0));
    float *in = fftwf_alloc_real(size_t(nfft));
    fftwf_complex *out = fftwf_alloc_complex(size_t(nfft / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(nfft, in, out, FFTW_MEASURE);
    const QVector<float> x = eegLike(nfft, 250.0f);
    std::copy(x.cbegin(), x.cend(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_RealTransformFftw)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096);

} // namespace

// The engine's block step as a device drives it: default filters (high-pass 2 Hz and low-pass
// 40 Hz of order 4, notch 50 Hz), 4 s spectra every 0.2 s with a 50 % taper on every channel,
// and both indexes metered over every channel with the application's default normaliser sizes.
// Blocks hold 40 ms of samples, so every fifth block completes a window on all channels at once.
#include "core/engine/CortexCore.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr double BlockSeconds = 0.04;

// Ten seconds of EEG-like channels (offset, alpha, beta, mains hum, noise), cut into blocks.
QVector<ChannelDataVector> eegBlocks(int channels, float rate)
{
    const int blockLength = int(std::lround(rate * BlockSeconds));
    const int blocks = int(10.0 / BlockSeconds);
    QRandomGenerator random(11);
    QVector<ChannelDataVector> stream(blocks, ChannelDataVector(channels, QVector<float>(blockLength)));
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < blockLength; ++k) {
                const double t = double(b * blockLength + k) / rate;
                stream[b][c][k] = float(200.0 + 30.0 * std::sin(2 * M_PI * (9.0 + 0.3 * c) * t)
                                        + 10.0 * std::sin(2 * M_PI * 21.0 * t)
                                        + 8.0 * std::sin(2 * M_PI * 50.0 * t)
                                        + 20.0 * (random.generateDouble() - 0.5));
            }
        }
    }
    return stream;
}

// Processor time of the calling thread in seconds: on a shared machine the wall clock also
// counts the time other processes hold the core.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One iteration processes one block. Reported per block, in microseconds of the thread's
// processor time: the mean, the 99.9th percentile, the largest and its ratio to the mean, and
// how many times faster than real time the mean is; the wall-clock mean and largest beside them.
void BM_EngineBlock(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const float rate = float(state.range(1));
    const bool record = state.range(2) != 0;
    CortexCore engine;
    engine.createDevice(channels, rate);
    engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f);
    QVector<int> all;
    for (int c = 0; c < channels; ++c)
        all.append(c);
    for (int index : {int(CortexCore::Meditation), int(CortexCore::Concentration)})
        engine.startMetaIndexMetering(index, all, 20, 60, 0, 45, 5, 80, 2000, 1000, 100, 16, true);

    const QVector<ChannelDataVector> stream = eegBlocks(channels, rate);
    // Warm up past the first window, so every measured stretch has its share of spectra.
    for (const ChannelDataVector &block : stream)
        engine.addDataChannelWise(block);
    // With a record open every block is also written: EDF+, spectrum file, KVD rows, log.
    QTemporaryDir recordFolder;
    if (record)
        engine.startRecord(recordFolder.filePath(QStringLiteral("bench")), true);

    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    times.reserve(size_t(state.max_iterations));
    double total = 0.0, longest = 0.0, wallTotal = 0.0, wallLongest = 0.0;
    int next = 0;
    for (auto _ : state) {
        const auto wallStart = Clock::now();
        const double start = threadSeconds();
        CortexDataResult result = engine.addDataChannelWise(stream[next]);
        const double seconds = threadSeconds() - start;
        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        benchmark::DoNotOptimize(result);
        times.push_back(seconds);
        total += seconds;
        longest = std::max(longest, seconds);
        wallTotal += wall;
        wallLongest = std::max(wallLongest, wall);
        next = (next + 1) % stream.size();
    }
    const double blocks = double(state.iterations());
    const double mean = total / blocks;
    state.counters["us_per_block_mean"] = mean * 1e6;
    state.counters["us_per_block_max"] = longest * 1e6;
    state.counters["max_over_mean"] = longest / mean;
    std::sort(times.begin(), times.end());
    state.counters["us_per_block_p999"] = times[size_t(double(times.size() - 1) * 0.999)] * 1e6;
    state.counters["realtime_factor"] = BlockSeconds / mean;
    state.counters["wall_us_mean"] = wallTotal / blocks * 1e6;
    state.counters["wall_us_max"] = wallLongest * 1e6;
    state.SetItemsProcessed(state.iterations() * channels * stream[0][0].size());
}
BENCHMARK(BM_EngineBlock)
    ->ArgNames({"channels", "hz", "record"})
    ->Args({8, 125, 0})
    ->Args({8, 125, 1})
    ->Args({16, 250, 0})
    ->Args({16, 250, 1})
    ->Args({1, 1000, 0})
    ->Args({10, 1000, 0})
    ->Args({10, 1000, 1})
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

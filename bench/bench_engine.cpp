// The engine's block step as a device drives it: default filters (high-pass 2 Hz and low-pass
// 40 Hz of order 4, notch 50 Hz), 4 s spectra every 0.2 s with a 50 % taper on every channel,
// and both indexes metered over every channel with the application's default normaliser sizes.
// Blocks hold 40 ms of samples, so every fifth block completes a window on all channels at once.
#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/engine/CortexCore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFile>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The program's engine always shares its process with other threads (the window, the servers,
// a device's). The C library's allocator takes cheaper paths in a process that has never had a
// second thread, and a record starts one (its writer), so without this the runs without a record
// would be measured in a cheaper process than the runs with one, and than the program.
const bool processHasHadThreads = [] {
    std::thread([] {}).join();
    return true;
}();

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

// Processor time of the calling thread (or of the whole process) in seconds: on a shared
// machine the wall clock also counts the time other processes hold the core.
double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double threadSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// An engine running a made-up device with the spectra and both indexes on, driven by a
// simulated device clock: every block moves the clock on by the block's duration, so that what
// the engine does per second of data (spectrum file rows, index time-outs, record seconds)
// happens as often per block as with a real device, however fast the blocks are fed.
struct EngineRun {
    QTemporaryDir recordFolder; // outlives the engine, which closes the record as it goes
    CortexCore engine;
    QVector<ChannelDataVector> stream;
    qint64 deviceMs = 1700000000000;
    qint64 blockMs = 0;
    int next = 0;

    // record: 0 none; 1 every file; 2 every file but the spectrum file; 3 every file but the KVD.
    EngineRun(int channels, float rate, int record)
    {
        engine.setClock([this] { return deviceMs; });
        engine.createDevice(channels, rate);
        engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f);
        QVector<int> all;
        for (int c = 0; c < channels; ++c)
            all.append(c);
        for (int index : {int(CortexCore::Meditation), int(CortexCore::Concentration)})
            engine.startMetaIndexMetering(index, all, 20, 60, 0, 45, 5, 80, 2000, 1000, 100, 16, true);
        stream = eegBlocks(channels, rate);
        blockMs = qint64(std::lround(1000.0 * stream[0][0].size() / rate));
        // Warm up past the first window, so every measured stretch has its share of spectra.
        for (int i = 0; i < stream.size(); ++i)
            step();
        // With a record open every block is also written: EDF+, spectrum file, KVD rows, log.
        engine.enableRecordSpectrum(record != 2);
        engine.enableRecordKVD(record != 3);
        if (record)
            engine.startRecord(recordFolder.filePath(QStringLiteral("bench")), true);
    }

    CortexDataResult step()
    {
        CortexDataResult result = engine.addDataChannelWise(stream[next]);
        deviceMs += blockMs;
        next = (next + 1) % stream.size();
        return result;
    }
};

// Resident memory of the process in KiB.
double residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return 0.0;
}

// The times of the blocks, in seconds; sorted in place.
void reportTimes(benchmark::State &state, std::vector<double> &times, double longestWall)
{
    double total = 0.0;
    for (double t : times)
        total += t;
    const double mean = total / double(times.size());
    std::sort(times.begin(), times.end());
    const auto percentile = [&times](double p) { return times[size_t(double(times.size() - 1) * p)]; };
    state.counters["us_per_block_mean"] = mean * 1e6;
    state.counters["us_per_block_p99"] = percentile(0.99) * 1e6;
    state.counters["us_per_block_p999"] = percentile(0.999) * 1e6;
    state.counters["us_per_block_max"] = times.back() * 1e6;
    state.counters["max_over_mean"] = times.back() / mean;
    state.counters["blocks_over_10x_mean"] =
        double(times.end() - std::upper_bound(times.begin(), times.end(), 10.0 * mean));
    state.counters["realtime_factor"] = BlockSeconds / mean;
    state.counters["wall_us_max"] = longestWall * 1e6;
}

// One iteration processes one block. Reported per block, in microseconds of the thread's
// processor time: the mean, the 99th and 99.9th percentiles, the largest and its ratio to the
// mean, the blocks above ten times the mean, and how many times faster than real time the mean
// is; the largest by the wall clock beside them. The processor time of the process's other
// threads per block (the record's writer thread) is reported beside them.
void BM_EngineBlock(benchmark::State &state)
{
    const int channels = int(state.range(0));
    EngineRun run(channels, float(state.range(1)), int(state.range(2)));
    using Clock = std::chrono::steady_clock;
    // Filled in advance, so that its pages do not count as the engine's memory.
    std::vector<double> times(size_t(state.max_iterations), 0.0);
    size_t done = 0;
    double wallLongest = 0.0;
    const double residentBefore = residentKib();
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = threadSeconds();
    for (auto _ : state) {
        const auto wallStart = Clock::now();
        const double start = threadSeconds();
        CortexDataResult result = run.step();
        times[done++] = threadSeconds() - start;
        wallLongest = std::max(wallLongest, std::chrono::duration<double>(Clock::now() - wallStart).count());
        benchmark::DoNotOptimize(result);
    }
    const double others = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - (threadSeconds() - threadBefore);
    state.counters["other_threads_us_per_block"] = others / double(done) * 1e6;
    state.counters["rss_growth_kib"] = residentKib() - residentBefore;
    times.resize(done);
    reportTimes(state, times, wallLongest);
    state.SetItemsProcessed(state.iterations() * channels * run.stream[0][0].size());
}
BENCHMARK(BM_EngineBlock)
    ->ArgNames({"channels", "hz", "record"})
    ->Args({8, 125, 0})
    ->Args({8, 125, 1})
    ->Args({16, 250, 0})
    ->Args({16, 250, 1})
    ->Args({16, 250, 2})
    ->Args({16, 250, 3})
    ->Args({1, 1000, 0})
    ->Args({10, 1000, 0})
    ->Args({10, 1000, 1})
    ->Args({64, 1000, 0})
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// The formulas of one spectrum step, as the engine evaluates them: `formulas` formulas like the
// shipped ones (a ratio of two algorithm values, which change every step), each in its own
// script engine, all within one step's allowance. One iteration is one step; the time is the
// thread's processor time per step, `allowance_share` its part of the step's allowance.
void BM_FormulaStep(benchmark::State &state)
{
    // A script engine needs an application object.
    static int argc = 1;
    static char name[] = "bench_engine";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(application);
    const int count = int(state.range(0));
    QMap<QString, double> values{{QStringLiteral("alpha"), 12.5}, {QStringLiteral("theta"), 7.25}};
    std::vector<std::unique_ptr<CustomMathAlgorithm>> formulas;
    for (int i = 0; i < count; ++i) {
        formulas.push_back(std::make_unique<CustomMathAlgorithm>(QStringLiteral("f%1").arg(i), QStringLiteral("#fff"),
                                                                 QStringLiteral("100*alpha/theta + %1").arg(i)));
        formulas.back()->setCurrentValues(&values);
        CustomMathAlgorithm::StepBudget warmUp; // the engine and its preparation, made once
        formulas.back()->evaluate(warmUp);
    }
    double seconds = 0.0;
    for (auto _ : state) {
        values[QStringLiteral("alpha")] += 0.01;
        const double start = threadSeconds();
        CustomMathAlgorithm::StepBudget budget;
        for (const auto &formula : formulas)
            benchmark::DoNotOptimize(formula->evaluate(budget));
        seconds += threadSeconds() - start;
    }
    const double perStep = seconds / double(state.iterations());
    state.counters["us_per_step"] = perStep * 1e6;
    state.counters["allowance_share"] =
        perStep / std::chrono::duration<double>(CustomMathAlgorithm::StepAllowance).count();
}
BENCHMARK(BM_FormulaStep)->ArgName("formulas")->Arg(2)->Arg(23)->Iterations(500)->Unit(benchmark::kMicrosecond);

// What a record costs, as one ratio that the machine's changes of speed leave alone: an engine
// with a record and one without take the same blocks in turns of a second of data each, on the
// same thread, so a slower or faster stretch of the machine falls on both alike. The record's
// writer thread is counted with the engine that records. One iteration is one turn of each.
void BM_RecordOverhead(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const float rate = float(state.range(1));
    EngineRun plain(channels, rate, 0);
    EngineRun recording(channels, rate, 1);
    const int turn = int(std::lround(1.0 / BlockSeconds));
    double plainSeconds = 0.0;
    double recordingSeconds = 0.0;
    const auto takeTurn = [turn](EngineRun &run, double &seconds) {
        const double start = threadSeconds();
        for (int i = 0; i < turn; ++i)
            benchmark::DoNotOptimize(run.step());
        seconds += threadSeconds() - start;
    };
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = threadSeconds();
    for (auto _ : state) {
        takeTurn(plain, plainSeconds);
        takeTurn(recording, recordingSeconds);
    }
    const double writerSeconds =
        cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - (threadSeconds() - threadBefore);
    const double blocks = double(state.iterations()) * turn;
    state.counters["plain_us_per_block"] = plainSeconds / blocks * 1e6;
    state.counters["record_us_per_block"] = (recordingSeconds + writerSeconds) / blocks * 1e6;
    state.counters["writer_us_per_block"] = writerSeconds / blocks * 1e6;
    state.counters["record_over_plain"] = (recordingSeconds + writerSeconds) / plainSeconds;
}
BENCHMARK(BM_RecordOverhead)
    ->ArgNames({"channels", "hz"})
    ->Args({8, 125})
    ->Args({16, 250})
    ->Args({10, 1000})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The same step over 200,000 blocks (2 h 13 min of a 16-channel 250 Hz device): the tail of
// the block times, where growing histories and files show up.
BENCHMARK(BM_EngineBlock)
    ->Name("BM_BlockLatency")
    ->ArgNames({"channels", "hz", "record"})
    ->Args({16, 250, 0})
    ->Args({16, 250, 1})
    ->Args({64, 1000, 0})
    ->Iterations(200000)
    ->Unit(benchmark::kMicrosecond);

// The longest storage time (3600 s) at 64 channels and 1000 Hz with data-grab mode on and nobody
// grabbing, over four minutes of data: the spectrum history stops growing once it holds what one
// reply can carry, and the process then grows only by the sample rings. One iteration is one
// block. Reported: the growth of the resident memory since grab mode went on (`rss_growth_mib`),
// its rate over the last minute of data (`mib_per_data_second`), the spectrum history's entries
// at the end (`spectrum_entries`) and the block step's mean processor time (`block_us`).
void BM_LongStorage(benchmark::State &state)
{
    EngineRun run(64, 1000.0f, 0);
    CortexCore &engine = run.engine;
    engine.setStorageTimeSeconds(3600);
    engine.enableDataGrabMode(true);
    const double residentBefore = residentKib();
    const qint64 lastMinuteFrom = state.max_iterations - qint64(std::lround(60.0 / BlockSeconds));
    double lastMinuteStart = 0.0;
    double blockSeconds = 0.0;
    qint64 done = 0;
    for (auto _ : state) {
        if (done++ == lastMinuteFrom)
            lastMinuteStart = residentKib();
        const double start = threadSeconds();
        benchmark::DoNotOptimize(run.step());
        blockSeconds += threadSeconds() - start;
    }
    const double residentAfter = residentKib();
    state.counters["rss_growth_mib"] = (residentAfter - residentBefore) / 1024.0;
    state.counters["mib_per_data_second"] = (residentAfter - lastMinuteStart) / 1024.0 / 60.0;
    state.counters["spectrum_entries"] = engine.getSpectrumData().size();
    state.counters["block_us"] = blockSeconds / double(done) * 1e6;
}
BENCHMARK(BM_LongStorage)->Iterations(6000)->Unit(benchmark::kMillisecond);

// Clients of data-grab mode at 64 channels and 1000 Hz, each grabbing after every block what
// came since its own last grab (filtered and unfiltered samples, the spectrum history), as a
// client polling at 25 Hz does. The engine keeps one history of each kind for every client, and
// a client costs it only its positions: the block step should take as long, and the process
// hold as much memory, with 1 client as with 100. One iteration is one block and every
// client's grabs. Reported: the block step's processor time (`block_us`), a client's grabs
// (`grabs_us_per_client`), the resident memory once the histories are full (`rss_mib`) and its
// growth over the measured blocks (`rss_growth_kib`).
void BM_GrabClients(benchmark::State &state)
{
    const int clients = int(state.range(0));
    EngineRun run(64, 1000.0f, 0);
    CortexCore &engine = run.engine;
    engine.enableDataGrabMode(true);
    for (int i = 0; i < run.stream.size(); ++i) // a storage time's worth: the histories are full
        run.step();
    std::vector<CortexCore::GrabClient> ids;
    const auto grabAll = [&engine](CortexCore::GrabClient client) {
        benchmark::DoNotOptimize(engine.grabFilteredData(client));
        benchmark::DoNotOptimize(engine.grabOriginalData(client));
        benchmark::DoNotOptimize(engine.grabSpectrumData(client));
    };
    for (int c = 0; c < clients; ++c) {
        ids.push_back(engine.openGrabClient());
        grabAll(ids.back()); // a first grab: the whole storage time
    }
    const double residentBefore = residentKib();
    double blockSeconds = 0.0;
    double grabSeconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(run.step());
        const double stepped = threadSeconds();
        for (CortexCore::GrabClient client : ids)
            grabAll(client);
        grabSeconds += threadSeconds() - stepped;
        blockSeconds += stepped - start;
    }
    const double blocks = double(state.iterations());
    state.counters["block_us"] = blockSeconds / blocks * 1e6;
    state.counters["grabs_us_per_client"] = grabSeconds / blocks / clients * 1e6;
    state.counters["rss_mib"] = residentKib() / 1024.0;
    state.counters["rss_growth_kib"] = residentKib() - residentBefore;
}
BENCHMARK(BM_GrabClients)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(2500)
    ->Unit(benchmark::kMillisecond);

} // namespace

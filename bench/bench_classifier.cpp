// The classifier's numerics at the sizes of its training and recognition: one feature window,
// the PCA and Fisher discriminant of a training run, one nearest-neighbour vote, and an ICA;
// then the recogniser's whole training run, the time from starting recognition to recognising,
// and one live classification beside the engine's block step.
#include "classifier/DimReduction.h"
#include "classifier/FastICA.h"
#include "classifier/KNearestNeighbours.h"
#include "classifier/Portal.h"
#include "classifier/PortalPreprocessor.h"
#include "classifier/PortalProcessor.h"
#include "core/engine/CortexCore.h"
#include "records/EDFWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

// The routines' debug lines would flood the output.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
const bool quiet = (qInstallMessageHandler(dropMessages), true);

ClassifierMatrix noise(int rows, int columns, unsigned seed, float scale = 1.0f)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    ClassifierMatrix m(rows, QVector<float>(columns));
    for (QVector<float> &row : m)
        for (float &value : row)
            value = normal(random);
    return m;
}

// One 2 s window of C channels (the learning state machine's window), features 1 .. 45 Hz.
void BM_PreprocessWindow(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int rate = int(state.range(1));
    ClassifierMatrix window = noise(channels, 2 * rate, 1, 10.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 2 * rate; ++i)
            window[c][i] += 300.0f + 20.0f * float(std::sin(2 * M_PI * 10 * i / rate));
    PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
    preprocessor.setSamplingRate(rate);
    for (auto _ : state)
        benchmark::DoNotOptimize(preprocessor.preprocess(window));
    state.SetItemsProcessed(state.iterations() * channels);
}
BENCHMARK(BM_PreprocessWindow)
    ->ArgNames({"channels", "hz"})
    ->ArgsProduct({{4, 8, 16}, {125, 1000}})
    ->Unit(benchmark::kMicrosecond);

// 90 features (one channel's bins) over the windows of a training run.
void BM_TrainPCA(benchmark::State &state)
{
    const ClassifierMatrix data = noise(int(state.range(0)), 90, 2);
    ClassifierMatrix projection;
    for (auto _ : state)
        benchmark::DoNotOptimize(DimReduction::TrainPCA(data, projection, 3));
}
BENCHMARK(BM_TrainPCA)->ArgName("windows")->Arg(17)->Arg(68)->Arg(240)->Unit(benchmark::kMicrosecond);

// Concatenated components (3 per channel: 4, 8, 16 channels) of 68 windows in 4 states.
void BM_TrainFLD(benchmark::State &state)
{
    ClassifierMatrix data = noise(68, int(state.range(0)), 3);
    QVector<int> labels;
    for (int i = 0; i < 68; ++i) {
        labels.append(1 + i / 17);
        data[i][0] += float(i / 17);
    }
    ClassifierMatrix projection;
    for (auto _ : state) {
        DimReduction::TrainFLD(data, labels, projection, -1);
        benchmark::DoNotOptimize(projection.data());
    }
}
BENCHMARK(BM_TrainFLD)->ArgName("components")->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);

// One vote (k = 10) in discriminant space (3 values) against the training set.
void BM_KnnVote(benchmark::State &state)
{
    const int n = int(state.range(0));
    const ClassifierMatrix training = noise(n, 3, 4);
    QVector<int> labels;
    for (int i = 0; i < n; ++i)
        labels.append(1 + i % 4);
    const QVector<float> x = noise(1, 3, 5)[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(knnVote(training, labels, {1, 2, 3, 4}, 10, x));
}
BENCHMARK(BM_KnnVote)->ArgName("training")->Arg(68)->Arg(480)->Unit(benchmark::kMicrosecond);

// 8 channels of 60 s at 250 Hz: 8 uniform sources mixed at random.
void BM_FastICA(benchmark::State &state)
{
    std::mt19937 random(6);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    ClassifierMatrix sources(8, QVector<float>(15000));
    for (QVector<float> &row : sources)
        for (float &value : row)
            value = uniform(random);
    const ClassifierMatrix mixing = noise(8, 8, 7);
    ClassifierMatrix x;
    MatrixOperations::Multiply(mixing, sources, x, true);
    for (auto _ : state) {
        ClassifierMatrix data = x;
        FastICA ica(1);
        benchmark::DoNotOptimize(ica.Calculate(data, -1));
    }
}
BENCHMARK(BM_FastICA)->Unit(benchmark::kMillisecond);

// Timers and queued signals need an application object; one for the process.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_classifier";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// `seconds` of state s on every channel: its own peak (6 + 4 s + c Hz) over a shared rhythm
// whose amplitude changes every second, in noise.
ClassifierMatrix stateSignal(int stateNumber, int channels, int seconds, int rate, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 4.0f);
    std::normal_distribution<float> rhythm(25.0f, 10.0f);
    ClassifierMatrix signal(channels, QVector<float>(seconds * rate));
    for (int second = 0; second < seconds; ++second) {
        const float amplitude = rhythm(random);
        for (int c = 0; c < channels; ++c) {
            for (int i = second * rate; i < (second + 1) * rate; ++i) {
                const double t = double(i) / rate;
                signal[c][i] = float(40.0 * std::sin(2 * M_PI * (6.0 + 4.0 * stateNumber + c) * t)
                                     + amplitude * std::sin(2 * M_PI * 5.0 * t)) + normal(random);
            }
        }
    }
    return signal;
}

// The feature windows a replay of `states` recordings of `seconds` gives: 2 s windows every
// 0.5 s within each state.
struct TrainingWindows {
    ClassifierMatrix features;
    QVector<int> labels;
};

TrainingWindows trainingWindows(int states, int seconds, int channels, int rate)
{
    PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
    preprocessor.setSamplingRate(rate);
    TrainingWindows windows;
    for (int s = 1; s <= states; ++s) {
        const ClassifierMatrix signal = stateSignal(s, channels, seconds, rate, unsigned(s));
        for (int start = 0; start + 2 * rate <= seconds * rate; start += rate / 2) {
            ClassifierMatrix window;
            for (const QVector<float> &channel : signal)
                window.append(channel.mid(start, 2 * rate));
            windows.features.append(preprocessor.preprocess(window)[0]);
            windows.labels.append(s);
        }
    }
    return windows;
}

const std::vector<std::vector<int64_t>> RecogniserSizes{{2, 4}, {10, 60}, {4, 8, 16}, {125, 1000}};

// The arguments of a recogniser benchmark.
struct RecogniserSize {
    int states, seconds, channels, rate;
    explicit RecogniserSize(const benchmark::State &state)
        : states(int(state.range(0))), seconds(int(state.range(1))), channels(int(state.range(2))),
          rate(int(state.range(3)))
    {
    }
};

// A processor holding the training windows of that size; their count.
int addTrainingWindows(PortalProcessor &processor, const RecogniserSize &size)
{
    const TrainingWindows windows = trainingWindows(size.states, size.seconds, size.channels, size.rate);
    for (int i = 0; i < windows.features.size(); ++i)
        processor.addSample({windows.features[i]}, windows.labels[i]);
    return windows.features.size();
}

// PortalProcessor::runSlot without a worker thread: the input check, z-scores, one PCA per
// channel, the discriminant and the self-test.
void BM_TrainingRun(benchmark::State &state)
{
    const RecogniserSize size(state);
    PortalProcessor processor(4, 3.0f, 10, 0.7f, size.channels, 1);
    const int windows = addTrainingWindows(processor, size);
    bool trained = false;
    QObject::connect(&processor, &PortalProcessor::getTrainProcessResult, [&trained](bool ok) { trained = ok; });
    for (auto _ : state)
        processor.runSlot();
    state.counters["windows"] = windows;
    state.counters["trained"] = trained ? 1 : 0;
}
BENCHMARK(BM_TrainingRun)
    ->ArgNames({"states", "s", "channels", "hz"})
    ->ArgsProduct(RecogniserSizes)
    ->Unit(benchmark::kMillisecond);

// From Portal::startRecognition to Recognizing: the check, loading the files, the replay on its
// 1 ms timer, the training on the worker thread and the queued result.
void BM_StartToRecognizing(benchmark::State &state)
{
    application();
    const RecogniserSize size(state);
    QTemporaryDir dir;
    for (int s = 1; s <= size.states; ++s) {
        EDFWriter writer(dir.filePath(QString::number(s) + QStringLiteral(".edf")), size.channels, size.rate, {});
        writer.writeData(stateSignal(s, size.channels, size.seconds, size.rate, unsigned(s)));
        writer.close();
    }
    CortexCore engine;
    Portal portal(&engine);
    portal.setRecordsFolder(dir.path());
    engine.createDevice(size.channels, float(size.rate));
    int recognised = 0;
    for (auto _ : state) {
        if (portal.startRecognition()) {
            while (portal.recognitionState() == Portal::Training)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        recognised += portal.recognitionState() == Portal::Recognizing ? 1 : 0;
    }
    portal.stopRecognition();
    state.counters["recognizing"] = double(recognised) / double(state.iterations());
}
BENCHMARK(BM_StartToRecognizing)
    ->ArgNames({"states", "s", "channels", "hz"})
    ->ArgsProduct(RecogniserSizes)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Mean time of the engine's block step for 40 ms blocks of a made-up device, in microseconds.
double engineBlockMicroseconds(int channels, int rate)
{
    CortexCore engine;
    engine.createDevice(channels, float(rate));
    const int block = rate / 25;
    const ClassifierMatrix signal = stateSignal(1, channels, 10, rate, 9);
    int blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int at = 0; at + block <= signal[0].size(); at += block, ++blocks) {
        ChannelDataVector part;
        for (const QVector<float> &channel : signal)
            part.append(channel.mid(at, block));
        engine.addDataChannelWise(part);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / blocks;
}

// One live window: its features and PortalProcessor::classify, as the block step that completes
// a window runs them. "share_of_block" is that time over the engine's mean block step (40 ms
// blocks) at the same size.
void BM_LiveClassification(benchmark::State &state)
{
    const RecogniserSize size(state);
    PortalProcessor processor(4, 3.0f, 10, 0.7f, size.channels, 1);
    addTrainingWindows(processor, size);
    processor.runSlot();
    PortalPreprocessor preprocessor(1.0f, 45.0f, PortalPreprocessor::CanyonKnn);
    preprocessor.setSamplingRate(size.rate);
    const ClassifierMatrix live = stateSignal(2, size.channels, 2, size.rate, 77);
    ClassifierMatrix output;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        processor.classify(preprocessor.preprocess(live), output);
        benchmark::DoNotOptimize(output.data());
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    const double block = engineBlockMicroseconds(size.channels, size.rate);
    state.counters["block_step_us"] = block;
    state.counters["share_of_block"] = elapsed.count() / double(state.iterations()) / block;
}
BENCHMARK(BM_LiveClassification)
    ->ArgNames({"states", "s", "channels", "hz"})
    ->ArgsProduct(RecogniserSizes)
    ->Unit(benchmark::kMicrosecond);

} // namespace

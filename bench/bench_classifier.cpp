// The classifier's numerics at the sizes of its training and recognition: one feature window,
// the PCA and Fisher discriminant of a training run, one nearest-neighbour vote, and an ICA.
#include "classifier/DimReduction.h"
#include "classifier/FastICA.h"
#include "classifier/KNearestNeighbours.h"
#include "classifier/PortalPreprocessor.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cmath>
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

} // namespace

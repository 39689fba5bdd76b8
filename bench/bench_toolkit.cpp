// Toolkit numeric helpers on the sizes the program feeds them: a few seconds of one channel at
// EEG rates (250 to 1000 Hz) up to a ten-minute record channel.
#include "toolkit/helpers/NumericHelpers.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

template <typename T>
QVector<T> noisy(int count)
{
    QRandomGenerator random(12345);
    QVector<T> values(count);
    for (T &value : values)
        value = T(random.bounded(200.0) - 100.0);
    return values;
}

template <typename T>
void BM_Median(benchmark::State &state)
{
    const QVector<T> values = noisy<T>(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(median(values));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T>
void BM_SmoothenVector(benchmark::State &state)
{
    const QVector<T> values = noisy<T>(int(state.range(0)));
    const int width = int(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(smoothenVector(values, width));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// 1 s at 250 Hz, 4 s at 1000 Hz, 10 min at 1000 Hz.
BENCHMARK_TEMPLATE(BM_Median, float)->Arg(250)->Arg(4000)->Arg(600000);
BENCHMARK_TEMPLATE(BM_Median, double)->Arg(250)->Arg(4000)->Arg(600000);
// Widths of a few samples to one second.
BENCHMARK_TEMPLATE(BM_SmoothenVector, float)->Args({4000, 5})->Args({4000, 250})->Args({600000, 1000});
BENCHMARK_TEMPLATE(BM_SmoothenVector, double)->Args({4000, 5})->Args({4000, 250})->Args({600000, 1000});
BENCHMARK_TEMPLATE(BM_SmoothenVector, int)->Args({4000, 250});

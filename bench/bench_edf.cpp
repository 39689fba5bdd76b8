// EDF+ records as the engine writes them (8 channels at 250 Hz, blocks of 25 samples) and as the
// EDF player reads them (whole channels of a ten-minute record).
#include "records/EDFReader.h"
#include "records/EDFWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

constexpr int Channels = 8;
constexpr int Rate = 250;

QVector<QVector<float>> block(int length)
{
    QVector<QVector<float>> samples(Channels, QVector<float>(length));
    for (int c = 0; c < Channels; ++c) {
        for (int i = 0; i < length; ++i)
            samples[c][i] = float((c * 37 + i * 11) % 400 - 200);
    }
    return samples;
}

QStringList labels()
{
    QStringList names;
    for (int c = 0; c < Channels; ++c)
        names << QStringLiteral("Ch%1").arg(c + 1);
    return names;
}

// Per iteration: one engine block appended; a data record reaches the library every tenth.
void BM_WriteBlocks(benchmark::State &state)
{
    QTemporaryDir dir;
    const int length = int(state.range(0));
    const QVector<QVector<float>> samples = block(length);
    EDFWriter writer(dir.filePath("bench.edf"), labels(), Rate, {{"HP", 1}, {"LP", 40}});
    for (auto _ : state)
        writer.writeData(samples);
    writer.close();
    state.SetItemsProcessed(state.iterations() * length * Channels);
}

// Per iteration: every channel of a record of the given length in seconds, read as floats.
void BM_ReadWholeChannels(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.edf");
    const int seconds = int(state.range(0));
    {
        EDFWriter writer(path, labels(), Rate, {});
        const QVector<QVector<float>> second = block(Rate);
        for (int s = 0; s < seconds; ++s)
            writer.writeData(second);
        writer.close();
    }
    EDFReader reader(path);
    reader.open();
    for (auto _ : state) {
        for (int c = 0; c < Channels; ++c)
            benchmark::DoNotOptimize(reader.getChannelDataFloat(uint(c), 0, reader.lengthSamples()));
    }
    state.SetItemsProcessed(state.iterations() * qint64(reader.lengthSamples()) * Channels);
}

} // namespace

BENCHMARK(BM_WriteBlocks)->Arg(25)->Arg(250);
BENCHMARK(BM_ReadWholeChannels)->Arg(60)->Arg(600);

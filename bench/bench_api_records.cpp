// The stop reply of a record: every file read, Base64-encoded into the reply object, and the reply
// turned into the text a WebSocket client receives, for records whose files total 10 and 50 MB.
#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordingCommands.h"
#include "records/EDFWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int Channels = 6;
constexpr int Rate = 1000;

// A memory figure of /proc/self/status in bytes (Linux): "VmHWM" the resident high-water mark
// (clearPeak starts a new one), "VmRSS" the resident size now.
qint64 memoryFigure(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

void clearPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// An EDF+ record of about `megabytes` written by the engine's writer.
QString writeRecord(const QTemporaryDir &dir, int megabytes)
{
    const QString path = dir.filePath(QStringLiteral("record%1.edf").arg(megabytes));
    QStringList labels;
    for (int c = 0; c < Channels; ++c)
        labels << QStringLiteral("Ch%1").arg(c + 1);
    EDFWriter writer(path, labels, Rate, {});
    QVector<QVector<float>> second(Channels, QVector<float>(Rate));
    for (int c = 0; c < Channels; ++c)
        for (int i = 0; i < Rate; ++i)
            second[c][i] = float((c * 37 + i * 11) % 400 - 200);
    // Just below the size: the annotation signal and the header come on top of the samples.
    const int seconds = megabytes * 950000 / (Channels * Rate * 2);
    for (int s = 0; s < seconds; ++s)
        writer.writeData(second);
    writer.close();
    return path;
}

// Per iteration: the reply of a stop whose record files total the given megabytes, built as
// stoprecord builds it when called on the GUI thread (WebSocket), then turned into the reply text
// as the command server does. "files_ms" is the command's share, "stall_ms" the longest time the
// GUI thread's event loop did not run (a 1 ms timer watches it), "peak_MB" the growth of the
// resident high-water mark.
void BM_StopReply(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeRecord(dir, int(state.range(0)));
    const qint64 bytes = QFile(path).size();
    double longestStall = 0, peak = 0, build = 0;
    for (auto _ : state) {
        clearPeak();
        const qint64 before = memoryFigure("VmRSS");
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        bool done = false;
        QTimer::singleShot(0, [&] {
            QJsonObject result;
            QElapsedTimer part;
            part.start();
            benchmark::DoNotOptimize(RecordFilesReply::fillAwayFromGuiThread(
                result, [&path](QJsonObject &reply) { return StopRecord::putFiles({path}, reply); }));
            build = std::max(build, part.nsecsElapsed() / 1e6);
            const QString text = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
            benchmark::DoNotOptimize(text.toUtf8().size());
            done = true;
        });
        sinceTick.start();
        watch.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        watch.stop();
        stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
        longestStall = std::max(longestStall, stall);
        peak = std::max(peak, (memoryFigure("VmHWM") - before) / 1e6);
    }
    state.counters["stall_ms"] = longestStall;
    state.counters["peak_MB"] = peak;
    state.counters["files_ms"] = build;
    state.counters["file_MB"] = bytes / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace

BENCHMARK(BM_StopReply)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

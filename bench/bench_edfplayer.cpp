// The EDF player on a large file: 640 channels at 1000 Hz for 300 s (384 MB of samples), made by
// the benchmark as plain EDF through EDFlib. How long loading and starting the player takes, and
// how much resident memory playing the whole file adds.
#include "devices/virtual/EDFVirtualDevice.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int Channels = 640;
constexpr int Rate = 1000;
constexpr int Seconds = 300;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_edfplayer";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Resident memory of this process in MB.
double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QByteArray field(const QByteArray &text, int width)
{
    return text.leftJustified(width, ' ', true);
}

// Plain EDF written by hand (EDFlib writes EDF+ only, whose annotation signal would make it 641
// signals, one more than EDFlib reads).
const QString &largeFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString name = dir.filePath(QStringLiteral("large.edf"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return name;
        QByteArray header = field("0", 8) + field("X X X X", 80) + field("Startdate X X X X", 80)
                            + field("01.01.24", 8) + field("00.00.00", 8)
                            + field(QByteArray::number(256 * (Channels + 1)), 8) + field("", 44)
                            + field(QByteArray::number(Seconds), 8) + field("1", 8)
                            + field(QByteArray::number(Channels), 4);
        const auto each = [&header](const QByteArray &text, int width) {
            for (int c = 0; c < Channels; ++c)
                header += field(text.isNull() ? QByteArray::number(c + 1) : text, width);
        };
        each(QByteArray(), 16);
        each("", 80);
        each("uV", 8);
        each("-3276.8", 8);
        each("3276.7", 8);
        each("-32768", 8);
        each("32767", 8);
        each("", 80);
        each(QByteArray::number(Rate), 8);
        each("", 32);
        file.write(header);
        QVector<qint16> record(Channels * Rate);
        for (int s = 0; s < Seconds; ++s) {
            for (int c = 0; c < Channels; ++c)
                for (int i = 0; i < Rate; ++i)
                    record[c * Rate + i] = qint16((s * 7 + c * 13 + i) % 2000 - 1000); // little-endian host
            file.write(reinterpret_cast<const char *>(record.constData()), record.size() * 2);
        }
        return name;
    }();
    return path;
}

// Per iteration: a new player loads the file and starts playing (its first tick only takes the
// time), then stops.
void BM_PlayerOpenLargeFile(benchmark::State &state)
{
    ensureApplication();
    const QString &path = largeFile();
    for (auto _ : state) {
        EDFVirtualDevice player;
        player.setPath(path);
        player.open();
        if (player.getChannelCount() != Channels)
            state.SkipWithError("the player did not open the file");
        player.close();
    }
    state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

// Per iteration: the whole file played tick by tick (40 ms of samples each) on a manual clock;
// the resident memory the player adds is sampled every second of the file.
void BM_PlayerPlaysLargeFile(benchmark::State &state)
{
    ensureApplication();
    const QString &path = largeFile();
    double growthMb = 0;
    double openMs = 0;
    double longestTickMs = 0;
    for (auto _ : state) {
        const double before = residentMb();
        qint64 now = 1;
        EDFVirtualDevice player;
        player.setClock([&now] { return now; });
        const auto start = std::chrono::steady_clock::now();
        player.setPath(path);
        player.open();
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        QMetaObject::invokeMethod(&player, "onDataTimer", Qt::DirectConnection);
        for (int tick = 1; tick <= Seconds * 1000 / EDFVirtualDevice::TickIntervalMs; ++tick) {
            now += EDFVirtualDevice::TickIntervalMs;
            const auto tickStart = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(&player, "onDataTimer", Qt::DirectConnection);
            longestTickMs = std::max(longestTickMs, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - tickStart).count());
            if (tick % 25 == 0)
                growthMb = std::max(growthMb, residentMb() - before);
        }
        player.close();
    }
    state.counters["open_ms"] = openMs;
    state.counters["rss_growth_MB"] = growthMb;
    state.counters["longest_tick_ms"] = longestTickMs;
    state.SetBytesProcessed(state.iterations() * qint64(Channels) * Rate * Seconds * 2);
}

} // namespace

BENCHMARK(BM_PlayerOpenLargeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerPlaysLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// The API's own costs: dispatching a message into its reply, the help listing, the conversion of
// sample blocks to JSON, the replies of the live-data commands, the stop reply of a record and an
// HTTP round trip.
#include "api/commands/CommandFamilies.h"
#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordingCommands.h"
#include "api/commands/SampleCommands.h"
#include "api/commands/SpectrumCommands.h"
#include "core/engine/CortexCore.h"
#include "api/server/DataServerCommand.h"
#include "api/server/HTWSServer.h"
#include "api/server/NHttpServer.h"
#include "api/server/ReplyText.h"
#include "records/EDFWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint16 benchFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// --- Command dispatch and replies (no network) ---

namespace {

// A command server with one small command, for the dispatch cost alone.
class EchoCommand : public HTWSCommand
{
public:
    EchoCommand(QObject *parent, const QString &name) : HTWSCommand(parent, nullptr), m_name(name) {}
    QString name() const override { return m_name; }
    bool processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args) override
    {
        result.insert(QStringLiteral("value"), args.value(QStringLiteral("value")));
        return true;
    }
    QString getDescription() const override { return QStringLiteral("Answers with its value argument"); }
    QMap<QString, QString> getArgumentDescriptions() const override
    {
        return createArgs({{QStringLiteral("value"), QStringLiteral("Any text")}});
    }

private:
    QString m_name;
};

class BenchServer : public HTWSServer
{
public:
    BenchServer()
        : HTWSServer(benchFreePort(), benchFreePort(), QDir::tempPath() + QStringLiteral("/tavlix-bench-web"),
                     QStringLiteral("bench"))
    {
        m_commands << new EchoCommand(this, QStringLiteral("echo"));
        for (int i = 1; i < 57; ++i) // help lists a catalogue of the real size
            m_commands << new EchoCommand(this, QStringLiteral("echo%1").arg(i));
        updateCommandReference();
    }
};

BenchServer &benchServer()
{
    static BenchServer server;
    return server;
}

} // namespace

static void BM_DispatchTextMessage(benchmark::State &state)
{
    BenchServer &server = benchServer();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.processManualMessage(QStringLiteral("echo?value=42&other=x")));
}
BENCHMARK(BM_DispatchTextMessage);

static void BM_DispatchJsonMessage(benchmark::State &state)
{
    BenchServer &server = benchServer();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.processManualMessage(QStringLiteral("{\"command\":\"echo\",\"value\":\"42\",\"other\":1}")));
}
BENCHMARK(BM_DispatchJsonMessage);

static void BM_Help(benchmark::State &state)
{
    BenchServer &server = benchServer();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.processManualMessage(QStringLiteral("help")));
}
BENCHMARK(BM_Help);

// Samples per second of Python's json.dumps on the same matrix of 10000 samples per channel,
// measured once per run by bench/json_dumps_reference.py (0 when Python cannot be run).
static double jsonDumpsSamplesPerSecond()
{
    static const double rate = [] {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TAVLIX_BENCH_DIR "/json_dumps_reference.py"), QStringLiteral("10000")});
        if (!python.waitForFinished(120000) || python.exitCode() != 0)
            return 0.0;
        return python.readAllStandardOutput().trimmed().toDouble();
    }();
    return rate;
}

// A sample matrix in a reply as the servers write it: straight into the reply text.
// `over_json_dumps` is this speed over Python's json.dumps on the same values in the same run.
static void BM_MatrixToJson(benchmark::State &state)
{
    const int samples = static_cast<int>(state.range(0));
    QVector<QVector<float>> block(8, QVector<float>(samples));
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < samples; ++i)
            block[c][i] = std::sin(0.01f * i + c) * 50.0f;
    const double reference = jsonDumpsSamplesPerSecond();
    for (auto _ : state) {
        ReplyText text;
        const QJsonObject reply{{QStringLiteral("data"), DataServerCommand::matrixValue(block)}};
        benchmark::DoNotOptimize(text.toJson(reply));
    }
    state.SetItemsProcessed(state.iterations() * 8 * samples);
    if (reference > 0)
        state.counters["over_json_dumps"] =
            benchmark::Counter(double(state.iterations()) * 8 * samples / reference, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatrixToJson)->Arg(25)->Arg(1250)->Arg(10000)->Unit(benchmark::kMicrosecond);

// --- The stop reply of a record (the GUI thread's event loop runs meanwhile) ---

namespace stopreply {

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

BENCHMARK(stopreply::BM_StopReply)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The replies of the live-data commands as a client receives them ---
// Each command runs against an engine holding 8 channels at 1000 Hz and its reply is written as
// compact JSON text, as the servers send it; each benchmark also reports the process's peak
// resident memory.

namespace livereplies {

constexpr int Channels = 8;
constexpr float Rate = 1000.0f;
constexpr int BlockLength = 40; // one 25 Hz poll's worth

// Made-up devices have no device object whose first block would mark them started.
struct StartedMark : CortexCore {
    static void set(CortexCore &engine) { (engine.*(&StartedMark::m_deviceStarted)).store(true); }
};

ChannelDataVector block(int index)
{
    ChannelDataVector channels(Channels, QVector<float>(BlockLength));
    for (int c = 0; c < Channels; ++c)
        for (int k = 0; k < BlockLength; ++k)
            channels[c][k] = float(40.0 * std::sin(2 * M_PI * (9.0 + c) * (index * BlockLength + k) / Rate));
    return channels;
}

struct LiveEngine {
    CortexCore engine;
    QObject parent;
    int blocks = 0;

    explicit LiveEngine(int storageSeconds)
    {
        // The engine's clock follows the samples, so the histories age as in a live run.
        engine.setClock([this] { return 1700000000000LL + qint64(blocks) * BlockLength * 1000 / qint64(Rate); });
        engine.createDevice(Channels, Rate);
        engine.setStorageTimeSeconds(storageSeconds);
        StartedMark::set(engine);
    }
    void feedSeconds(double seconds)
    {
        for (int i = 0; i < int(seconds * Rate / BlockLength); ++i)
            engine.addDataChannelWise(block(blocks++));
    }
    template <class Command>
    Command *command()
    {
        auto *made = new Command(&parent, nullptr);
        made->setCore(&engine);
        return made;
    }
};

// The whole reply as the servers send it; its size in bytes.
qint64 replyBytes(HTWSCommand *command)
{
    ReplyText writer;
    QJsonObject reply;
    reply.insert(QStringLiteral("result"), command->processCommand(Referrer::Http, reply, {}));
    const QByteArray text = writer.toJson(reply);
    benchmark::DoNotOptimize(text.data());
    return text.size();
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void reportMemory(benchmark::State &state, qint64 bytes)
{
    state.counters["peak_MiB"] = peakMiB();
    state.counters["reply_MiB"] = double(bytes) / (1024.0 * 1024.0);
}

// filtereddata with the buffers full: 10 s (80000 values) and 3600 s (28.8 million values).
void BM_FilteredDataReply(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    LiveEngine live(seconds);
    live.feedSeconds(seconds);
    FilteredData *filtered = live.command<FilteredData>();
    qint64 bytes = 0;
    stopreply::clearPeak();
    const qint64 before = stopreply::memoryFigure("VmRSS");
    for (auto _ : state)
        bytes = replyBytes(filtered);
    reportMemory(state, bytes);
    // What one reply adds on top of the engine's own buffers: the copy of the samples and the text.
    state.counters["reply_peak_MiB"] = double(stopreply::memoryFigure("VmHWM") - before) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * Channels * qint64(seconds * Rate));
}
BENCHMARK(BM_FilteredDataReply)->ArgName("seconds")->Arg(10)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(3);

// grabfiltereddata of one 25 Hz poll: the block that came since the previous grab.
void BM_GrabFilteredDataReply(benchmark::State &state)
{
    LiveEngine live(10);
    live.engine.enableDataGrabMode(true);
    live.feedSeconds(1);
    GrabFilteredData *grab = live.command<GrabFilteredData>();
    replyBytes(grab);
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        live.feedSeconds(double(BlockLength) / Rate);
        state.ResumeTiming();
        bytes = replyBytes(grab);
    }
    reportMemory(state, bytes);
}
BENCHMARK(BM_GrabFilteredDataReply)->Unit(benchmark::kMicrosecond);

// lastspectrum of 4 s windows (2049 bins per channel).
void BM_LastSpectrumReply(benchmark::State &state)
{
    LiveEngine live(10);
    live.engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f);
    live.feedSeconds(5);
    LastSpectrum *last = live.command<LastSpectrum>();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = replyBytes(last);
    reportMemory(state, bytes);
}
BENCHMARK(BM_LastSpectrumReply)->Unit(benchmark::kMicrosecond);

// rhythmshistory holding its 10000 steps (a spectrum every 0.2 s: 2000 s of data).
void BM_RhythmsHistoryReply(benchmark::State &state)
{
    LiveEngine live(10);
    live.engine.startSpectrumCalculation(1.0f, 0.2f, 50.0f);
    live.engine.enableDataGrabMode(true);
    RhythmsHistory *history = live.command<RhythmsHistory>();
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        live.feedSeconds(CortexCore::RhythmHistoryLimit * 0.2 + 1.0);
        state.ResumeTiming();
        bytes = replyBytes(history);
    }
    reportMemory(state, bytes);
}
BENCHMARK(BM_RhythmsHistoryReply)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// --- HTTP ---

namespace {

int connectTo(unsigned int port)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        close(sock);
        return -1;
    }
    int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return sock;
}

// Reads one response with a Content-Length; false when the connection ended first. `closes` is
// set when the server ends the connection after it.
bool readResponse(int sock, std::string &buffer, bool &closes)
{
    buffer.clear();
    char chunk[4096];
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t count = recv(sock, chunk, sizeof(chunk), 0);
        if (count <= 0)
            return false;
        buffer.append(chunk, size_t(count));
    }
    const size_t lengthAt = buffer.find("Content-Length: ");
    const size_t length = lengthAt < headerEnd ? std::stoul(buffer.substr(lengthAt + 16)) : 0;
    closes = buffer.find("Connection: close") < headerEnd;
    while (buffer.size() < headerEnd + 4 + length) {
        const ssize_t count = recv(sock, chunk, sizeof(chunk), 0);
        if (count <= 0)
            return false;
        buffer.append(chunk, size_t(count));
    }
    return true;
}

} // namespace

// One GET "/hello" and its JSON reply on a kept-alive loopback connection (a new connection only
// when the server ends one after its request limit).
void BM_HttpKeepAliveRoundTrip(benchmark::State &state)
{
    QTemporaryDir folder;
    NHttpServer server(0, folder.path(), nullptr);
    const std::string request = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string response;
    int sock = connectTo(server.port());
    for (auto _ : state) {
        bool closes = false;
        if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())
            || !readResponse(sock, response, closes)) {
            state.SkipWithError("request failed");
            break;
        }
        if (closes) {
            close(sock);
            sock = connectTo(server.port());
        }
    }
    close(sock);
}
BENCHMARK(BM_HttpKeepAliveRoundTrip)->UseRealTime();

// The stop reply needs the application's event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

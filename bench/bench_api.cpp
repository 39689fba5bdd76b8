// The API's own costs: dispatching a message into its reply, the help listing and the conversion of
// sample blocks to JSON.
#include "api/server/DataServerCommand.h"
#include "api/server/HTWSServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>

#include <cmath>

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

static void BM_MatrixToJson(benchmark::State &state)
{
    const int samples = static_cast<int>(state.range(0));
    QVector<QVector<float>> block(8, QVector<float>(samples));
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < samples; ++i)
            block[c][i] = std::sin(0.01f * i + c) * 50.0f;
    for (auto _ : state) {
        const QJsonObject reply{{QStringLiteral("data"), DataServerCommand::matrixToJson(block)}};
        benchmark::DoNotOptimize(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    state.SetItemsProcessed(state.iterations() * 8 * samples);
}
BENCHMARK(BM_MatrixToJson)->Arg(25)->Arg(1250)->Arg(10000)->Unit(benchmark::kMicrosecond);

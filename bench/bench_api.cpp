// The API's own costs: dispatching a message into its reply, the help listing, the conversion of
// sample blocks to JSON and an HTTP round trip.
#include "api/server/DataServerCommand.h"
#include "api/server/HTWSServer.h"
#include "api/server/NHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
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

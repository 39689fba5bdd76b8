// Benchmarks of the API servers. See bench/README.md.
#include "api/server/NHttpServer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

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

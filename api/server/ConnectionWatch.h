#pragma once

#include "api/server/ConnectionStream.h"
#include "api/server/SocketIo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One open HTTP connection.
struct HttpConnection {
    HttpConnection(socket_t socket, int readTimeoutMs, int writeTimeoutMs)
        : socket(socket), stream(socket, readTimeoutMs, writeTimeoutMs)
    {
    }
    socket_t socket;
    ConnectionStream stream;
    int requests = 0; // served
    // Its request's body is being read on a thread, one of MaxBodyThreads.
    bool holdsBodyThread = false;
};

// The HTTP connections between their requests, watched by one thread: a connection holds a
// connection thread only while a request of it is served, from the end of its head (and of its
// body, when that is small) to its reply, so clients that send slowly or stay idle hold sockets,
// not threads. The watch reads each head as its bytes come and hands a whole one to `serve`; it
// closes an idle connection after IdleTimeoutMs, answers 408 to a head (with its small body) not
// whole HeadTimeoutMs after its first byte, and the refusals of heads that break a limit. At most MaxConnections are open at once: a further one is
// answered 503. A connection that is refused or ends after a reply is closed once the client has
// taken the reply: its writing side is shut and what it still sends is read and dropped until it
// closes, or for LingerMs at most, so the reply is not lost to a reset.
class ConnectionWatch
{
public:
    static constexpr int MaxConnections = 1000;
    static constexpr int IdleTimeoutMs = 10000;
    static constexpr int HeadTimeoutMs = 10000;
    static constexpr int LingerMs = 5000;
    // Connection threads that requests whose body is still to be read (ConnectionStream::
    // bodyOnThread) may hold at once: clients that send a body slowly leave the rest of the
    // threads to the others. Such a request waits for a thread up to HeadTimeoutMs, then gets 408.
    static constexpr int MaxBodyThreads = 50;

    // `serve` runs a connection whose head is whole; it hands the connection back with resume()
    // or finish().
    ConnectionWatch(int readTimeoutMs, int writeTimeoutMs, std::function<void(HttpConnection *)> serve);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch &) = delete;
    ConnectionWatch &operator=(const ConnectionWatch &) = delete;

    // A newly accepted connection.
    void adopt(socket_t socket);
    // A connection whose reply is written and that stays open for its next request.
    void resume(HttpConnection *connection);
    // A connection that ends: after a refusal, or a reply that closes it, lingering; at once when
    // `lingering` is false (the peer is gone).
    void finish(HttpConnection *connection, bool lingering);
    // The cross-origin headers of every response.
    static constexpr std::pair<const char *, const char *> CrossOriginHeaders[] = {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Headers", "*"},
        {"Access-Control-Allow-Methods", "POST, GET, OPTIONS, DELETE"}};
    // A refusal's whole response, which closes the connection.
    static std::string refusalResponse(int status, const std::string &body);
    // Closes every connection watched, and those handed back later; ends the thread.
    void stop();

    int openConnections() const;

private:
    struct Watched;
    void run();
    void handOver(HttpConnection *connection, bool lingering);
    bool takeBodyThread(HttpConnection *connection);
    void releaseBodyThread(HttpConnection *connection);
    void close(HttpConnection *connection);

    const int m_readTimeoutMs;
    const int m_writeTimeoutMs;
    const std::function<void(HttpConnection *)> m_serve;
    mutable std::mutex m_mutex;
    // Handed to the thread, as (connection, lingering).
    std::vector<std::pair<HttpConnection *, bool>> m_incoming;
    int m_open = 0;
    int m_bodyThreads = 0;
    bool m_stopping = false;
    SocketIo::WakePipe m_wake;
    std::thread m_thread;
};

#include "api/server/HttpListener.h"

#include "api/server/ConnectionPool.h"
#include "api/server/ConnectionWatch.h"
#include "api/server/NHttpRequestHandler.h"
#include "api/server/ReplyBudget.h"
#include "core/engine/OwnerThreadCalls.h"
#include "toolkit/console/GlobalConsole.h"

#include <QByteArray>
#include <QThread>

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr time_t TimeoutSeconds = HttpListener::TimeoutSeconds;
// A connection ends with its reply to this many requests (the reply says so).
constexpr int RequestsPerConnection = 1000;

// Set while a response that closes its connection is written.
thread_local bool t_closeAfterResponse = false;
// Set once a handler of ours has the request.
thread_local bool t_served = false;
// The connection whose request this thread serves.
thread_local HttpConnection *t_connection = nullptr;

// The library's task queue: a connection it accepted goes to the watch at once, on the accepting
// thread; its requests are served on the pool.
class AdoptAtOnce : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> adopt) override { adopt(); }
    void shutdown() override {}
};

using Handled = httplib::Server::HandlerResponse;

} // namespace

// The library's server with a connection loop of ours: connections wait for their requests in
// the watch, which hands each whole head to the pool; the library parses and answers the request
// there. This also ends an idle keep-alive connection at stop() and a connection after a reply
// that says "Connection: close", which the library's loop does not.
class HttpListener::Server : public httplib::Server
{
public:
    explicit Server(ConnectionPool &pool) : m_pool(pool)
    {
        m_watch = std::make_unique<ConnectionWatch>(
            TimeoutSeconds * 1000, TimeoutSeconds * 1000,
            [this](HttpConnection *connection) { m_pool.enqueue([this, connection] { serve(connection); }); });
    }

    // The library listens with a queue of five connections not yet accepted; a burst beyond it (a
    // client's pool, a page's fetches) has its connects dropped and retried by the system a second
    // or more later. The library is a compiled package, so its backlog setting cannot be changed:
    // listening again on the bound socket widens the queue.
    bool widenAcceptQueue() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

    // Ends every connection: the waiting ones at once; of those being served, shuts the reading
    // side of each socket, so a request being served still writes its reply; connections
    // accepted later close at once.
    void closeConnections()
    {
        m_watch->stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (socket_t socket : m_sockets)
            ::shutdown(socket, SHUT_RD);
    }

private:
    bool process_and_close_socket(socket_t socket) override
    {
        // The library writes the headers and the body apart; with Nagle's algorithm the body
        // would wait for the client's delayed acknowledgement (40 ms a request).
        int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        m_watch->adopt(socket);
        return true;
    }

    // Serves the request whose head the connection holds, on a thread of the pool.
    void serve(HttpConnection *connection)
    {
        if (!track(connection->socket)) {
            m_watch->finish(connection, false);
            return;
        }
        ConnectionStream &stream = connection->stream;
        bool clientCloses = false;
        t_closeAfterResponse = false;
        t_served = false;
        t_connection = connection;
        const bool last = ++connection->requests >= RequestsPerConnection;
        bool served;
        {
            // The files of the reply stay counted until it has been written.
            ReplyBudget::Scope replyScope;
            served = process_request(stream, last, clientCloses, [](httplib::Request &request) {
                // "Range" is not honoured: the whole body is always sent.
                request.ranges.clear();
                // Replies go out as built, never compressed.
                request.headers.erase("Accept-Encoding");
                // Without a length a request has no body; the library would read one until
                // the client gives up.
                if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding"))
                    request.set_header("Content-Length", "0");
            });
        }
        t_connection = nullptr;
        untrack(connection->socket);
        if (!served)
            m_watch->finish(connection, false);
        else if (last || clientCloses || t_closeAfterResponse || stream.refusal())
            m_watch->finish(connection, true);
        else
            m_watch->resume(connection);
    }

    bool track(socket_t socket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing)
            return false;
        m_sockets.insert(socket);
        return true;
    }

    // Before the socket is closed, so closeConnections never meets a reused descriptor.
    void untrack(socket_t socket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.erase(socket);
    }

    ConnectionPool &m_pool;
    std::unique_ptr<ConnectionWatch> m_watch;
    std::mutex m_mutex;
    std::set<socket_t> m_sockets;
    bool m_closing = false;
};

HttpListener::HttpListener(unsigned int port, ApiExposure exposure, NHttpRequestHandler *handler)
    : m_pool(new ConnectionPool), m_server(new Server(*m_pool))
{
    m_server->new_task_queue = [] { return new AdoptAtOnce; };
    httplib::Headers crossOrigin;
    for (const auto &header : ConnectionWatch::CrossOriginHeaders)
        crossOrigin.emplace(header.first, header.second);
    m_server->set_default_headers(crossOrigin);
    m_server->set_payload_max_length(RequestLimits::MaxBodyBytes);
    m_server->set_read_timeout(TimeoutSeconds);
    m_server->set_write_timeout(TimeoutSeconds);
    // What the replies' "Keep-Alive" header says.
    m_server->set_keep_alive_timeout(ConnectionWatch::IdleTimeoutMs / 1000);
    m_server->set_keep_alive_max_count(RequestsPerConnection);
    // Without the library's SO_REUSEPORT a second listener on the port fails to bind.
    m_server->set_socket_options([](socket_t socket) {
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });

    m_server->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &response) {
            // A request the library could not read, or whose body broke a limit, leaves bytes
            // unread: the connection ends with the reply, or they would be read as requests.
            if (!t_served)
                response.set_header("Connection", "close");
            const ConnectionStream *stream = t_connection ? &t_connection->stream : nullptr;
            if (!stream || !stream->refusal())
                return Handled::Unhandled;
            response.status = stream->refusal();
            response.set_content(stream->refusalText(), "text/plain");
            return Handled::Handled;
        }));
    // One "Connection: close" and no "Keep-Alive" beside it, and the connection then ends.
    m_server->set_post_routing_handler([](const httplib::Request &, httplib::Response &response) {
        bool close = false;
        const auto range = response.headers.equal_range("Connection");
        for (auto it = range.first; it != range.second; ++it)
            close = close || strcasecmp(it->second.c_str(), "close") == 0;
        t_closeAfterResponse = close;
        if (close) {
            response.headers.erase("Connection");
            response.headers.erase("Keep-Alive");
            response.headers.emplace("Connection", "close");
        }
    });

    // One road for every method; the methods with a body read it through a content reader,
    // which has no size limit of its own for form-urlencoded bodies.
    const httplib::Server::Handler plain = [handler](const httplib::Request &request,
                                                     httplib::Response &response) {
        t_served = true;
        handler->service(request, response, QByteArray::fromStdString(request.body));
    };
    const httplib::Server::HandlerWithContentReader reading =
        [handler](const httplib::Request &request, httplib::Response &response,
                  const httplib::ContentReader &reader) {
            QByteArray body;
            bool complete;
            if (request.is_multipart_form_data()) {
                // Multipart sections are not read: commands see an empty body.
                complete = reader([](const httplib::MultipartFormData &) { return true; },
                                  [](const char *, size_t) { return true; });
            } else {
                complete = reader([&body](const char *data, size_t size) {
                    body.append(data, int(size));
                    return true;
                });
            }
            // A body cut short or refused is answered by the library.
            if (complete) {
                t_served = true;
                handler->service(request, response, body);
            }
        };
    const std::string any = ".*";
    m_server->Get(any, plain);
    m_server->Options(any, plain);
    m_server->Post(any, plain).Post(any, reading);
    m_server->Put(any, plain).Put(any, reading);
    m_server->Patch(any, plain).Patch(any, reading);
    m_server->Delete(any, plain).Delete(any, reading);

    const std::string host = exposure == ApiExposure::AllInterfaces ? "0.0.0.0" : "127.0.0.1";
    errno = 0;
    if (port == 0) {
        const int bound = m_server->bind_to_any_port(host);
        m_listening = bound > 0;
        m_port = m_listening ? unsigned(bound) : 0;
    } else {
        m_listening = m_server->bind_to_port(host, int(port));
        m_port = port;
    }
    if (m_listening && !m_server->widenAcceptQueue())
        GlobalConsole::writeLine(QString::asprintf("HttpListener: Cannot widen the accept queue: %s", strerror(errno)));
    if (!m_listening) {
        const int error = errno;
        GlobalConsole::writeLine(QString::asprintf("HttpListener: Cannot bind on port %i: %s", int(port),
                                                   error ? strerror(error) : "unknown error"));
        return;
    }
    Server *server = m_server.get();
    std::atomic<bool> *ended = &m_listenerEnded;
    m_thread = QThread::create([server, ended] {
        server->listen_after_bind();
        ended->store(true, std::memory_order_release);
    });
    m_thread->setObjectName(QStringLiteral("HttpListener"));
    m_thread->start();
}

HttpListener::~HttpListener()
{
    stop();
}

void HttpListener::stop()
{
    if (m_thread) {
        // The library's stop() does nothing before its accept loop has begun.
        while (!m_server->is_running() && !m_listenerEnded.load(std::memory_order_acquire))
            QThread::msleep(1);
        m_server->stop();
        m_thread->wait();
        m_listenerEnded.load(std::memory_order_acquire);
        delete m_thread;
        m_thread = nullptr;
    }
    m_server->closeConnections();
    // Connection threads may wait for calls that only this thread runs.
    m_pool->stopAndJoin(ShutdownDeadlineMs, [] { OwnerThreadCalls::runPendingOnThisThread(); });
    if (m_pool->leftThreadsBehind()) {
        // A thread left behind may wake and go on with its connection: the pool and the server
        // it uses stay for the little time the program has left.
        m_pool.release();
        m_server.release();
    }
}

#include "api/server/HttpListener.h"

#include "api/server/ConnectionPool.h"
#include "api/server/ConnectionStream.h"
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

constexpr size_t MaxRequestBytes = 50000000;
constexpr time_t TimeoutSeconds = HttpListener::TimeoutSeconds;
constexpr size_t RequestsPerConnection = 1000;

// Set while a response that closes its connection is written.
thread_local bool t_closeAfterResponse = false;
// Set once the library has read a request whole enough to route it.
thread_local bool t_routed = false;

// The library's task queue, backed by our pool; the listener joins the pool itself.
class QueueOnPool : public httplib::TaskQueue
{
public:
    explicit QueueOnPool(ConnectionPool &pool) : m_pool(pool) {}
    void enqueue(std::function<void()> connection) override { m_pool.enqueue(std::move(connection)); }
    void shutdown() override {}

private:
    ConnectionPool &m_pool;
};

using Handled = httplib::Server::HandlerResponse;

} // namespace

// The library's server with a connection loop of ours: the library keeps an idle keep-alive
// connection until its time-out even after stop() and keeps a connection open after a reply that
// says "Connection: close"; this loop ends both.
class HttpListener::Server : public httplib::Server
{
public:
    // The library listens with a queue of five connections not yet accepted; a burst beyond it (a
    // client's pool, a page's fetches) has its connects dropped and retried by the system a second
    // or more later. The library is a compiled package, so its backlog setting cannot be changed:
    // listening again on the bound socket widens the queue.
    bool widenAcceptQueue() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

    // Ends every connection: shuts the reading side of each socket, so idle ones close at once and
    // a request being served still writes its reply; connections accepted later close at once.
    void closeConnections()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (socket_t socket : m_sockets)
            ::shutdown(socket, SHUT_RD);
    }

private:
    bool process_and_close_socket(socket_t socket) override
    {
        bool served = false;
        // The library writes the headers and the body apart; with Nagle's algorithm the body
        // would wait for the client's delayed acknowledgement (40 ms a request).
        int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (track(socket)) {
            ConnectionStream stream(socket, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                    int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
            for (size_t left = keep_alive_max_count_;
                 left > 0 && stream.waitForRequest(int(keep_alive_timeout_sec_ * 1000)); --left) {
                bool clientCloses = false;
                t_closeAfterResponse = false;
                t_routed = false;
                // The files of the reply stay counted until it has been written.
                ReplyBudget::Scope replyScope;
                served = process_request(stream, left == 1, clientCloses, [](httplib::Request &request) {
                    // "Range" is not honoured: the whole body is always sent.
                    request.ranges.clear();
                    // Replies go out as built, never compressed.
                    request.headers.erase("Accept-Encoding");
                    // Without a length a request has no body; the library would read one until
                    // the client gives up.
                    if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding"))
                        request.set_header("Content-Length", "0");
                });
                if (!served || clientCloses || t_closeAfterResponse)
                    break;
            }
            untrack(socket);
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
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

    std::mutex m_mutex;
    std::set<socket_t> m_sockets;
    bool m_closing = false;
};

HttpListener::HttpListener(unsigned int port, ApiExposure exposure, NHttpRequestHandler *handler)
    : m_pool(new ConnectionPool), m_server(new Server)
{
    ConnectionPool *pool = m_pool.get();
    m_server->new_task_queue = [pool] { return new QueueOnPool(*pool); };
    m_server->set_default_headers({{"Access-Control-Allow-Origin", "*"},
                                   {"Access-Control-Allow-Headers", "*"},
                                   {"Access-Control-Allow-Methods", "POST, GET, OPTIONS, DELETE"}});
    m_server->set_payload_max_length(MaxRequestBytes);
    m_server->set_read_timeout(TimeoutSeconds);
    m_server->set_keep_alive_timeout(TimeoutSeconds);
    m_server->set_keep_alive_max_count(RequestsPerConnection);
    // Without the library's SO_REUSEPORT a second listener on the port fails to bind.
    m_server->set_socket_options([](socket_t socket) {
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });

    m_server->set_pre_routing_handler([](const httplib::Request &, httplib::Response &response) {
        t_routed = true;
        if (!ConnectionPool::isOverflowThread())
            return Handled::Unhandled;
        response.status = 503;
        response.set_content("Too many connections", "text/plain");
        response.set_header("Connection", "close");
        return Handled::Handled;
    });
    m_server->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &response) {
            // A request the library could not read, or whose body is too large, leaves bytes
            // unread: the connection ends with the reply, or they would be read as requests.
            if (!t_routed || response.status == 413)
                response.set_header("Connection", "close");
            if (response.status != 413)
                return Handled::Unhandled;
            response.set_content("413 Entity too large", "text/plain");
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
            // A body cut short or too large is answered by the library (400, 413).
            if (complete)
                handler->service(request, response, body);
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

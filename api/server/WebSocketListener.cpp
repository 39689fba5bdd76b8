#include "api/server/WebSocketListener.h"

#include "api/server/ConnectionPool.h"
#include "api/server/ConnectionWatch.h"
#include "api/server/HttpListener.h"
#include "api/server/ReplyBudget.h"
#include "api/server/WebSocketFrames.h"
#include "api/server/WebSocketHandshake.h"
#include "core/engine/OwnerThreadCalls.h"
#include "toolkit/console/GlobalConsole.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace WebSocketFrames;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ReadSliceBytes = 256 << 10; // of one connection per turn of the loop, so all get theirs
constexpr int LoopTickMs = 100;         // the longest wait between checks of the time limits
// A client that neither sent nor read for this long while the budget is used up may be closed
// even when it holds a single message or reply.
constexpr int NoProgressMs = 1000;

// What a message holds in memory: its whole allocation and its entry.
qint64 heldBy(const QByteArray &payload)
{
    return qint64(payload.capacity()) + 64;
}

qint64 elapsedMs(Clock::time_point since, Clock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

} // namespace

// The listener's thread: every connection's socket, frames and queues, touched by this thread only.
class WebSocketListener::Loop
{
public:
    explicit Loop(WebSocketListener &listener) : m_listener(listener) {}
    void run();

private:
    struct Outgoing {
        QByteArray payload;
        Opcode opcode;
        qint64 offset = 0;
    };
    struct Connection {
        enum class State { Handshake, Open, Closing, Dropped };
        quint64 id = 0;
        int socket = -1;
        State state = State::Handshake;
        Clock::time_point deadline; // of the handshake, or of a close
        Clock::time_point lastMessage;
        Clock::time_point lastProgress; // a read or a write
        Clock::time_point stallStart;   // since the last write while over the backlog
        QByteArray head;
        std::unique_ptr<FrameReader> reader;
        std::deque<FrameReader::Event> waiting;
        qint64 waitingBytes = 0;
        bool busy = false; // a message of it is answered on the pool
        std::deque<Outgoing> outgoing;
        qint64 outgoingBytes = 0; // not yet in a frame
        std::deque<QByteArray> control; // pongs and a close, sent at the next frame boundary
        QByteArray frame;               // being written
        qint64 frameOffset = 0;
        bool frameIsData = false;
        bool closeQueued = false; // nothing is sent after the close
        bool peerClosed = false;
        bool writeShut = false;
        bool hasClient = false;
        quint64 client = 0;

        qint64 unsent() const { return outgoingBytes + (frame.size() - frameOffset); }
        qint64 held() const { return (reader ? reader->heldBytes() : 0) + waitingBytes + unsent(); }
        bool hasOutput() const { return frameOffset < frame.size() || !control.empty() || !outgoing.empty(); }
        bool inDataFrame() const { return frameIsData && frameOffset > 0 && frameOffset < frame.size(); }
        int items() const
        {
            return int(waiting.size() + outgoing.size()) + (reader && reader->inMessage() ? 1 : 0) + (busy ? 1 : 0)
                   + (inDataFrame() ? 1 : 0);
        }
    };

    bool takeHandedOver();
    void accept();
    bool evictIdle();
    void readSome(Connection &connection);
    void readHead(Connection &connection, const char *data, size_t size);
    void feed(Connection &connection, const char *data, size_t size);
    void handle(Connection &connection, FrameReader::Event &event);
    // Reads a closing connection's frames for the client's close alone.
    void awaitClose(Connection &connection, const char *data, size_t size);
    void dispatch(Connection &connection);
    void queueReply(Connection &connection, Opcode opcode, const QByteArray &payload);
    void writeSome(Connection &connection);
    // Sends a close frame with `reason` after the frame being written (when the client reads)
    // and drops what waits; a client that does not read and is inside a frame is reset instead.
    void closeWith(Connection &connection, uint16_t code, QString reason, bool clientReads = true);
    void queueClose(Connection &connection, uint16_t code, const QString &reason);
    void checkTimeLimits();
    void keepWithinBudget();
    Connection *budgetVictim();
    void publish();
    // Closes the socket at once and gives the client back; the entry goes at the next purge().
    void drop(Connection &connection, bool reset = false);
    void purge();
    void shutDown();

    WebSocketListener &m_listener;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    // The connections open, as the other threads see them once published.
    QHash<quint64, Published> m_clients;
    quint64 m_nextId = 0;
    int m_listenSocket = -1;
    bool m_dispatchStopped = false;
    Clock::time_point m_now = Clock::now();
    Clock::time_point m_acceptPausedUntil;
};

WebSocketListener::WebSocketListener(ApiExposure exposure, const QByteArray &serverName, Handlers handlers)
    : m_exposure(exposure)
    , m_serverName(serverName)
    , m_handlers(std::move(handlers))
    , m_pool(new ConnectionPool)
    , m_sendStallLimitMs(10000)
{
    m_thread = std::thread([this] { Loop(*this).run(); });
}

WebSocketListener::~WebSocketListener()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopListening = true;
        m_closing = true;
    }
    m_wake.wake();
    // The messages being answered finish (their commands may wait for calls run on this thread)
    // and their replies still go out; no other message is taken.
    m_pool->stopAndJoin(HttpListener::ShutdownDeadlineMs, [] { OwnerThreadCalls::runPendingOnThisThread(); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.wake();
    m_thread.join();
    if (m_pool->leftThreadsBehind())
        m_pool.release(); // a thread that could not be ended may still use it
}

bool WebSocketListener::listen(quint16 port)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(m_exposure == ApiExposure::AllInterfaces ? INADDR_ANY : INADDR_LOOPBACK);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(server, SOMAXCONN) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        if (server >= 0)
            ::close(server);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_listenSocket >= 0)
            ::close(m_listenSocket); // handed over and not yet taken
        m_listenSocket = server;
        m_stopListening = false;
        m_listening = true;
    }
    m_wake.wake();
    return true;
}

void WebSocketListener::stopListening()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopListening = true;
        m_listening = false;
    }
    m_wake.wake();
}

bool WebSocketListener::isListening() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listening;
}

void WebSocketListener::broadcast(const QByteArray &text)
{
    post({0, text, 0});
}

int WebSocketListener::connectedClients() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published.size();
}

int WebSocketListener::clientCount(const QString &origin, const QByteArray &userAgent) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count_if(m_published.cbegin(), m_published.cend(), [&](const Published &client) {
        return client.origin == origin && (userAgent.isEmpty() || client.userAgent == userAgent);
    }));
}

qint64 WebSocketListener::unsentBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unsent;
}

int WebSocketListener::queuedMessageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queued;
}

void WebSocketListener::post(Finished finished)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished.push_back(std::move(finished));
    }
    m_wake.wake();
}

void WebSocketListener::answerOnPool(quint64 connection, quint64 client, QByteArray message)
{
    Finished finished{connection, QByteArray(), 0};
    {
        ReplyBudget::Scope scope;
        const QString text = QString::fromUtf8(message);
        message = QByteArray();
        finished.text = m_handlers.answer(client, text);
        finished.reserved = ReplyBudget::Scope::take();
    }
    post(std::move(finished));
}

// ---- the listener's thread ----

void WebSocketListener::Loop::run()
{
    std::vector<pollfd> entries;
    std::vector<Connection *> polled;
    for (;;) {
        if (!takeHandedOver())
            break;
        m_now = Clock::now();
        for (auto &entry : m_connections) {
            writeSome(*entry.second);
            dispatch(*entry.second);
        }
        checkTimeLimits();
        keepWithinBudget();
        purge();
        publish();

        entries.assign(1, pollfd{m_listener.m_wake.readEnd(), POLLIN, 0});
        polled.assign(1, nullptr);
        if (m_listenSocket >= 0) {
            entries.push_back(pollfd{m_now >= m_acceptPausedUntil ? m_listenSocket : -1, POLLIN, 0});
            polled.push_back(nullptr);
        }
        for (auto &entry : m_connections) {
            Connection &connection = *entry.second;
            entries.push_back(pollfd{connection.socket, short(POLLIN | (connection.hasOutput() ? POLLOUT : 0)), 0});
            polled.push_back(&connection);
        }
        if (poll(entries.data(), entries.size(), LoopTickMs) < 0 && errno != EINTR)
            break;
        m_now = Clock::now();
        if (entries[0].revents)
            m_listener.m_wake.drain();
        if (m_listenSocket >= 0 && entries[1].revents)
            accept();
        std::vector<quint64> ready;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (polled[i] && entries[i].revents)
                ready.push_back(polled[i]->id);
        }
        for (quint64 id : ready)
            readSome(*m_connections.at(id));
        purge();
    }
    shutDown();
}

bool WebSocketListener::Loop::takeHandedOver()
{
    std::vector<Finished> finished;
    bool stopping;
    {
        std::lock_guard<std::mutex> lock(m_listener.m_mutex);
        if (m_listener.m_listenSocket >= 0 && m_listener.m_listenSocket != m_listenSocket) {
            if (m_listenSocket >= 0)
                ::close(m_listenSocket);
            m_listenSocket = m_listener.m_listenSocket;
        }
        if (m_listener.m_stopListening && m_listenSocket >= 0) {
            ::close(m_listenSocket);
            m_listenSocket = -1;
            m_listener.m_listenSocket = -1;
        }
        m_dispatchStopped = m_listener.m_closing;
        stopping = m_listener.m_stopping;
        finished.swap(m_listener.m_finished);
    }
    for (Finished &reply : finished) {
        if (reply.connection == 0) {
            for (auto &entry : m_connections)
                queueReply(*entry.second, Text, reply.text);
        } else {
            const auto found = m_connections.find(reply.connection);
            if (found != m_connections.end()) {
                found->second->busy = false;
                queueReply(*found->second, Text, reply.text);
            }
        }
        ReplyBudget::release(reply.reserved);
    }
    return !stopping;
}

void WebSocketListener::Loop::accept()
{
    for (;;) {
        const int socket = accept4(m_listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: the waiting connection stays queued, and the port is looked at
            // again after a tick instead of at once.
            if (errno == EMFILE || errno == ENFILE)
                m_acceptPausedUntil = m_now + std::chrono::milliseconds(LoopTickMs);
            return;
        }
        // Small replies go out at once, not after the client's delayed acknowledgement.
        int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (int(m_connections.size()) >= MaxConnections && !evictIdle()) {
            SocketIo::dropReceived(socket);
            SocketIo::sendNow(socket, ConnectionWatch::refusalResponse(503, "503 Too many connections"));
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->id = ++m_nextId;
        connection->socket = socket;
        connection->deadline = m_now + std::chrono::milliseconds(HandshakeTimeoutMs);
        connection->lastProgress = m_now;
        m_connections.emplace(connection->id, std::move(connection));
    }
}

bool WebSocketListener::Loop::evictIdle()
{
    Connection *idlest = nullptr;
    for (auto &entry : m_connections) {
        Connection &connection = *entry.second;
        if (connection.state == Connection::State::Open && !connection.busy
            && elapsedMs(connection.lastMessage, m_now) >= IdleEvictionMs
            && (!idlest || connection.lastMessage < idlest->lastMessage))
            idlest = &connection;
    }
    if (!idlest)
        return false;
    closeWith(*idlest, PolicyViolated,
              QStringLiteral("No message for over %1 s while the server is full: closed to make room for a new client")
                  .arg(IdleEvictionMs / 1000));
    return true;
}

void WebSocketListener::Loop::readSome(Connection &connection)
{
    static thread_local char buffer[65536];
    if (connection.state == Connection::State::Dropped)
        return;
    for (int taken = 0; taken < ReadSliceBytes;) {
        const ssize_t received = recv(connection.socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (received <= 0) {
            // The client left (or failed): what it sent and did not wait for goes with it.
            drop(connection);
            return;
        }
        taken += int(received);
        connection.lastProgress = m_now;
        if (connection.state == Connection::State::Handshake)
            readHead(connection, buffer, size_t(received));
        else if (connection.state == Connection::State::Open)
            feed(connection, buffer, size_t(received));
        else if (connection.reader)
            awaitClose(connection, buffer, size_t(received));
        // Else a closing connection's bytes are read and dropped.
        if (connection.state == Connection::State::Dropped)
            return;
    }
    writeSome(connection);
    dispatch(connection);
}

void WebSocketListener::Loop::readHead(Connection &connection, const char *data, size_t size)
{
    connection.head.append(data, int(size));
    const RequestHead head = RequestHead::examine(connection.head.constData(), size_t(connection.head.size()));
    if (head.state == RequestHead::State::Incomplete)
        return;
    const QByteArray whole = connection.head.left(int(head.length));
    const QByteArray rest = head.state == RequestHead::State::Complete ? connection.head.mid(int(head.length)) : QByteArray();
    connection.head = QByteArray();
    const WebSocketHandshake handshake = WebSocketHandshake::answer(whole, m_listener.m_serverName);
    connection.frame = QByteArray::fromStdString(handshake.response);
    connection.frameOffset = 0;
    if (!handshake.accepted) {
        GlobalConsole::writeLine(QStringLiteral("WebSocket: refused a handshake: %1").arg(handshake.refusal));
        connection.state = Connection::State::Closing;
        connection.closeQueued = true;
        connection.deadline = m_now + std::chrono::milliseconds(LingerMs);
        return;
    }
    connection.state = Connection::State::Open;
    connection.reader = std::make_unique<FrameReader>(MaxMessageBytes);
    connection.lastMessage = m_now;
    if (m_listener.m_handlers.openClient)
        connection.client = m_listener.m_handlers.openClient();
    connection.hasClient = true;
    m_clients.insert(connection.id, {handshake.origin, handshake.userAgent});
    if (m_listener.m_exposure == ApiExposure::LocalOnly) {
        if (!ApiHost::isLoopbackHost(handshake.host)) {
            GlobalConsole::writeLine(QStringLiteral("WebSocket: refused a client naming the host '%1'").arg(handshake.host));
            closeWith(connection, PolicyViolated, QStringLiteral("Host not allowed"));
            return;
        }
    }
    if (!rest.isEmpty())
        feed(connection, rest.constData(), size_t(rest.size()));
}

void WebSocketListener::Loop::feed(Connection &connection, const char *data, size_t size)
{
    std::vector<FrameReader::Event> events;
    const bool sound = connection.reader->read(data, size, events);
    for (FrameReader::Event &event : events) {
        if (connection.state != Connection::State::Open)
            return;
        handle(connection, event);
    }
    if (!sound && connection.state == Connection::State::Open)
        closeWith(connection, connection.reader->failureCode(), connection.reader->failureReason());
}

void WebSocketListener::Loop::awaitClose(Connection &connection, const char *data, size_t size)
{
    std::vector<FrameReader::Event> events;
    if (!connection.reader->read(data, size, events))
        connection.reader.reset(); // beyond a control frame's size: the rest is dropped unread
    for (const FrameReader::Event &event : events)
        connection.peerClosed = connection.peerClosed || event.kind == FrameReader::Event::Kind::Close;
    if (connection.peerClosed && !connection.hasOutput())
        drop(connection);
}

void WebSocketListener::Loop::handle(Connection &connection, FrameReader::Event &event)
{
    switch (event.kind) {
    case FrameReader::Event::Kind::Message: {
        connection.lastMessage = m_now;
        // A message that finds none of its connection waiting is always taken.
        const bool first = connection.waiting.empty();
        connection.waitingBytes += heldBy(event.payload);
        connection.waiting.push_back(std::move(event));
        if (!first && connection.waitingBytes > WaitingMessageBytes)
            closeWith(connection, PolicyViolated,
                      QStringLiteral("More than %1 bytes of messages waiting").arg(WaitingMessageBytes), false);
        return;
    }
    case FrameReader::Event::Kind::Ping:
        connection.control.push_back(controlFrame(Pong, event.payload));
        return;
    case FrameReader::Event::Kind::Pong:
        return;
    case FrameReader::Event::Kind::Close:
        // Answered with the same code; the connection ends once the answer is written.
        connection.peerClosed = true;
        queueClose(connection, event.closeCode ? event.closeCode : uint16_t(Normal), QString());
        return;
    }
}

void WebSocketListener::Loop::dispatch(Connection &connection)
{
    while (connection.state == Connection::State::Open && !connection.busy && !connection.waiting.empty()
           && connection.unsent() <= SendBacklogBytes && !m_dispatchStopped) {
        FrameReader::Event message = std::move(connection.waiting.front());
        connection.waiting.pop_front();
        connection.waitingBytes -= heldBy(message.payload);
        if (message.binary) {
            queueReply(connection, Binary, message.payload); // echoed in its turn
            continue;
        }
        connection.busy = true;
        WebSocketListener *listener = &m_listener;
        m_listener.m_pool->enqueue([listener, id = connection.id, client = connection.client,
                                    payload = std::move(message.payload)]() mutable {
            listener->answerOnPool(id, client, std::move(payload));
        });
    }
}

void WebSocketListener::Loop::queueReply(Connection &connection, Opcode opcode, const QByteArray &payload)
{
    if (connection.state != Connection::State::Open || connection.closeQueued)
        return;
    const bool wasOver = connection.unsent() > SendBacklogBytes;
    connection.outgoing.push_back({payload, opcode});
    connection.outgoingBytes += payload.size();
    if (!wasOver && connection.unsent() > SendBacklogBytes)
        connection.stallStart = m_now;
}

void WebSocketListener::Loop::writeSome(Connection &connection)
{
    if (connection.state == Connection::State::Dropped)
        return;
    for (;;) {
        if (connection.frameOffset == connection.frame.size()) {
            // A frame boundary: control frames first, then the next frame of a reply.
            connection.frame.clear();
            connection.frameOffset = 0;
            connection.frameIsData = false;
            if (!connection.control.empty()) {
                connection.frame = std::move(connection.control.front());
                connection.control.pop_front();
            } else if (!connection.outgoing.empty()) {
                Outgoing &reply = connection.outgoing.front();
                const qint64 size = std::min(ReplyFrameBytes, reply.payload.size() - reply.offset);
                const bool first = reply.offset == 0;
                const bool last = reply.offset + size == reply.payload.size();
                connection.frame = header(first ? reply.opcode : Continuation, last, uint64_t(size))
                                   + QByteArray::fromRawData(reply.payload.constData() + reply.offset, int(size));
                connection.frameIsData = true;
                reply.offset += size;
                connection.outgoingBytes -= size;
                if (last)
                    connection.outgoing.pop_front();
            } else {
                break;
            }
        }
        const ssize_t sent = send(connection.socket, connection.frame.constData() + connection.frameOffset,
                                  size_t(connection.frame.size() - connection.frameOffset), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (sent < 0) {
            drop(connection);
            return;
        }
        connection.frameOffset += sent;
        connection.lastProgress = m_now;
        connection.stallStart = m_now;
    }
    // All written: a closing connection ends, or waits for the client's close.
    if (connection.closeQueued && !connection.writeShut) {
        if (connection.peerClosed) {
            drop(connection);
            return;
        }
        ::shutdown(connection.socket, SHUT_WR);
        connection.writeShut = true;
    }
}

// `reason` is a copy: it may be the reader's own, which the close replaces.
void WebSocketListener::Loop::closeWith(Connection &connection, uint16_t code, QString reason, bool clientReads)
{
    GlobalConsole::writeLine(QStringLiteral("WebSocket: closed a client (%1): %2").arg(code).arg(reason));
    if (!clientReads && connection.inDataFrame()) {
        // The close could only follow the rest of a frame that the client does not read.
        drop(connection, true);
        return;
    }
    queueClose(connection, code, reason);
    writeSome(connection);
}

void WebSocketListener::Loop::queueClose(Connection &connection, uint16_t code, const QString &reason)
{
    connection.waiting.clear();
    connection.waitingBytes = 0;
    connection.outgoing.clear();
    connection.outgoingBytes = 0;
    connection.control.clear();
    // Only the client's close is still looked for: a message may not grow again.
    if (connection.peerClosed)
        connection.reader.reset();
    else
        connection.reader = std::make_unique<FrameReader>(125);
    if (connection.frameIsData && connection.frameOffset == 0)
        connection.frame.clear(); // not begun: dropped with the rest
    connection.control.push_back(controlFrame(Close, closePayload(code, reason)));
    connection.closeQueued = true;
    connection.state = Connection::State::Closing;
    connection.deadline = m_now + std::chrono::milliseconds(LingerMs);
    m_clients.remove(connection.id); // no longer counted as connected
}

void WebSocketListener::Loop::checkTimeLimits()
{
    const int stallLimit = m_listener.m_sendStallLimitMs.load();
    for (auto &entry : m_connections) {
        Connection *connection = entry.second.get();
        switch (connection->state) {
        case Connection::State::Dropped:
            break;
        case Connection::State::Handshake:
        case Connection::State::Closing:
            if (m_now >= connection->deadline)
                drop(*connection);
            break;
        case Connection::State::Open:
            if (connection->unsent() > SendBacklogBytes && elapsedMs(connection->stallStart, m_now) >= stallLimit)
                closeWith(*connection, PolicyViolated,
                          QStringLiteral("Replies not read for %1 s").arg(stallLimit / 1000.0), false);
            break;
        }
    }
}

void WebSocketListener::Loop::keepWithinBudget()
{
    qint64 total = 0;
    for (const auto &entry : m_connections)
        total += entry.second->held();
    while (total > BudgetBytes) {
        Connection *victim = budgetVictim();
        if (!victim)
            return;
        total -= victim->held();
        closeWith(*victim, PolicyViolated,
                  QStringLiteral("The server's memory for waiting messages and unread replies (%1 MiB) is used up, "
                                 "and this client held the most")
                      .arg(BudgetBytes >> 20),
                  false);
        total += victim->held();
    }
}

// The client holding the most of those that hold more than one message or reply; else of those
// that neither sent nor read for a while. A client receiving one large reply, or sending one large
// message, goes on.
WebSocketListener::Loop::Connection *WebSocketListener::Loop::budgetVictim()
{
    Connection *largest = nullptr;
    Connection *stillLargest = nullptr;
    for (auto &entry : m_connections) {
        Connection &connection = *entry.second;
        if (connection.state != Connection::State::Open)
            continue;
        if (connection.items() > 1 && (!largest || connection.held() > largest->held()))
            largest = &connection;
        if (elapsedMs(connection.lastProgress, m_now) >= NoProgressMs
            && (!stillLargest || connection.held() > stillLargest->held()))
            stillLargest = &connection;
    }
    return largest ? largest : stillLargest;
}

void WebSocketListener::Loop::publish()
{
    qint64 unsent = 0;
    int queued = 0;
    for (const auto &entry : m_connections) {
        unsent += entry.second->state == Connection::State::Open ? entry.second->unsent() : 0;
        queued += int(entry.second->waiting.size());
    }
    // One snapshot: the clients and what they hold agree. Assigning shares the table; the next
    // change here copies it, never the reader's copy.
    std::lock_guard<std::mutex> lock(m_listener.m_mutex);
    m_listener.m_published = m_clients;
    m_listener.m_unsent = unsent;
    m_listener.m_queued = queued;
}

void WebSocketListener::Loop::drop(Connection &connection, bool reset)
{
    if (reset) {
        SocketIo::abort(connection.socket);
    } else {
        // What the client sent last is read first, so the close sends no reset that could cost
        // it the replies and the close frame it has not read yet.
        SocketIo::dropReceived(connection.socket);
        ::shutdown(connection.socket, SHUT_RDWR);
        ::close(connection.socket);
    }
    m_clients.remove(connection.id);
    if (connection.hasClient) {
        if (m_listener.m_handlers.closeClient)
            m_listener.m_handlers.closeClient(connection.client);
        connection.hasClient = false;
    }
    connection.state = Connection::State::Dropped;
    connection.socket = -1;
    connection.reader.reset();
    connection.waiting.clear();
    connection.waitingBytes = 0;
    connection.outgoing.clear();
    connection.outgoingBytes = 0;
    connection.control.clear();
    connection.frame.clear();
    connection.frameOffset = 0;
}

void WebSocketListener::Loop::purge()
{
    for (auto entry = m_connections.begin(); entry != m_connections.end();) {
        if (entry->second->state == Connection::State::Dropped)
            entry = m_connections.erase(entry);
        else
            ++entry;
    }
}

// Every client is sent what it was still due and told that the server goes away; what cannot be
// written within ShutdownFlushMs is dropped with the connection.
void WebSocketListener::Loop::shutDown()
{
    if (m_listenSocket >= 0)
        ::close(m_listenSocket);
    m_listenSocket = -1;
    for (auto &entry : m_connections) {
        Connection &connection = *entry.second;
        if (connection.state == Connection::State::Open) {
            connection.outgoing.push_back({closePayload(GoingAway, QStringLiteral("The server is going away")), Close});
            connection.closeQueued = true;
        }
    }
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ShutdownFlushMs);
    std::vector<pollfd> entries;
    for (;;) {
        m_now = Clock::now();
        for (auto &entry : m_connections)
            writeSome(*entry.second);
        purge();
        entries.clear();
        for (auto &entry : m_connections) {
            if (entry.second->hasOutput())
                entries.push_back(pollfd{entry.second->socket, POLLOUT, 0});
        }
        if (entries.empty() || m_now >= end)
            break;
        poll(entries.data(), entries.size(), int(std::max<qint64>(1, elapsedMs(m_now, end))));
    }
    for (auto &entry : m_connections)
        drop(*entry.second);
    m_connections.clear();
}

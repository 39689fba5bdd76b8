#pragma once

#include "api/server/ApiExposure.h"
#include "api/server/SocketIo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionPool;

// The WebSocket side of the API, beside the GUI thread: one thread accepts the connections,
// answers their handshakes, reads and decodes their frames and writes the replies; each text
// message is answered on a thread of a connection pool, as an HTTP request is. A connection's
// messages are answered one at a time, in the order they came, and the pool takes the connections'
// messages in turn.
//
// Bounds: a message of MaxMessageBytes at most; a client's messages waiting to be answered hold
// WaitingMessageBytes at most (the first always goes); replies to a client that holds more than
// SendBacklogBytes unsent wait until it reads, and a client that then reads nothing for the stall
// limit is cut off; all clients together hold BudgetBytes at most (partly received messages,
// waiting messages and unsent replies), beyond which the client holding the most is closed. At
// MaxConnections the connection idle the longest (no message for IdleEvictionMs) is closed to make
// room; with none idle, the new one is refused. Every close frame's reason says why.
class WebSocketListener
{
public:
    static constexpr int MaxMessageBytes = 50000000;
    static constexpr qint64 SendBacklogBytes = qint64(4) << 20;
    static constexpr qint64 WaitingMessageBytes = MaxMessageBytes;
    static constexpr qint64 BudgetBytes = qint64(128) << 20;
    static constexpr int MaxConnections = 1000;
    static constexpr int HandshakeTimeoutMs = 10000;
    static constexpr int IdleEvictionMs = 60000;
    // Replies go out in frames of at most this many bytes, so a pong or a close can pass between.
    static constexpr qint64 ReplyFrameBytes = qint64(1) << 20;
    // A closed connection waits this long for the client's close before it is dropped.
    static constexpr int LingerMs = 5000;
    // At the end, what the clients were still sent (the reply to "close" among it) gets this long.
    static constexpr int ShutdownFlushMs = 2000;

    struct Handlers {
        // The reply (UTF-8) to a text message of `client`; runs on a connection thread.
        std::function<QByteArray(quint64 client, const QString &message)> answer;
        // The client of a connection, taken when its handshake ends and given back when it ends;
        // called on the listener's thread.
        std::function<quint64()> openClient;
        std::function<void(quint64 client)> closeClient;
    };

    WebSocketListener(ApiExposure exposure, const QByteArray &serverName, Handlers handlers);
    // Closes every connection (each told the server goes away, after what it was still sent) and
    // joins every thread, running meanwhile the calls the connection threads hand to this one.
    ~WebSocketListener();
    WebSocketListener(const WebSocketListener &) = delete;
    WebSocketListener &operator=(const WebSocketListener &) = delete;

    // Starts accepting on `port` (127.0.0.1, or every interface when exposed); false with
    // errorString() when the port cannot be bound.
    bool listen(quint16 port);
    // No new connections; those connected are still answered.
    void stopListening();
    bool isListening() const;
    QString errorString() const { return m_error; }

    // Sends `text` to every client connected, after what each was sent before; any thread.
    void broadcast(const QByteArray &text);
    int connectedClients() const;
    // The clients whose handshake named `origin` and, when given, `userAgent`.
    int clientCount(const QString &origin, const QByteArray &userAgent) const;
    // Reply bytes not yet written, and messages waiting to be answered, of every client together.
    qint64 unsentBytes() const;
    int queuedMessageCount() const;
    void setSendStallLimitMs(int ms) { m_sendStallLimitMs.store(ms); }
    int sendStallLimitMs() const { return m_sendStallLimitMs.load(); }

private:
    class Loop;
    struct Finished {
        quint64 connection; // 0 for a broadcast
        QByteArray text;
        qint64 reserved;    // of the reply budget, given back once the reply is queued
    };
    struct Published {
        QString origin;
        QByteArray userAgent;
    };

    void post(Finished finished);
    void answerOnPool(quint64 connection, quint64 client, QByteArray message);

    const ApiExposure m_exposure;
    const QByteArray m_serverName;
    const Handlers m_handlers;
    std::unique_ptr<ConnectionPool> m_pool;
    SocketIo::WakePipe m_wake;
    std::atomic<int> m_sendStallLimitMs;
    QString m_error;

    // Handed to the listener's thread.
    mutable std::mutex m_mutex;
    int m_listenSocket = -1;
    bool m_listening = false;
    bool m_stopListening = false;
    bool m_closing = false;  // no message is taken any more
    bool m_stopping = false; // the thread ends
    std::vector<Finished> m_finished;
    // What the other threads may ask, set by the listener's thread.
    QHash<quint64, Published> m_published;
    qint64 m_unsent = 0;
    int m_queued = 0;

    std::thread m_thread;
};

#pragma once

#include "api/server/ApiExposure.h"
#include "api/server/HTWSCommand.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSslError>
#include <QThreadPool>
#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

class CommandInfoHolder;
class Help;
class NHttpServer;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The command server of the API: owns the commands, the reference-page sections, the WebSocket
// server and the HTTP server, turns every WebSocket text message and every HTTP request path into
// a command name and arguments, runs the command and builds the JSON reply object.
//
// Threads: the server, its sockets and the message queue live on the thread that made it (the GUI
// thread); WebSocket commands run there from a 30 ms tick. HTTP commands run directly on the
// connection threads; the name map and the commands are only read after updateCommandReference.
class HTWSServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxWebSocketMessageBytes = 50000000;
    static constexpr qint64 DrainSliceMs = 20; // of answering per tick of the queue timer
    static constexpr int QueueIntervalMs = 30;
    // Reply bytes a socket may hold unsent (handed to it, not yet written to the system) and still
    // be answered: beyond it its messages wait until the client reads, so a client that does not
    // read holds at most this plus one reply.
    static constexpr qint64 SendBacklogBytes = qint64(4) << 20;
    // What a socket's messages waiting to be answered may hold in memory (their allocations
    // counted whole): a client that sends more while it reads none of its replies is cut off. A
    // message is taken whatever it holds when none of its socket waits before it, so one message
    // within MaxWebSocketMessageBytes is always answered.
    static constexpr qint64 WaitingMessageBytes = MaxWebSocketMessageBytes;
    // Connections open and in their handshake at once; a further one is closed at once.
    static constexpr int MaxConnections = 1000;
    // Time from a connection's start to the end of its handshake; a connection that has not
    // completed it by then is closed.
    static constexpr int HandshakeTimeoutMs = 10000;
    // A reply built on a worker goes to its connection in frames of at most this many bytes, the
    // next once the system took the last, so that sending a long history holds the GUI thread for
    // about a millisecond at a time instead of the whole reply.
    static constexpr qint64 ReplyFrameBytes = qint64(1) << 20;

    HTWSServer(int httpPort, int wsPort, const QString &folder, const QString &serverName, QObject *parent = nullptr,
               ApiExposure exposure = ApiExposure::LocalOnly);
    ~HTWSServer() override;

    void start();
    void stop();
    void updateCommandReference();
    int portHTTP() const { return m_httpPort; }
    int portWebSocket() const { return m_wsPort; }
    ApiExposure exposure() const { return m_exposure; }
    // Runs `text` as a WebSocket text message with an empty body, on the caller's thread.
    QString processManualMessage(const QString &text);

    QList<HTWSCommandCategory *> categories() const { return m_categories; }
    QList<HTWSCommand *> commands() const { return m_commands; }
    QString templatePath() const { return m_templatePath; }
    NHttpServer *httpServer() const { return m_httpServer; }
    bool isWebSocketListening() const;
    // The WebSocket clients connected now whose handshake named `origin`, the origin of the web
    // page they came from ("http://127.0.0.1:4336"), and, when it is given, `userAgent` (a
    // browser's own name, which tells one browser's pages from another's).
    int clientCount(const QString &origin, const QByteArray &userAgent = QByteArray()) const;
    // Reply bytes handed to the sockets and not yet written, and the messages waiting to be
    // answered, of every socket together.
    qint64 unsentBytes() const;
    int queuedMessageCount() const;
    // How long a socket over SendBacklogBytes may write nothing before its connection is cut (a
    // close frame could only come after the replies the client does not read); the HTTP side's
    // time-out by default.
    void setSendStallLimitMs(int ms) { m_sendStallLimitMs = ms; }
    int sendStallLimitMs() const { return m_sendStallLimitMs; }

    // The command name and arguments of a text message (JSON object or "name?k=v&k=v"). False when
    // the message names no command; `jsonError` is set when a "{" message does not parse.
    static bool parseMessage(const QString &message, QString &name, QMap<QString, QString> &args, QString &jsonError);
    // The unsupported-command and please-specify texts.
    static QString unsupportedCommandText(const QString &name);
    static QString specifyCommandText();
    // The reply's error for a reply beyond ReplyText::limit().
    static QString replyTooLargeText();
    // The reply's error for a text message with more than one "?".
    static QString questionMarksText();

protected slots:
    void onNewConnection();
    void onSslErrors(const QList<QSslError> &errors);
    void processTextMessage(const QString &message);
    void processBinaryMessage(const QByteArray &message);
    void socketDisconnected();
    QJsonObject processAnyMessage(const QString &message, QByteArray &body, Referrer referrer);
    // The reply to one message as the text sent back, and as its UTF-8.
    QString replyTo(const QString &message, Referrer referrer);
    QByteArray replyBytesTo(const QString &message, Referrer referrer);
    bool processMessage(Referrer referrer, QString &action, QJsonObject &result, QByteArray &body,
                        QMap<QString, QString> args = {});

protected:
    // Runs the command `name` with no arguments and sends its reply to every connected client;
    // nothing runs when no client is connected.
    void broadcastCommand(const QString &name);
    // The client (Referrer::client) of a WebSocket connection, taken when it connects and given
    // back when it leaves; 0 unless a server gives one.
    virtual quint64 openClient() { return 0; }
    virtual void closeClient(quint64 client) { Q_UNUSED(client) }
    // The client of every HTTP request, and the one of the program's own messages
    // (processManualMessage, broadcasts); set before start().
    void setSharedClients(quint64 http, quint64 manual);

    QString m_templatePath;
    QList<HTWSCommandCategory *> m_categories;
    QList<HTWSCommand *> m_commands;

private:
    // A message waiting to be answered: a command, or a binary message, which is echoed.
    struct WaitingMessage {
        QString text;
        QByteArray binary;
        bool isBinary = false;
        // What the message holds in memory: its own entry in the queue and the whole allocation
        // of its text or data, each with the allocator's own bytes.
        qint64 bytes() const;
    };
    struct QueuedMessage {
        QPointer<QWebSocket> socket;
        WaitingMessage waiting;
    };

    // What the server keeps of one socket: the messages it sent that wait to be answered, and
    // the reply bytes handed to it and not yet written.
    struct SocketState {
        quint64 id = 0;
        quint64 client = 0; // its commands' Referrer::client
        QQueue<WaitingMessage> messages;
        qint64 waitingBytes = 0; // of the messages
        qint64 unsent = 0;
        // In m_turns now.
        bool hasTurn = false;
        // Since the last write of the socket, while it is over SendBacklogBytes.
        QElapsedTimer stalled;
        // The socket's TCP connection, which the replies built on workers are written to frame by
        // frame; null if it was not found (they are then sent whole).
        QPointer<QTcpSocket> connection;
        // The reply (UTF-8) being written in frames, and how much of it is written; the socket is
        // held back meanwhile, and the broadcasts that come wait in `afterFrames`.
        QByteArray framedReply;
        qint64 framedBytes = 0;
        QStringList afterFrames;
        bool isWritingFrames() const { return !framedReply.isNull(); }
    };
    struct Turn {
        QWebSocket *socket;
        quint64 id;
    };

    void drainQueue();
    // Takes the next message in turn: the sockets with messages waiting are answered one message
    // each, in turn; a socket waiting on a worker or over SendBacklogBytes has no turn until it
    // is answered or has written. False when no socket has a turn.
    bool takeNextMessage(QueuedMessage &message);
    // Keeps a message of `socket` for its turn, or cuts the socket off when its waiting messages
    // would hold more than WaitingMessageBytes.
    void enqueueMessage(QWebSocket *socket, WaitingMessage message);
    // Gives `socket` a turn when it has messages waiting and may be answered.
    void scheduleTurn(QWebSocket *socket);
    bool isHeldBack(QWebSocket *socket, const SocketState &state) const;
    void answer(const QueuedMessage &message);
    void sendReply(QWebSocket *socket, const QString &reply);
    // Sends `reply` (UTF-8) in frames of at most ReplyFrameBytes, the first now, the rest as the
    // connection writes (writeNextFrame).
    void sendInFrames(QWebSocket *socket, QByteArray reply);
    void writeNextFrame(QWebSocket *socket, SocketState &state);
    // Counts bytes handed to `socket` (the return of its send).
    void countSent(QWebSocket *socket, qint64 bytes);
    void onBytesWritten(qint64 bytes);
    // Closes the sockets that stayed over SendBacklogBytes writing nothing for m_sendStallLimitMs.
    void closeStalledSockets();
    // Ends the connection of `socket` at once, its unsent replies and waiting messages dropped,
    // and logs why.
    void cutOff(QWebSocket *socket, const QString &reason);
    // Drops what the server keeps of a socket that left or was closed.
    void forgetSocket(QWebSocket *socket);
    // Sends the replies the workers have finished, on this thread.
    Q_INVOKABLE void finishWorkerReplies();
    void onTcpConnection();
    // Hands a connection to the WebSocket server once its handshake's head is whole and sound;
    // refuses it (and closes it) when the head breaks a limit or names two hosts.
    void checkHandshakeHead(QTcpSocket *connection);
    void onHttpAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                      bool &handled);
    bool isAllowedClient(QWebSocket *socket) const;

    // The WebSocket port is ours; each connection is handed to the WebSocket server for its
    // handshake, so the server knows the TCP connection under each WebSocket (`connection`).
    QTcpServer *m_tcpServer = nullptr;
    QWebSocketServer *m_webSocketServer = nullptr;
    QList<QPointer<QTcpSocket>> m_handshaking;
    // Sockets whose command runs on a worker, with the number of that run: their later messages
    // wait, so replies keep order. A socket closed meanwhile leaves, and a new socket at the same
    // address gets another number, so a late reply never reaches it.
    QHash<QWebSocket *, quint64> m_waitingSockets;
    quint64 m_workerRuns = 0;
    QThreadPool m_workers;
    // Replies handed from the workers to this thread. Only these plain values cross threads, under
    // a lock the thread sanitizer sees; the socket is never touched on a worker.
    struct WorkerReply {
        QWebSocket *socket;
        quint64 run;
        QByteArray text;
        qint64 reserved;
    };
    std::mutex m_finishedMutex;
    std::vector<WorkerReply> m_finished;
    // Messages to be answered on a worker, one per task started. They reach the worker through this
    // list under a lock the thread sanitizer sees, not as the task's captures: the pool's own
    // hand-off is invisible to it. One lock for every server, as the task takes it before it may
    // read which server it belongs to.
    struct WorkerJob {
        QWebSocket *socket;
        quint64 run;
        QString text;
        quint64 client;
    };
    void runWorkerJob(const WorkerJob &job);
    static std::mutex s_jobsMutex;
    std::deque<WorkerJob> m_jobs;
    // The connected clients.
    QHash<QWebSocket *, SocketState> m_sockets;
    quint64 m_socketIds = 0;
    // The sockets whose turn comes, in order; an entry whose socket left (its id no longer the
    // socket's) is skipped.
    std::deque<Turn> m_turns;
    int m_sendStallLimitMs = 0;
    QTimer *m_queueTimer = nullptr;
    bool m_draining = false;
    NHttpServer *m_httpServer = nullptr;
    QMap<QString, HTWSCommand *> m_nameMap;
    Help *m_help = nullptr;
    int m_wsPort = 0;
    int m_httpPort = 0;
    ApiExposure m_exposure = ApiExposure::LocalOnly;
    quint64 m_httpClient = 0;
    quint64 m_manualClient = 0;
};

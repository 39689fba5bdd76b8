#pragma once

#include "api/server/ApiExposure.h"
#include "api/server/HTWSCommand.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslError>
#include <QThreadPool>
#include <QString>

#include <deque>
#include <mutex>
#include <vector>

class CommandInfoHolder;
class Help;
class NHttpServer;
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
    QJsonObject processAnyMessage(const QString &message, QByteArray &body);
    // The reply to one message as the text sent back.
    QString replyTo(const QString &message);
    bool processMessage(Referrer referrer, QString &action, QJsonObject &result, QByteArray &body,
                        QMap<QString, QString> args = {});

protected:
    // Runs the command `name` with no arguments and sends its reply to every connected client;
    // nothing runs when no client is connected.
    void broadcastCommand(const QString &name);

    QString m_templatePath;
    QList<HTWSCommandCategory *> m_categories;
    QList<HTWSCommand *> m_commands;

private:
    struct QueuedMessage {
        QPointer<QWebSocket> socket;
        QString text;
    };

    void drainQueue();
    // Takes the first queued message whose socket has no reply pending; false when none.
    bool takeNextMessage(QueuedMessage &message);
    void answer(const QueuedMessage &message);
    void sendReply(QWebSocket *socket, const QString &reply);
    // Sends the replies the workers have finished, on this thread.
    Q_INVOKABLE void finishWorkerReplies();
    void onHttpAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                      bool &handled);
    bool isAllowedClient(QWebSocket *socket) const;

    QWebSocketServer *m_webSocketServer = nullptr;
    QSet<QWebSocket *> m_clients;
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
        QString text;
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
    };
    void runWorkerJob(const WorkerJob &job);
    static std::mutex s_jobsMutex;
    std::deque<WorkerJob> m_jobs;
    QList<QueuedMessage> m_queue;
    QTimer *m_queueTimer = nullptr;
    bool m_draining = false;
    NHttpServer *m_httpServer = nullptr;
    QMap<QString, HTWSCommand *> m_nameMap;
    Help *m_help = nullptr;
    int m_wsPort = 0;
    int m_httpPort = 0;
    ApiExposure m_exposure = ApiExposure::LocalOnly;
};

#pragma once

#include "api/server/ApiExposure.h"
#include "api/server/HTWSCommand.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QList>
#include <QString>

#include <memory>

class CommandInfoHolder;
class Help;
class NHttpServer;
class WebSocketListener;

// The command server of the API: owns the commands, the reference-page sections, the WebSocket
// listener and the HTTP server, turns every WebSocket text message and every HTTP request path into
// a command name and arguments, runs the command and builds the JSON reply object.
//
// Threads: both transports run their commands on connection threads of their own (HttpListener,
// WebSocketListener), never on the thread that made the server (the GUI thread), which only runs
// the manual messages and the broadcasts; the name map and the commands are only read after
// updateCommandReference.
class HTWSServer : public QObject
{
    Q_OBJECT
public:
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
    // Reply bytes not yet written, and the messages waiting to be answered, of every WebSocket
    // client together.
    qint64 unsentBytes() const;
    int queuedMessageCount() const;
    // How long a client over WebSocketListener::SendBacklogBytes may read nothing before its
    // connection is cut; the HTTP side's time-out by default.
    void setSendStallLimitMs(int ms);
    int sendStallLimitMs() const;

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

protected:
    QJsonObject processAnyMessage(const QString &message, QByteArray &body, Referrer referrer);
    // The reply to one message as the text sent back, and as its UTF-8.
    QString replyTo(const QString &message, Referrer referrer);
    QByteArray replyBytesTo(const QString &message, Referrer referrer);
    bool processMessage(Referrer referrer, QString &action, QJsonObject &result, QByteArray &body,
                        QMap<QString, QString> args = {});

    // Runs the command `name` with no arguments and sends its reply to every connected client;
    // nothing runs when no client is connected.
    void broadcastCommand(const QString &name);
    // The client (Referrer::client) of a WebSocket connection, taken when its handshake ends and
    // given back when it leaves, on the WebSocket listener's thread; 0 unless a server gives one.
    virtual quint64 openClient() { return 0; }
    virtual void closeClient(quint64 client) { Q_UNUSED(client) }
    // The client of every HTTP request, and the one of the program's own messages
    // (processManualMessage, broadcasts); set before start().
    void setSharedClients(quint64 http, quint64 manual);
    // Closes every WebSocket connection and ends the listener's threads; a derived server calls it
    // first in its destructor, as they call openClient and closeClient.
    void closeWebSocket();

    QString m_templatePath;
    QList<HTWSCommandCategory *> m_categories;
    QList<HTWSCommand *> m_commands;

private:
    void onHttpAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                      bool &handled);

    std::unique_ptr<WebSocketListener> m_webSocket;
    NHttpServer *m_httpServer = nullptr;
    QMap<QString, HTWSCommand *> m_nameMap;
    Help *m_help = nullptr;
    int m_wsPort = 0;
    int m_httpPort = 0;
    ApiExposure m_exposure = ApiExposure::LocalOnly;
    quint64 m_httpClient = 0;
    quint64 m_manualClient = 0;
};

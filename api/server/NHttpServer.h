#pragma once

#include "api/server/ActionHandler.h"
#include "api/server/ApiExposure.h"
#include "api/server/HttpResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class HttpListener;
class NHttpRequestHandler;

// The HTTP side of the API: listens on its port from construction (or from listen(), when made
// with Listen::Later) to destruction, hands every request to the path handlers, then to the
// commands (onAction, connected directly by the command server, so commands run on the
// connection's thread), then answers "/hello", attachments, static files of the web folder, and
// finally the JSON reply.
class NHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Listen { Now, Later };
    NHttpServer(unsigned int port, const QString &folder, QObject *parent = nullptr,
                ApiExposure exposure = ApiExposure::LocalOnly, Listen when = Listen::Now);
    // Stops listening, closes every connection and waits for the connection threads (running the
    // calls they hand to this thread meanwhile, so none of them is left waiting).
    ~NHttpServer() override;

    // Binds the port and starts taking requests; nothing when listening already.
    void listen();

    void addAction(ActionHandler *handler);
    void addAction(RawActionHandler *handler);
    void setFolder(const QString &folder);
    QString currentFolder() const;
    // The listening port (the one the system chose when 0 was given).
    unsigned int port() const { return m_port; }
    ApiExposure exposure() const { return m_exposure; }
    // False when the port could not be bound (the program then runs without HTTP).
    bool isListening() const;

    // The argument map of a raw request target (path and undecoded query).
    static QMap<QString, QString> parseUrl(const QString &target);

    // Answers one request; always true. `path` is the decoded path, `target` the raw target.
    bool action(QString path, const QString &target, QByteArray &body, HttpResponse &response);
    // Answers a request whose Host is not a loopback name: 403 with the JSON reply.
    void refuseHost(const QString &host, const QString &target, HttpResponse &response);
    // Answers a request whose Host headers name different hosts: 400 with the JSON reply.
    void refuseHosts(const QString &target, HttpResponse &response);

signals:
    void preaction(QString &action);
    void onAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                  bool &handled);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void jsonReply(const QMap<QString, QString> &args, QJsonObject &result, bool handled,
                   HttpResponse &response) const;
    void attachmentReply(const QJsonObject &result, HttpResponse &response) const;
    bool fileReply(const QString &path, HttpResponse &response) const;
    QString webFile(const QString &name) const;

    unsigned int m_port = 0;
    const ApiExposure m_exposure;
    // The folder and the handler lists are set on the owner's thread and read by the
    // connection threads.
    mutable std::mutex m_mutex;
    QString m_folder;
    QList<ActionHandler *> m_actionHandlers;
    QList<RawActionHandler *> m_rawActionHandlers;
    std::unique_ptr<NHttpRequestHandler> m_requestHandler;
    std::unique_ptr<HttpListener> m_listener;
};

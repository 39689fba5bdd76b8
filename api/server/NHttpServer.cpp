/*
 * Answers a request by offering it to a chain of sources until one takes it: raw handlers, which
 * fill the response themselves, then JSON handlers and the onAction signal, which share one result
 * object, then the built-in replies and web files. Requests run on connection threads while
 * handlers and the folder are set on the owner's thread, so shared state is copied under m_mutex
 * and used after the lock is released. The listener is created last and destroyed first, because
 * its threads call into this object.
 */
#include "api/server/NHttpServer.h"

#include "api/server/HttpListener.h"
#include "api/server/NHttpRequestHandler.h"
#include "api/server/ReplyText.h"
#include "app/startup/SafePath.h"
#include "toolkit/helpers/FileUtilities.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QUrl>

#include <optional>

namespace {

// Matches by prefix, ignoring case, and the first handler in order of registration wins. A handler
// named "file" takes "/file/a" and also "/Files", so a short name added early hides longer ones
// that begin with it.
template <typename Handler>
Handler *handlerFor(const QList<Handler *> &handlers, const QString &path)
{
    for (Handler *handler : handlers) {
        if (path.startsWith(QLatin1Char('/') + handler->name(), Qt::CaseInsensitive))
            return handler;
    }
    return nullptr;
}

const QMimeDatabase &mimeDatabase()
{
    // Built on first use; the language guarantees that connection threads arriving together
    // construct it only once.
    static const QMimeDatabase database;
    return database;
}

} // namespace

NHttpServer::NHttpServer(unsigned int port, const QString &folder, QObject *parent, ApiExposure exposure,
                         Listen when)
    : QObject(parent), m_port(port), m_exposure(exposure), m_requestHandler(new NHttpRequestHandler(this))
{
    FileUtilities::createIfNotExists(folder);
    m_folder = FileUtilities::FolderSlash(folder);
    // Has to stay last: requests can arrive as soon as the port is bound, and m_folder above is
    // written without the lock.
    if (when == Listen::Now)
        listen();
}

void NHttpServer::listen()
{
    if (m_listener)
        return;
    m_listener = std::make_unique<HttpListener>(m_port, m_exposure, m_requestHandler.get());
    // After a failed bind m_port keeps the number asked for, so port() alone does not tell whether
    // the server is reachable; isListening() does.
    if (m_listener->isListening())
        m_port = m_listener->port();
}

NHttpServer::~NHttpServer()
{
    // First, so no connection thread is left using this object.
    m_listener.reset();
}

// Stores the bare pointer and nothing here deletes it, so the handler must outlive the requests. A
// request that has already copied the lists does not see a handler added now.
void NHttpServer::addAction(ActionHandler *handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actionHandlers.append(handler);
}

void NHttpServer::addAction(RawActionHandler *handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawActionHandlers.append(handler);
}

// Unlike the constructor this does not create the folder; while it is missing, webFile finds no
// canonical root and returns no file from it.
void NHttpServer::setFolder(const QString &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = FileUtilities::FolderSlash(folder);
}

QString NHttpServer::currentFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

bool NHttpServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

void NHttpServer::connectNotify(const QMetaMethod &)
{
    // Each request takes this lock before it emits: a receiver connected while requests are
    // served is then ordered before them for the thread sanitizer too, which does not see Qt's
    // own connection lock.
    std::lock_guard<std::mutex> lock(m_mutex);
}

// For "/cmd?a=1&b&a=2%20x" the map holds a = "2 x" and b = a null string: a repeated key keeps its
// last value. Splitting comes before decoding, so an encoded "&" or "=" stays part of its value. A
// "+" is not turned into a space.
QMap<QString, QString> NHttpServer::parseUrl(const QString &target)
{
    QMap<QString, QString> args;
    const int question = target.indexOf(QLatin1Char('?'));
    if (question < 0)
        return args;
    const QStringList pieces = target.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const int equals = piece.indexOf(QLatin1Char('='));
        // Without "=" the index is -1, and left(-1) returns the whole piece, which makes it a key
        // without a value. A piece such as "=5" has an empty key and is dropped.
        const QString key = QUrl::fromPercentEncoding(piece.left(equals).trimmed().toUtf8());
        if (key.isEmpty())
            continue;
        args[key] = equals < 0 ? QString() : QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
    }
    return args;
}

bool NHttpServer::action(QString path, const QString &target, QByteArray &body, HttpResponse &response)
{
    // The copies let handlers run without the lock. The mutex is not recursive, so holding it
    // would deadlock as soon as fileReply asked for currentFolder() on the same thread.
    QList<RawActionHandler *> rawHandlers;
    QList<ActionHandler *> jsonHandlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rawHandlers = m_rawActionHandlers;
        jsonHandlers = m_actionHandlers;
    }
    QJsonObject result{{QStringLiteral("result"), false}};
    const QMap<QString, QString> args = parseUrl(target);
    // The path goes out by reference, so a directly connected slot can rewrite it before any
    // handler is matched; args come from the target and stay as they were.
    emit preaction(path);
    // Compact replies have their sample matrices written as text while the command runs; an
    // indented one is written whole by QJsonDocument.
    std::optional<ReplyText> replyText;
    // The optional is declared outside the condition so that the object lives until action
    // returns, past the jsonReply calls that look it up through ReplyText::current().
    if (!args.contains(QStringLiteral("pretty")))
        replyText.emplace();

    if (RawActionHandler *handler = handlerFor(rawHandlers, path)) {
        if (handler->action(args, body, response))
            return true;
        // A raw handler that declined may already have set a status, headers or body; the next
        // stages start again from an empty 200 reply.
        response = HttpResponse();
    }
    bool handled = false;
    // When this handler returns false, whatever it put into result stays there and is passed on to
    // onAction.
    if (ActionHandler *handler = handlerFor(jsonHandlers, path))
        handled = handler->action(args, body, result);
    if (!handled) {
        // The slots answer through the references to result and handled, which works only because
        // they run directly, before emit returns. Setting either handled or a true "result" entry
        // counts as an answer.
        emit onAction(path, args, body, result, handled);
        handled = handled || result.value(QStringLiteral("result")).toBool();
    }
    const bool asFile = result.contains(QStringLiteral("asfile"));
    if (handled && !asFile) {
        jsonReply(args, result, handled, response);
        return true;
    }
    // Tested after the handlers and commands, so one of them can take this path first; unlike
    // handler names, it is matched with case.
    if (path == QLatin1String("/hello")) {
        result[QStringLiteral("hello")] = QStringLiteral("there");
        jsonReply(args, result, true, response);
        return true;
    }
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/index.html");
    // At this point a result without "asfile" is unhandled. If no file matches either, the client
    // gets JSON with "result": false, still with status 200 unless a stage changed it.
    if (asFile)
        attachmentReply(result, response);
    else if (!fileReply(path, response))
        jsonReply(args, result, handled, response);
    return true;
}

void NHttpServer::refuseHost(const QString &host, const QString &target, HttpResponse &response)
{
    QJsonObject result{{QStringLiteral("result"), false},
                       {QStringLiteral("error"),
                        QStringLiteral("Host '%1' is refused: the API answers requests for 127.0.0.1, "
                                       "localhost or [::1] only")
                            .arg(host)}};
    response.setStatus(403, "Forbidden");
    // Parsing the target here lets a refused request ask for indented JSON with "pretty" too.
    jsonReply(parseUrl(target), result, false, response);
}

void NHttpServer::refuseHosts(const QString &target, HttpResponse &response)
{
    QJsonObject result{{QStringLiteral("result"), false},
                       {QStringLiteral("error"),
                        QStringLiteral("The request names more than one host in its Host headers")}};
    response.setStatus(400, "Bad Request");
    jsonReply(parseUrl(target), result, false, response);
}

void NHttpServer::jsonReply(const QMap<QString, QString> &args, QJsonObject &result, bool handled,
                            HttpResponse &response) const
{
    // Overwrites the command's own "result" and "time" entries; a true "result" survives even when
    // handled is false.
    result[QStringLiteral("result")] = handled || result.value(QStringLiteral("result")).toBool();
    result[QStringLiteral("time")] = TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true);
    response.setHeader("Content-Type", "text/json; charset=UTF-8");
    // Only the presence of "pretty" counts, so "pretty=0" indents as well.
    if (ReplyText *text = ReplyText::current(); text && !args.contains(QStringLiteral("pretty")))
        response.write(text->toJson(result));
    else
        response.write(QJsonDocument(result).toJson(args.contains(QStringLiteral("pretty")) ? QJsonDocument::Indented
                                                                                            : QJsonDocument::Compact));
}

void NHttpServer::attachmentReply(const QJsonObject &result, HttpResponse &response) const
{
    const QByteArray bytes = FileUtilities::base64_decode_as_bytes(result.value(QStringLiteral("asfile")).toString());
    const QByteArray size = QByteArray::number(bytes.size());
    response.setHeader("Content-Type", "text/plain");
    response.setHeader("Content-Length", size);
    response.setHeader("Accept-Ranges", "bytes");
    response.setHeader("Content-Disposition",
                       "attachment; filename=\"" + result.value(QStringLiteral("filename")).toString().toUtf8() + '"');
    // The range ends at the last byte's index: 10 bytes give "bytes 0-9/10".
    response.setHeader("Content-Range", "bytes 0-" + QByteArray::number(bytes.size() - 1) + '/' + size);
    response.write(bytes);
}

QString NHttpServer::webFile(const QString &name) const
{
    // Program resources; everything else must stay inside the web folder, links resolved.
    if (name.startsWith(QLatin1String(":/")))
        return name;
    // Read once, so both checks below judge the same folder even if setFolder runs in between.
    const QString folder = currentFolder();
    const QString path = SafePath::resolveInside(folder, name);
    if (path.isEmpty())
        return QString();
    // canonicalFilePath follows links and is empty for a file that does not exist, so missing
    // files end here as well.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a sibling out: with root "/srv/web", the path "/srv/web2/a" begins
    // with the root but not with "/srv/web/".
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

// Touches the response only once the file has been read, so after false the caller can still write
// its JSON reply into it.
bool NHttpServer::fileReply(const QString &path, HttpResponse &response) const
{
    const QString file = webFile(path.startsWith(QLatin1Char('/')) ? path.mid(1) : path);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = input.readAll();
    QByteArray mime = mimeDatabase().mimeTypeForFileNameAndData(file, bytes).name().toUtf8();
    if (mime.contains("html") || mime.contains("javascript"))
        mime += "; charset=UTF-8";
    const QByteArray size = QByteArray::number(bytes.size());
    response.setHeader("Content-Type", mime);
    response.setHeader("Content-Length", size);
    response.setHeader("Accept-Ranges", "bytes");
    // The listener adds "Keep-Alive" with its own time-out.
    response.setHeader("Connection", "keep-alive");
    // The suffix test works because the charset is appended only to html and javascript types,
    // leaving "video/mp4" unchanged.
    if (mime.endsWith("mp4") || mime.endsWith("webm"))
        response.setHeader("Content-Range", "bytes 0-" + QByteArray::number(bytes.size() - 1) + '/' + size);
    response.write(bytes);
    return true;
}

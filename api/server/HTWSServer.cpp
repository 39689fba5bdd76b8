/*
 * Turns a text message or an HTTP action into one command call and builds its JSON reply. Text
 * from WebSocket clients, manual messages and broadcasts passes through replyBytesTo to
 * processAnyMessage, which parses it, while HTTP actions reach onHttpAction with their arguments
 * already split; both roads meet in processMessage, which looks up the name and runs the command.
 * The name map stays empty until updateCommandReference fills it, and connection threads read it
 * without a lock, so that call belongs before start().
 */
#include "api/server/HTWSServer.h"

#include "api/server/APIActionHandler.h"
#include "api/server/CommandInfoHolder.h"
#include "api/server/Help.h"
#include "api/server/HttpListener.h"
#include "api/server/NHttpServer.h"
#include "api/server/ReplyBudget.h"
#include "api/server/ReplyText.h"
#include "api/server/WebSocketListener.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

#include <new>

namespace {

QString jsonValueText(const QJsonValue &value)
{
    // Numbers and booleans arrive as their shortest text, so {"id":2} means what it says; null,
    // arrays and objects carry no argument text.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The caller still inserts the key, so a command that tests for its presence finds it, with
    // empty text.
    default:
        return QString();
    }
}

QString nowText()
{
    return TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true);
}

} // namespace

HTWSServer::HTWSServer(int httpPort, int wsPort, const QString &folder, const QString &serverName, QObject *parent,
                       ApiExposure exposure)
    : QObject(parent)
    , m_wsPort(wsPort)
    , m_httpPort(httpPort)
    , m_exposure(exposure)
{
    m_help = new Help(this, nullptr);
    m_commands << m_help;
    WebSocketListener::Handlers handlers;
    handlers.answer = [this](quint64 client, const QString &message) {
        return replyBytesTo(message, Referrer(Referrer::WebSocket, client));
    };
    // Both calls are virtual and reach a derived server's override only while that derived object
    // is alive, hence the need to close the listener early in a derived destructor.
    handlers.openClient = [this] { return openClient(); };
    handlers.closeClient = [this](quint64 client) { closeClient(client); };
    m_webSocket = std::make_unique<WebSocketListener>(exposure, serverName.toUtf8(), std::move(handlers));
    // A client that reads none of its replies is dropped after as long a silence as HTTP allows.
    m_webSocket->setSendStallLimitMs(HttpListener::TimeoutSeconds * 1000);
    // The port opens in start(), once the commands are connected: a request that came before
    // would find no command and be answered with a failure.
    m_httpServer = new NHttpServer(static_cast<unsigned int>(httpPort), folder, this, exposure,
                                   NHttpServer::Listen::Later);
}

// Leaving the HTTP server to QObject's child cleanup would be too late: that runs after this
// class's members, the name map among them, are gone.
HTWSServer::~HTWSServer()
{
    // Both transports' threads go first: they call our commands, and may wait for calls handed to
    // this thread.
    delete m_httpServer;
    m_httpServer = nullptr;
    closeWebSocket();
}

// Leaves m_webSocket null, which is why the other methods test it first; a second call, as from
// the base destructor after a derived one, does nothing.
void HTWSServer::closeWebSocket()
{
    m_webSocket.reset();
}

void HTWSServer::start()
{
    if (m_webSocket && !m_webSocket->isListening() && !m_webSocket->listen(quint16(m_wsPort)))
        GlobalConsole::writeLine(QStringLiteral("WebSocket server: Cannot bind on port %1: %2")
                                     .arg(m_wsPort)
                                     .arg(m_webSocket->errorString()));
    // The direct connection runs onHttpAction on the emitting connection thread, so the body,
    // result and handled references are filled before the signal returns. The unique flag keeps a
    // repeated start() from running each command twice.
    connect(m_httpServer, &NHttpServer::onAction, this, &HTWSServer::onHttpAction,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    m_httpServer->listen();
}

void HTWSServer::stop()
{
    if (m_webSocket)
        m_webSocket->stopListening();
    // Only the link from HTTP requests to the commands is cut here; start() connects it again.
    disconnect(m_httpServer, nullptr, this, nullptr);
}

bool HTWSServer::isWebSocketListening() const
{
    return m_webSocket && m_webSocket->isListening();
}

void HTWSServer::updateCommandReference()
{
    m_nameMap.clear();
    // When two commands share a name ignoring case, the later one in m_commands answers calls.
    // Commands added to the list after this loop cannot be called until the next update.
    for (HTWSCommand *command : qAsConst(m_commands))
        m_nameMap.insert(command->name().toLower(), command);
    auto *holder = new CommandInfoHolder(this);
    holder->fill(m_commands);
    m_help->setCommandInfo(holder);
    auto *page = new APIActionHandler(m_templatePath, this);
    page->setParent(this);
    m_httpServer->addAction(page);
}

QString HTWSServer::processManualMessage(const QString &text)
{
    ReplyBudget::Scope scope;
    return replyTo(text, Referrer(Referrer::WebSocket, m_manualClient));
}

void HTWSServer::setSharedClients(quint64 http, quint64 manual)
{
    m_httpClient = http;
    m_manualClient = manual;
}

QString HTWSServer::replyTo(const QString &message, Referrer referrer)
{
    return QString::fromUtf8(replyBytesTo(message, referrer));
}

QByteArray HTWSServer::replyBytesTo(const QString &message, Referrer referrer)
{
    // Made before the command runs, because a command may leave text in it that belongs to the
    // reply; toJson then builds the bytes from the finished object.
    ReplyText text;
    QByteArray body;
    return text.toJson(processAnyMessage(message, body, referrer));
}

int HTWSServer::clientCount(const QString &origin, const QByteArray &userAgent) const
{
    return m_webSocket ? m_webSocket->clientCount(origin, userAgent) : 0;
}

qint64 HTWSServer::unsentBytes() const
{
    return m_webSocket ? m_webSocket->unsentBytes() : 0;
}

int HTWSServer::queuedMessageCount() const
{
    return m_webSocket ? m_webSocket->queuedMessageCount() : 0;
}

void HTWSServer::setSendStallLimitMs(int ms)
{
    if (m_webSocket)
        m_webSocket->setSendStallLimitMs(ms);
}

int HTWSServer::sendStallLimitMs() const
{
    return m_webSocket ? m_webSocket->sendStallLimitMs() : 0;
}

void HTWSServer::broadcastCommand(const QString &name)
{
    if (!m_webSocket || m_webSocket->connectedClients() == 0)
        return;
    // The command runs once, on the caller's thread and as the manual client, and the same bytes
    // go to all clients.
    m_webSocket->broadcast(replyBytesTo(name, Referrer(Referrer::WebSocket, m_manualClient)));
}

QString HTWSServer::specifyCommandText()
{
    return QStringLiteral("Please specify a command (e.g. '{\"command\":\"listDevices\"}')");
}

QString HTWSServer::questionMarksText()
{
    return QStringLiteral("The message holds more than one '?', so its command and arguments cannot be read: send a "
                          "value that holds '?' in a JSON message (e.g. '{\"command\":\"setSettings\",\"key\":\"K\","
                          "\"value\":\"a ? b : c\"}')");
}

QString HTWSServer::unsupportedCommandText(const QString &name)
{
    return QStringLiteral("Unsupported command '") + name
           + QStringLiteral("'. Please use 'help' command to see the list of supported commands");
}

// The plain form "cmd?id=2&x=1+2" gives the name "cmd" and the arguments id "2" and x "1+2", with
// no percent-decoding. JSON keys are lower-cased, but keys of the plain form stay as sent. Only a
// "{" as the very first character selects JSON. The jsonError text is not cleared here, so callers
// pass it in empty.
bool HTWSServer::parseMessage(const QString &message, QString &name, QMap<QString, QString> &args, QString &jsonError)
{
    name.clear();
    args.clear();
    if (message.startsWith(QLatin1Char('{'))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            jsonError = error.errorString();
            return false;
        }
        const QJsonObject object = document.object();
        // QJsonObject iterates in ascending key order: a later duplicate after lower-casing wins.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A "command" that is not a string empties the name, so {"command":5} is refused below
            // as naming no command.
            if (it.key().compare(QLatin1String("command"), Qt::CaseInsensitive) == 0)
                name = it.value().isString() ? it.value().toString() : QString();
            else
                args.insert(it.key().toLower(), jsonValueText(it.value()));
        }
        return !name.isEmpty();
    }
    if (!message.contains(QLatin1Char('?'))) {
        name = message;
        return !name.isEmpty();
    }
    const QStringList parts = message.split(QLatin1Char('?'));
    if (parts.size() != 2)
        return false;
    name = parts.at(0);
    const QStringList pieces = parts.at(1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // The value is all after the first "=": a text such as "x=1+2" arrives whole.
        const int equals = piece.indexOf(QLatin1Char('='));
        // Without "=" the index is -1, and left(-1) returns the whole piece: "flag" becomes a key
        // with empty text. A repeated key keeps its last value.
        args.insert(piece.left(equals), equals < 0 ? QString() : piece.mid(equals + 1));
    }
    return !name.isEmpty();
}

QJsonObject HTWSServer::processAnyMessage(const QString &message, QByteArray &body, Referrer referrer)
{
    QJsonObject result;
    QString name;
    QMap<QString, QString> args;
    QString jsonError;
    if (parseMessage(message, name, args, jsonError)) {
        result.insert(QStringLiteral("command"), name);
        // Rewrites name in lower case and replaces the "command" member. "result" and "time" are
        // inserted after the call, so they overwrite members of those names set by a command.
        const bool ok = processMessage(referrer, name, result, body, args);
        result.insert(QStringLiteral("result"), ok);
    } else {
        if (!jsonError.isEmpty())
            result.insert(QStringLiteral("jsonError"), jsonError);
        // JSON is excluded because its values may hold any number of "?". For "SetX?a=1?b" the
        // reply carries the questionMarksText error and the command "setx"; "?a?b" has no name to
        // return.
        const bool manyQuestionMarks = !message.startsWith(QLatin1Char('{')) && message.count(QLatin1Char('?')) > 1;
        result.insert(QStringLiteral("error"), manyQuestionMarks ? questionMarksText() : specifyCommandText());
        // Clients route replies by their command: the name before the first "?" is readable.
        const QString name = message.section(QLatin1Char('?'), 0, 0);
        if (manyQuestionMarks && !name.isEmpty())
            result.insert(QStringLiteral("command"), name.toLower());
        result.insert(QStringLiteral("result"), false);
    }
    result.insert(QStringLiteral("time"), nowText());
    return result;
}

// Changes action in place to the lower-case form used as the map's key. Returns the command's own
// success, or false with "error" set when the name is unknown or the reply cannot be built; other
// exceptions pass on to the caller.
bool HTWSServer::processMessage(Referrer referrer, QString &action, QJsonObject &result, QByteArray &body,
                                QMap<QString, QString> args)
{
    action = action.toLower();
    result.insert(QStringLiteral("command"), action);
    HTWSCommand *command = m_nameMap.value(action);
    if (!command) {
        result.insert(QStringLiteral("error"), unsupportedCommandText(action));
        return false;
    }
    // A reply too large to build (a long storage time of many channels) is answered with an
    // error; the command's partial result, and any text it left in the ReplyText, are dropped.
    try {
        if (!body.isEmpty())
            return command->processCommandWithBody(referrer, result, args, body);
        return command->processCommand(referrer, result, args);
    } catch (const ReplyTooLarge &) {
        // Assigning a fresh object discards all members the command had set, so the command name
        // has to be put in again.
        result = QJsonObject{{QStringLiteral("command"), action}, {QStringLiteral("error"), replyTooLargeText()}};
    } catch (const std::bad_alloc &) {
        result = QJsonObject{{QStringLiteral("command"), action},
                             {QStringLiteral("error"), QStringLiteral("Not enough memory to build the reply")}};
    }
    return false;
}

QString HTWSServer::replyTooLargeText()
{
    // The shift turns bytes into whole MiB, rounding down: 3145728 >> 20 is 3.
    return QStringLiteral("The reply would hold more than %1 MiB, more than the API can send: ask for less "
                          "data (a shorter storage time, or fewer channels)")
        .arg(ReplyText::limit() >> 20);
}

// Removes every slash, not just the first, so "/listDevices" becomes "listdevices" and "/a/b"
// becomes "ab". The outcome goes into handled, which is false for a failed command as well as an
// unknown one; unlike text messages, no "result" or "time" member is added here.
void HTWSServer::onHttpAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                              bool &handled)
{
    QString name = action.remove(QLatin1Char('/')).toLower();
    handled = processMessage(Referrer(Referrer::Http, m_httpClient), name, result, body, args);
}

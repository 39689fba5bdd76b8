#include "api/server/HTWSServer.h"

#include "api/server/APIActionHandler.h"
#include "api/server/CommandInfoHolder.h"
#include "api/server/Help.h"
#include "api/server/ConnectionWatch.h"
#include "api/server/HttpListener.h"
#include "api/server/NHttpServer.h"
#include "api/server/ReplyBudget.h"
#include "api/server/ReplyText.h"
#include "api/server/RequestFraming.h"
#include "core/engine/OwnerThreadCalls.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/TextHelper.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <functional>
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
    default:
        return QString();
    }
}

QString nowText()
{
    return TextHelper::DateTimeFileString(QDateTime::currentDateTime(), true);
}

// The header of a server's (unmasked) WebSocket frame of `size` payload bytes.
QByteArray frameHeader(bool first, bool last, quint64 size)
{
    constexpr char Text = 0x1, Continuation = 0x0;
    QByteArray header;
    header.append(char((last ? 0x80 : 0x00) | (first ? Text : Continuation)));
    if (size < 126) {
        header.append(char(size));
    } else if (size <= 0xFFFF) {
        header.append(char(126));
        header.append(char(size >> 8));
        header.append(char(size & 0xFF));
    } else {
        header.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((size >> shift) & 0xFF));
    }
    return header;
}

} // namespace

HTWSServer::HTWSServer(int httpPort, int wsPort, const QString &folder, const QString &serverName, QObject *parent,
                       ApiExposure exposure)
    : QObject(parent)
    , m_wsPort(wsPort)
    , m_httpPort(httpPort)
    , m_exposure(exposure)
{
    // A client that reads none of its replies is dropped after as long a silence as HTTP allows.
    m_sendStallLimitMs = HttpListener::TimeoutSeconds * 1000;
    m_help = new Help(this, nullptr);
    m_commands << m_help;
    m_tcpServer = new QTcpServer(this);
    m_webSocketServer = new QWebSocketServer(serverName, QWebSocketServer::NonSecureMode, this);
    m_webSocketServer->setHandshakeTimeout(HandshakeTimeoutMs);
    // The port opens in start(), once the commands are connected: a request that came before
    // would find no command and be answered with a failure.
    m_httpServer = new NHttpServer(static_cast<unsigned int>(httpPort), folder, this, exposure,
                                   NHttpServer::Listen::Later);
}

HTWSServer::~HTWSServer()
{
    // The HTTP server and the workers go first: their threads call our commands, and may wait for
    // calls handed to this thread.
    delete m_httpServer;
    m_httpServer = nullptr;
    while (!m_workers.waitForDone(10))
        OwnerThreadCalls::runPendingOnThisThread();
    // Replies finished too late to be sent give back what they reserved.
    std::vector<WorkerReply> unsent;
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        unsent.swap(m_finished);
    }
    for (const WorkerReply &reply : unsent)
        ReplyBudget::release(reply.reserved);
    delete m_queueTimer;
    // The sockets are ours, not the listening server's: the clients still connected are told
    // that the server goes away, and their sockets freed.
    const QList<QWebSocket *> sockets = m_sockets.keys();
    m_sockets.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        delete socket;
    }
}

void HTWSServer::start()
{
    const QHostAddress address =
        m_exposure == ApiExposure::AllInterfaces ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!m_tcpServer->isListening() && !m_tcpServer->listen(address, static_cast<quint16>(m_wsPort)))
        GlobalConsole::writeLine(QStringLiteral("WebSocket server: Cannot bind on port %1: %2")
                                     .arg(m_wsPort)
                                     .arg(m_tcpServer->errorString()));
    if (!m_queueTimer) {
        m_queueTimer = new QTimer();
        m_queueTimer->setInterval(QueueIntervalMs);
        connect(m_queueTimer, &QTimer::timeout, this, &HTWSServer::drainQueue, Qt::DirectConnection);
    }
    m_queueTimer->start();
    connect(m_tcpServer, &QTcpServer::newConnection, this, &HTWSServer::onTcpConnection, Qt::UniqueConnection);
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &HTWSServer::onNewConnection,
            Qt::UniqueConnection);
    connect(m_webSocketServer, &QWebSocketServer::sslErrors, this, &HTWSServer::onSslErrors, Qt::UniqueConnection);
    connect(m_httpServer, &NHttpServer::onAction, this, &HTWSServer::onHttpAction,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    m_httpServer->listen();
}

void HTWSServer::stop()
{
    m_tcpServer->close();
    disconnect(m_tcpServer, nullptr, this, nullptr);
    m_webSocketServer->close();
    disconnect(m_webSocketServer, nullptr, this, nullptr);
    disconnect(m_httpServer, nullptr, this, nullptr);
}

bool HTWSServer::isWebSocketListening() const
{
    return m_tcpServer->isListening();
}

void HTWSServer::updateCommandReference()
{
    m_nameMap.clear();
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
    ReplyText text;
    QByteArray body;
    return text.toJson(processAnyMessage(message, body, referrer));
}

bool HTWSServer::isAllowedClient(QWebSocket *socket) const
{
    if (m_exposure == ApiExposure::AllInterfaces)
        return true;
    const QUrl url = socket->request().url();
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return ApiHost::isLoopbackHost(host);
}

void HTWSServer::onTcpConnection()
{
    while (QTcpSocket *connection = m_tcpServer->nextPendingConnection()) {
        m_handshaking.removeAll(nullptr); // handshakes that failed
        if (m_sockets.size() + m_handshaking.size() >= MaxConnections) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        m_handshaking.append(connection);
        // The head is all it may send before it is checked.
        connection->setReadBufferSize(qint64(RequestLimits::MaxHeadBytes) + 1);
        connect(connection, &QTcpSocket::readyRead, this, [this, connection] { checkHandshakeHead(connection); });
        // Ours until it is handed over, and the WebSocket server's time-out starts only then.
        QTimer::singleShot(HandshakeTimeoutMs, connection, [this, connection] {
            if (!m_handshaking.contains(connection))
                return;
            m_handshaking.removeAll(connection);
            connection->abort();
            connection->deleteLater();
        });
    }
}

void HTWSServer::checkHandshakeHead(QTcpSocket *connection)
{
    const QByteArray bytes = connection->peek(qint64(RequestLimits::MaxHeadBytes) + 1);
    const RequestHead head = RequestHead::examine(bytes.constData(), size_t(bytes.size()));
    if (head.state == RequestHead::State::Incomplete)
        return;
    disconnect(connection, &QTcpSocket::readyRead, this, nullptr);
    QByteArray refusal;
    if (head.state == RequestHead::State::Refused)
        refusal = QByteArray::fromStdString(ConnectionWatch::refusalResponse(head.status,
                                                                             std::to_string(head.status) + ' ' + head.reason));
    else if (!RequestHead::hostsAgree(bytes.constData(), head.length))
        refusal = QByteArray::fromStdString(ConnectionWatch::refusalResponse(
            400, "400 The request names more than one host in its Host headers"));
    if (refusal.isEmpty()) {
        connection->setReadBufferSize(0);
        m_webSocketServer->handleConnection(connection); // it owns the connection from now on
        // It reads the handshake when more bytes come: these came already.
        QMetaObject::invokeMethod(connection, "readyRead", Qt::QueuedConnection);
        return;
    }
    GlobalConsole::writeLine(QStringLiteral("WebSocket: refused a handshake: %1")
                                 .arg(QString::fromLatin1(refusal.mid(refusal.lastIndexOf('\n') + 1))));
    m_handshaking.removeAll(connection);
    connection->write(refusal);
    connection->disconnectFromHost();
    connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    // Gone when the client takes its time to close.
    QTimer::singleShot(HandshakeTimeoutMs, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
}

void HTWSServer::onNewConnection()
{
    m_handshaking.removeAll(nullptr); // handshakes that failed
    while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
        if (!isAllowedClient(socket)) {
            GlobalConsole::writeLine(QStringLiteral("WebSocket: refused a client naming the host '%1'")
                                         .arg(socket->request().url().host()));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Host not allowed"));
            socket->deleteLater();
            continue;
        }
        // The frame too: a single frame is otherwise read whole (up to 2 GB) before its message
        // is measured.
        socket->setMaxAllowedIncomingMessageSize(MaxWebSocketMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(MaxWebSocketMessageBytes);
        connect(socket, &QWebSocket::textMessageReceived, this, &HTWSServer::processTextMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &HTWSServer::processBinaryMessage);
        connect(socket, &QWebSocket::disconnected, this, &HTWSServer::socketDisconnected);
        connect(socket, &QWebSocket::bytesWritten, this, &HTWSServer::onBytesWritten);
        SocketState &state = m_sockets[socket];
        state.id = ++m_socketIds;
        state.client = openClient();
        for (int i = 0; i < m_handshaking.size(); ++i) {
            QTcpSocket *connection = m_handshaking.at(i);
            if (connection && connection->peerPort() == socket->peerPort()
                && connection->peerAddress() == socket->peerAddress()) {
                state.connection = connection;
                m_handshaking.removeAt(i);
                break;
            }
        }
    }
}

void HTWSServer::onSslErrors(const QList<QSslError> &)
{
    wvDebug() << "Ssl errors occurred";
}

void HTWSServer::processTextMessage(const QString &message)
{
    enqueueMessage(qobject_cast<QWebSocket *>(sender()), {message, QByteArray(), false});
}

// Echoed in its turn, as a command is answered: after the replies to what came before it, and
// held back with them while the client does not read.
void HTWSServer::processBinaryMessage(const QByteArray &message)
{
    enqueueMessage(qobject_cast<QWebSocket *>(sender()), {QString(), message, true});
}

qint64 HTWSServer::WaitingMessage::bytes() const
{
    // A block of the allocator holds its size and is rounded up to 16 bytes.
    const auto block = [](qint64 size) { return (size + qint64(sizeof(size_t)) + 15) / 16 * 16; };
    const auto held = [&block](const auto &array, qint64 unit) {
        return array.isNull() ? 0 : block(qint64(sizeof(QArrayData)) + (array.capacity() + 1) * unit);
    };
    // The queue keeps a pointer to a block holding the entry.
    return qint64(sizeof(void *)) + block(sizeof(WaitingMessage)) + held(text, qint64(sizeof(QChar)))
           + held(binary, 1);
}

void HTWSServer::enqueueMessage(QWebSocket *socket, WaitingMessage message)
{
    const auto state = m_sockets.find(socket);
    if (!socket || state == m_sockets.end())
        return;
    const bool first = state->messages.isEmpty();
    state->waitingBytes += message.bytes();
    state->messages.enqueue(std::move(message));
    if (!first && state->waitingBytes > WaitingMessageBytes) {
        cutOff(socket, QStringLiteral("More than %1 bytes of messages waiting").arg(WaitingMessageBytes));
        return;
    }
    scheduleTurn(socket);
}

void HTWSServer::socketDisconnected()
{
    if (auto *socket = qobject_cast<QWebSocket *>(sender()))
        forgetSocket(socket);
}

void HTWSServer::forgetSocket(QWebSocket *socket)
{
    // Its waiting messages go with it; its entries in m_turns are skipped.
    m_waitingSockets.remove(socket);
    const auto state = m_sockets.constFind(socket);
    if (state == m_sockets.constEnd())
        return;
    closeClient(state->client);
    m_sockets.erase(state);
    socket->deleteLater();
}

qint64 HTWSServer::unsentBytes() const
{
    qint64 total = 0;
    for (const SocketState &state : m_sockets)
        total += state.unsent;
    return total;
}

int HTWSServer::queuedMessageCount() const
{
    int total = 0;
    for (const SocketState &state : m_sockets)
        total += state.messages.size();
    return total;
}

int HTWSServer::clientCount(const QString &origin, const QByteArray &userAgent) const
{
    const QList<QWebSocket *> sockets = m_sockets.keys();
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [&](const QWebSocket *socket) {
        return socket->origin() == origin
               && (userAgent.isEmpty() || socket->request().rawHeader("User-Agent") == userAgent);
    }));
}

void HTWSServer::drainQueue()
{
    // A command that runs a local event loop lets this tick fire again inside it: the outer loop
    // answers whatever arrives meanwhile, so replies keep arrival order.
    if (m_draining)
        return;
    m_draining = true;
    // A tick answers for about 20 ms at most and leaves the rest to the next: a client sending
    // thousands of messages at once would otherwise hold the GUI thread, and the timers of the
    // virtual devices, for seconds.
    closeStalledSockets();
    QElapsedTimer slice;
    slice.start();
    QueuedMessage message;
    while (slice.elapsed() < DrainSliceMs && takeNextMessage(message)) {
        answer(message);
        // Its next message comes after one of every other socket with messages waiting.
        if (message.socket)
            scheduleTurn(message.socket);
    }
    m_draining = false;
}

bool HTWSServer::isHeldBack(QWebSocket *socket, const SocketState &state) const
{
    return state.unsent > SendBacklogBytes || state.isWritingFrames() || m_waitingSockets.contains(socket);
}

void HTWSServer::scheduleTurn(QWebSocket *socket)
{
    const auto state = m_sockets.find(socket);
    if (state == m_sockets.end() || state->hasTurn || state->messages.isEmpty() || isHeldBack(socket, *state))
        return;
    state->hasTurn = true;
    m_turns.push_back({socket, state->id});
}

bool HTWSServer::takeNextMessage(QueuedMessage &message)
{
    while (!m_turns.empty()) {
        const Turn turn = m_turns.front();
        m_turns.pop_front();
        const auto state = m_sockets.find(turn.socket);
        if (state == m_sockets.end() || state->id != turn.id)
            continue;
        state->hasTurn = false;
        // Held back since its turn was given (a broadcast filled it): it gets another once free.
        if (state->messages.isEmpty() || isHeldBack(turn.socket, *state))
            continue;
        message.socket = turn.socket;
        message.waiting = state->messages.dequeue();
        state->waitingBytes -= message.waiting.bytes();
        return true;
    }
    return false;
}

void HTWSServer::answer(const QueuedMessage &message)
{
    if (message.waiting.isBinary) {
        if (message.socket && m_sockets.contains(message.socket))
            countSent(message.socket, message.socket->sendBinaryMessage(message.waiting.binary));
        return;
    }
    QString name;
    QMap<QString, QString> args;
    QString jsonError;
    HTWSCommand *command =
        parseMessage(message.waiting.text, name, args, jsonError) ? m_nameMap.value(name.toLower()) : nullptr;
    const auto state = m_sockets.constFind(message.socket.data());
    const quint64 client = state == m_sockets.constEnd() ? 0 : state->client;
    if (command && command->takesLong(args)) {
        QWebSocket *socket = message.socket.data();
        const quint64 run = ++m_workerRuns;
        m_waitingSockets.insert(socket, run);
        std::function<void()> task = [this] {
            WorkerJob job;
            {
                std::lock_guard<std::mutex> lock(s_jobsMutex);
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            runWorkerJob(job);
        };
        {
            std::lock_guard<std::mutex> lock(s_jobsMutex);
            m_jobs.push_back({socket, run, message.waiting.text, client});
        }
        m_workers.start(std::move(task));
        return;
    }
    ReplyBudget::Scope scope;
    const QString reply = replyTo(message.waiting.text, Referrer(Referrer::WebSocket, client));
    if (message.socket && m_sockets.contains(message.socket))
        sendReply(message.socket, reply);
}

std::mutex HTWSServer::s_jobsMutex;

void HTWSServer::runWorkerJob(const WorkerJob &job)
{
    WorkerReply finished{job.socket, job.run, QByteArray(), 0};
    {
        ReplyBudget::Scope scope;
        finished.text = replyBytesTo(job.text, Referrer(Referrer::WebSocket, job.client));
        finished.reserved = ReplyBudget::Scope::take();
    }
    // Posted under the lock: the destructor, taking it after the pool is done, is then ordered
    // after this last use of the server for the thread sanitizer too, which cannot see the pool's.
    std::lock_guard<std::mutex> lock(m_finishedMutex);
    m_finished.push_back(std::move(finished));
    QMetaObject::invokeMethod(this, "finishWorkerReplies", Qt::QueuedConnection);
}

void HTWSServer::finishWorkerReplies()
{
    std::vector<WorkerReply> finished;
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        finished.swap(m_finished);
    }
    for (WorkerReply &reply : finished) {
        const auto waiting = m_waitingSockets.constFind(reply.socket);
        if (waiting != m_waitingSockets.constEnd() && waiting.value() == reply.run) {
            m_waitingSockets.remove(reply.socket);
            if (m_sockets.contains(reply.socket))
                sendInFrames(reply.socket, std::move(reply.text));
        }
        ReplyBudget::release(reply.reserved);
    }
    drainQueue();
}

void HTWSServer::sendReply(QWebSocket *socket, const QString &reply)
{
    countSent(socket, socket->sendTextMessage(reply));
    // Handed to the system now, not at the next turn of the event loop: the command may have
    // ended the program (close), and its reply must still reach the client.
    socket->flush();
}

void HTWSServer::sendInFrames(QWebSocket *socket, QByteArray reply)
{
    SocketState &state = m_sockets[socket];
    if (!state.connection) {
        sendReply(socket, QString::fromUtf8(reply));
        scheduleTurn(socket);
        return;
    }
    // Counted whole now: a client that stops reading is held back and cut off as with any reply.
    countSent(socket, reply.size());
    state.framedReply = std::move(reply);
    state.framedBytes = 0;
    writeNextFrame(socket, state);
}

// One frame at a time, and only once the connection handed the last to the system: a frame costs
// the GUI thread a copy of at most ReplyFrameBytes. Each frame goes to the connection whole, on
// this thread, where the WebSocket writes too: the only frames it may put between ours are the
// control frames (a pong, a close) that may stand inside a message; no other message of this
// socket is sent until the last frame is written.
void HTWSServer::writeNextFrame(QWebSocket *socket, SocketState &state)
{
    if (!state.isWritingFrames() || !state.connection || state.connection->bytesToWrite() >= ReplyFrameBytes)
        return;
    const qint64 total = state.framedReply.size();
    const qint64 size = std::min(ReplyFrameBytes, total - state.framedBytes);
    const bool first = state.framedBytes == 0;
    const bool last = state.framedBytes + size == total;
    state.connection->write(frameHeader(first, last, quint64(size)));
    state.connection->write(state.framedReply.constData() + state.framedBytes, size);
    state.framedBytes += size;
    if (!last)
        return;
    state.framedReply = QByteArray();
    state.framedBytes = 0;
    const QStringList waiting = std::exchange(state.afterFrames, {});
    for (const QString &text : waiting)
        countSent(socket, socket->sendTextMessage(text));
    scheduleTurn(socket);
}

void HTWSServer::countSent(QWebSocket *socket, qint64 bytes)
{
    const auto state = m_sockets.find(socket);
    if (state == m_sockets.end() || bytes <= 0)
        return;
    const bool wasOver = state->unsent > SendBacklogBytes;
    state->unsent += bytes;
    if (!wasOver && state->unsent > SendBacklogBytes)
        state->stalled.start();
}

void HTWSServer::onBytesWritten(qint64 bytes)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    const auto state = m_sockets.find(socket);
    if (!socket || state == m_sockets.end())
        return;
    // The count written includes the frames' headers, which the count sent does not.
    state->unsent = std::max<qint64>(0, state->unsent - bytes);
    writeNextFrame(socket, *state);
    if (state->unsent > SendBacklogBytes) {
        state->stalled.start();
        return;
    }
    scheduleTurn(socket);
}

void HTWSServer::closeStalledSockets()
{
    QList<QWebSocket *> stalled;
    for (auto state = m_sockets.cbegin(); state != m_sockets.cend(); ++state) {
        if (state->unsent > SendBacklogBytes && state->stalled.elapsed() >= m_sendStallLimitMs)
            stalled << state.key();
    }
    for (QWebSocket *socket : qAsConst(stalled))
        cutOff(socket, QStringLiteral("Replies not read for %1 s").arg(m_sendStallLimitMs / 1000.0));
}

void HTWSServer::cutOff(QWebSocket *socket, const QString &reason)
{
    GlobalConsole::writeLine(QStringLiteral("WebSocket: closed a client: %1").arg(reason));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    // The replies it holds are dropped now: close() alone would keep them until written.
    socket->abort();
    forgetSocket(socket);
}

void HTWSServer::broadcastCommand(const QString &name)
{
    if (m_sockets.isEmpty())
        return;
    const QString text = replyTo(name, Referrer(Referrer::WebSocket, m_manualClient));
    for (auto state = m_sockets.begin(); state != m_sockets.end(); ++state) {
        // Not into the middle of a reply written in frames: after it.
        if (state->isWritingFrames())
            state->afterFrames.append(text);
        else
            countSent(state.key(), state.key()->sendTextMessage(text));
    }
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
        const bool ok = processMessage(referrer, name, result, body, args);
        result.insert(QStringLiteral("result"), ok);
    } else {
        if (!jsonError.isEmpty())
            result.insert(QStringLiteral("jsonError"), jsonError);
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
        result = QJsonObject{{QStringLiteral("command"), action}, {QStringLiteral("error"), replyTooLargeText()}};
    } catch (const std::bad_alloc &) {
        result = QJsonObject{{QStringLiteral("command"), action},
                             {QStringLiteral("error"), QStringLiteral("Not enough memory to build the reply")}};
    }
    return false;
}

QString HTWSServer::replyTooLargeText()
{
    return QStringLiteral("The reply would hold more than %1 MiB, more than the API can send: ask for less "
                          "data (a shorter storage time, or fewer channels)")
        .arg(ReplyText::limit() >> 20);
}

void HTWSServer::onHttpAction(QString action, QMap<QString, QString> args, QByteArray &body, QJsonObject &result,
                              bool &handled)
{
    QString name = action.remove(QLatin1Char('/')).toLower();
    handled = processMessage(Referrer(Referrer::Http, m_httpClient), name, result, body, args);
}

// The command server without the program: message parsing and dispatch, the WebSocket queue with
// real sockets, help and the reference page, and the command framework's helpers.
#include "api/server/APIReferenceBuilder.h"
#include "api/server/DataServerCommand.h"
#include "api/server/HTWSServer.h"
#include "api/server/WebSocketListener.h"
#include "api/server/NHttpServer.h"
#include "api/server/ReplyText.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Echoes its arguments and counts its runs.
class EchoArgs : public HTWSCommand
{
    Q_OBJECT
public:
    using HTWSCommand::HTWSCommand;
    // Both transports run it on their connection threads.
    std::atomic<int> runs{0};
    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override
    {
        ++runs;
        QJsonObject echoed;
        for (auto it = args.constBegin(); it != args.constEnd(); ++it)
            echoed.insert(it.key(), it.value());
        result.insert(QStringLiteral("args"), echoed);
        result.insert(QStringLiteral("referrer"), static_cast<int>(referrer));
        // "busy=ms": holds its thread that long, as a command with much to do.
        if (args.contains(QStringLiteral("busy")))
            QThread::msleep(args.value(QStringLiteral("busy")).toULong());
        // "samples=n&value=v": a matrix of two channels of n samples, as a data command gives one.
        if (args.contains(QStringLiteral("samples"))) {
            const QVector<float> channel(args.value(QStringLiteral("samples")).toInt(),
                                         args.value(QStringLiteral("value")).toFloat());
            result.insert(QStringLiteral("data"), DataServerCommand::matrixValue({channel, channel}));
        }
        return true;
    }
    bool processCommandWithBody(Referrer referrer, QJsonObject &result, QMap<QString, QString> args,
                                QByteArray &body) override
    {
        result.insert(QStringLiteral("body"), QString::fromUtf8(body));
        return processCommand(referrer, result, args);
    }
    QString getDescription() const override { return QStringLiteral("Echoes \"its\" arguments $or $port"); }
    QMap<QString, QString> getArgumentDescriptions() const override
    {
        return createArgs({{QStringLiteral("b"), QStringLiteral("second")}, {QStringLiteral("a"), QStringLiteral("first \"one\"")}});
    }
};

// Runs a local event loop, as commands that wait for the network do.
class SlowCommand : public HTWSCommand
{
    Q_OBJECT
public:
    using HTWSCommand::HTWSCommand;
    bool processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args) override
    {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        result.insert(QStringLiteral("n"), args.value(QStringLiteral("n")));
        return true;
    }
};

// Waits on a (pretend) remote server until the test lets it answer: over WebSocket it runs on a
// connection thread, never on the GUI thread.
class RemoteWait : public HTWSCommand
{
    Q_OBJECT
public:
    using HTWSCommand::HTWSCommand;
    std::atomic<bool> ranOffGuiThread{false};
    std::atomic<bool> answer{false};
    bool processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args) override
    {
        ranOffGuiThread = QThread::currentThread() != thread();
        QDeadlineTimer limit(60000); // a test that failed before letting it answer
        while (!answer && !limit.hasExpired())
            QThread::msleep(1);
        result.insert(QStringLiteral("n"), args.value(QStringLiteral("n")));
        // "samples=n": a matrix of two channels of n samples of 1.5, a long history's reply.
        if (args.contains(QStringLiteral("samples"))) {
            const QVector<float> channel(args.value(QStringLiteral("samples")).toInt(), 1.5f);
            result.insert(QStringLiteral("data"), DataServerCommand::matrixValue({channel, channel}));
        }
        return true;
    }
};

class HiddenThing : public HTWSCommand
{
    Q_OBJECT
public:
    using HTWSCommand::HTWSCommand;
    bool isSecret() const override { return true; }
    bool processCommand(Referrer, QJsonObject &, QMap<QString, QString>) override { return true; }
};

class Failing : public HTWSCommand
{
    Q_OBJECT
public:
    using HTWSCommand::HTWSCommand;
    bool processCommand(Referrer, QJsonObject &result, QMap<QString, QString>) override
    {
        result.insert(QStringLiteral("error"), QStringLiteral("it failed"));
        return false;
    }
    QMap<QString, QString> getReturnsDescriptions() const override
    {
        return createArgs({{QStringLiteral("z"), QStringLiteral("last")}, {QStringLiteral("x"), QStringLiteral("first")}});
    }
};

// A command server with the test commands under a small section tree.
class TestServer : public HTWSServer
{
    Q_OBJECT
public:
    TestServer(quint16 httpPort, quint16 wsPort, const QString &folder, const QString &templatePath = QString())
        : HTWSServer(httpPort, wsPort, folder, QStringLiteral("test"))
    {
        m_templatePath = templatePath;
        auto *child = new HTWSCommandCategory(QStringLiteral("Child"), QStringLiteral("child text"), {}, this);
        auto *parent = new HTWSCommandCategory(QStringLiteral("Parent"), QStringLiteral("parent text"), {child}, this);
        auto *other = new HTWSCommandCategory(QStringLiteral("Other"), QString(), {}, this);
        m_categories = {parent, other};
        echo = new EchoArgs(this, child);
        slow = new SlowCommand(this, other);
        hidden = new HiddenThing(this, other);
        remote = new RemoteWait(this, other);
        failing = new Failing(this, nullptr);
        m_commands << echo << slow << hidden << failing << remote;
        updateCommandReference();
    }
    // The WebSocket listener's thread calls back into this server: it ends first.
    ~TestServer() override { closeWebSocket(); }
    using HTWSServer::broadcastCommand;
    using HTWSServer::processMessage;
    EchoArgs *echo;
    SlowCommand *slow;
    HiddenThing *hidden;
    Failing *failing;
    RemoteWait *remote;
};

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A WebSocket client that keeps every reply.
struct Client {
    QWebSocket socket;
    QStringList replies;
    QList<QByteArray> binaries;
    explicit Client(quint16 port, const QString &origin = QString(), const QByteArray &userAgent = QByteArray())
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &m) { replies << m; });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &m) { binaries << m; });
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        if (!userAgent.isEmpty())
            request.setRawHeader("User-Agent", userAgent);
        socket.open(request);
        connected.wait(5000);
    }
};

// A WebSocket client framing its messages itself over a plain socket, so the test decides when it
// reads: while it does not, its socket takes in at most a few kB and the system's buffers fill, as
// with a client that reads none of its replies.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;  // read, not yet whole frames
    QByteArray fragments; // of the message being received
    int messageOpcode = 0; // of the message being received: 1 text, 2 binary
    QStringList messages;
    QList<QByteArray> binaries;
    QList<bool> binaryOrder; // whether each message received, text or binary, was binary
    QList<int> frameSizes; // of the text and binary frames received, in order
    bool reading = true;

    bool open(quint16 port, const QByteArray &origin)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                readFrames();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
            return false;
        reading = false;
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                     + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\nOrigin: "
                     + origin + "\r\n\r\n");
        QByteArray head;
        if (!QTest::qWaitFor([&] {
                head += socket.readAll();
                return head.contains("\r\n\r\n");
            }, 5000))
            return false;
        received = head.mid(head.indexOf("\r\n\r\n") + 4);
        return head.startsWith("HTTP/1.1 101");
    }
    void stopReading()
    {
        reading = false;
        socket.setReadBufferSize(4096);
    }
    void startReading()
    {
        reading = true;
        socket.setReadBufferSize(0);
        readFrames();
    }
    // A masked text frame, or binary (the mask key 0 leaves the payload as it is).
    void send(const QByteArray &text, bool binary = false)
    {
        QByteArray frame(1, binary ? '\x82' : '\x81');
        if (text.size() < 126) {
            frame += char(0x80 | text.size());
        } else if (text.size() < 65536) {
            frame += char(0x80 | 126);
            frame += char(text.size() >> 8);
            frame += char(text.size() & 0xff);
        } else {
            frame += char(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((quint64(text.size()) >> shift) & 0xff);
        }
        frame += QByteArray(4, '\0') + text;
        socket.write(frame);
    }
    void readFrames()
    {
        received += socket.readAll();
        for (;;) {
            if (received.size() < 2)
                return;
            const auto byte = [this](int i) { return quint64(quint8(received.at(i))); };
            quint64 length = byte(1) & 0x7f;
            int header = 2;
            if (length == 126) {
                header = 4;
                if (received.size() < header)
                    return;
                length = byte(2) << 8 | byte(3);
            } else if (length == 127) {
                header = 10;
                if (received.size() < header)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = length << 8 | byte(i);
            }
            if (quint64(received.size()) < header + length)
                return;
            const int opcode = int(byte(0) & 0x0f);
            if (opcode == 1 || opcode == 2)
                messageOpcode = opcode;
            if (opcode <= 2) {
                frameSizes << int(length);
                fragments += received.mid(header, int(length));
                if (byte(0) & 0x80) {
                    if (messageOpcode == 2)
                        binaries << fragments;
                    else
                        messages << QString::fromUtf8(fragments);
                    binaryOrder << (messageOpcode == 2);
                    fragments.clear();
                }
            }
            received.remove(0, header + int(length));
        }
    }
};

// An echo whose reply is over 2 MB of JSON (200000 samples), numbered by its argument.
QString LargeReplyRequest()
{
    return QStringLiteral("echoargs?samples=200000&value=-12345.67&n=%1");
}

// Sets the server's stall limit for one test; the guard puts the former one back.
auto stallLimitFor(HTWSServer *server, int ms)
{
    const int former = server->sendStallLimitMs();
    server->setSendStallLimitMs(ms);
    return qScopeGuard([server, former] { server->setSendStallLimitMs(former); });
}

} // namespace

class ApiServerCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_wsPort = freePort();
        m_server = new TestServer(freePort(), m_wsPort, m_folder.path());
        m_server->start();
    }
    void cleanupTestCase() { delete m_server; }

    void parsesMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");   // empty: no command taken
        QTest::addColumn<QString>("args");   // key=value;key=value in key order
        QTest::addColumn<bool>("jsonError");
        QTest::newRow("plain name") << "version" << "version" << "" << false;
        QTest::newRow("blank before brace is a name") << " {\"command\":\"x\"}" << " {\"command\":\"x\"}" << "" << false;
        QTest::newRow("json number as text") << "{\"command\":\"SetDataStorageTime\",\"value\":60}"
                                             << "SetDataStorageTime" << "value=60" << false;
        QTest::newRow("json string") << "{\"command\":\"SetDataStorageTime\",\"value\":\"60\"}"
                                     << "SetDataStorageTime" << "value=60" << false;
        QTest::newRow("json id and fraction") << "{\"command\":\"startdevice\",\"id\":2,\"pos\":1.5}" << "startdevice"
                                              << "id=2;pos=1.5" << false;
        QTest::newRow("json boolean, null, array, object") << "{\"command\":\"x\",\"b\":true,\"n\":null,\"a\":[1],\"o\":{}}"
                                                           << "x" << "a=;b=true;n=;o=" << false;
        QTest::newRow("json command key any case, args lower-cased") << "{\"Command\":\"Version\",\"Key\":\"HPF\"}"
                                                                     << "Version" << "key=HPF" << false;
        QTest::newRow("json numeric command") << "{\"command\":5}" << "" << "" << false;
        QTest::newRow("json without command") << "{\"value\":\"1\"}" << "" << "" << false;
        QTest::newRow("broken json") << "{\"command\":" << "" << "" << true;
        QTest::newRow("trailing ampersand") << "getsettings?key=Language&" << "getsettings" << "key=Language" << false;
        QTest::newRow("leading ampersand") << "getsettings?&key=Language" << "getsettings" << "key=Language" << false;
        QTest::newRow("empty query") << "getsettings?" << "getsettings" << "" << false;
        QTest::newRow("two question marks") << "a?b?c" << "" << "" << false;
        QTest::newRow("nothing before question mark") << "?key=Language" << "" << "" << false;
        QTest::newRow("key without value") << "getsettings?key" << "getsettings" << "key=" << false;
        QTest::newRow("value keeps a second equals") << "x?a=b=c" << "x" << "a=b=c" << false;
        QTest::newRow("annotation text with a formula") << "addedfannotation?text=x=1+2&onset=5"
                                                        << "addedfannotation" << "onset=5;text=x=1+2" << false;
        QTest::newRow("no percent decoding") << "x?a=%20" << "x" << "a=%20" << false;
        QTest::newRow("repeated key keeps last") << "x?a=1&a=2" << "x" << "a=2" << false;
    }
    void parsesMessages()
    {
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, args);
        QFETCH(bool, jsonError);
        QString parsedName;
        QMap<QString, QString> parsedArgs;
        QString error;
        const bool taken = HTWSServer::parseMessage(message, parsedName, parsedArgs, error);
        QCOMPARE(taken, !name.isEmpty());
        if (taken)
            QCOMPARE(parsedName, name);
        QStringList pairs;
        for (auto it = parsedArgs.constBegin(); it != parsedArgs.constEnd(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        if (taken)
            QCOMPARE(pairs.join(QLatin1Char(';')), args);
        QCOMPARE(!error.isEmpty(), jsonError);
    }

    void repliesOfManualMessages()
    {
        QJsonObject reply = parse(m_server->processManualMessage(QStringLiteral("EchoArgs?A=1")));
        QCOMPARE(reply.value("command").toString(), QStringLiteral("echoargs"));
        QCOMPARE(reply.value("result").toBool(), true);
        QCOMPARE(reply.value("args").toObject().value("A").toString(), QStringLiteral("1"));
        QCOMPARE(reply.value("referrer").toInt(), static_cast<int>(Referrer::WebSocket));
        QVERIFY(QDateTime::fromString(reply.value("time").toString(), "yyyy.MM.dd-hh.mm.ss.zzz").isValid());

        reply = parse(m_server->processManualMessage(QStringLiteral("nosuch")));
        QCOMPARE(reply.value("command").toString(), QStringLiteral("nosuch"));
        QCOMPARE(reply.value("result").toBool(), false);
        QCOMPARE(reply.value("error").toString(),
                 QStringLiteral("Unsupported command 'nosuch'. Please use 'help' command to see the list of supported commands"));

        reply = parse(m_server->processManualMessage(QStringLiteral("{\"command\":")));
        QVERIFY(!reply.value("jsonError").toString().isEmpty());
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Please specify a command (e.g. '{\"command\":\"listDevices\"}')"));
        QCOMPARE(reply.value("result").toBool(), false);

        // A value holding "?" cannot be read from the text form: the reply says so.
        reply = parse(m_server->processManualMessage(QStringLiteral("setSettings?key=K&value=a ? b : c")));
        QVERIFY(reply.value("error").toString().startsWith(QStringLiteral("The message holds more than one '?'")));
        QCOMPARE(reply.value("command").toString(), QStringLiteral("setsettings"));
        QCOMPARE(reply.value("result").toBool(), false);
        reply = parse(m_server->processManualMessage(QStringLiteral("?key=Language")));
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Please specify a command (e.g. '{\"command\":\"listDevices\"}')"));

        reply = parse(m_server->processManualMessage(QStringLiteral("failing")));
        QCOMPARE(reply.value("error").toString(), QStringLiteral("it failed"));
        QCOMPARE(reply.value("result").toBool(), false);

        // Members come in key order on the wire.
        const QString text = m_server->processManualMessage(QStringLiteral("echoargs"));
        QVERIFY(text.indexOf("\"args\"") < text.indexOf("\"command\""));
        QVERIFY(text.indexOf("\"result\"") < text.indexOf("\"time\""));
    }

    // A reply beyond the limit (a long storage time of many channels) is an error, whichever path
    // builds it: before, the text's size wrapped around and the program ended.
    void repliesBeyondTheLimitAreRefused_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("answered");
        // Two channels of 1000 samples: "0" takes 2 bytes a sample, "-12345.67" 10; the bound of
        // 13 a sample (26 kB) is beyond the limit of 8 kB in every row.
        QTest::newRow("small values fit") << "echoargs?samples=1000&value=0" << true;
        QTest::newRow("large values do not") << "echoargs?samples=1000&value=-12345.67" << false;
        QTest::newRow("JSON form") << "{\"command\":\"echoargs\",\"samples\":\"1000\",\"value\":\"-12345.67\"}" << false;
    }

    void repliesBeyondTheLimitAreRefused()
    {
        QFETCH(QString, message);
        QFETCH(bool, answered);
        const qint64 limit = ReplyText::limit();
        ReplyText::setLimit(8000);
        const QJsonObject reply = parse(m_server->processManualMessage(message));
        ReplyText::setLimit(limit);
        QCOMPARE(reply.value("command").toString(), QStringLiteral("echoargs"));
        QCOMPARE(reply.value("result").toBool(), answered);
        if (answered) {
            QCOMPARE(reply.value("data").toArray().at(1).toArray().size(), 1000);
        } else {
            QVERIFY(!reply.contains("data"));
            QVERIFY(reply.value("error").toString().startsWith(QStringLiteral("The reply would hold more than 0 MiB")));
        }
    }

    // The HTTP port opens with start(), once the commands are connected: before, a request would
    // have found no command and been answered with a failure.
    void httpPortOpensWithTheCommands()
    {
        const quint16 port = freePort();
        TestServer server(port, freePort(), m_folder.path());
        const auto get = [port](const QByteArray &target) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                return QByteArray("refused");
            socket.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
            QByteArray reply;
            while (socket.waitForReadyRead(30000))
                reply += socket.readAll();
            return reply.mid(reply.indexOf("\r\n\r\n") + 4);
        };
        QCOMPARE(get("/echoargs?k=v"), QByteArray("refused"));
        QVERIFY(!server.httpServer()->isListening());
        server.start();
        const QJsonObject reply = QJsonDocument::fromJson(get("/echoargs?k=v")).object();
        QCOMPARE(reply.value("result").toBool(), true);
        QCOMPARE(reply.value("args").toObject().value("k").toString(), QStringLiteral("v"));
    }

    // A server that ends lets its clients go: each is told it goes away, none is left connected.
    void serverThatEndsClosesItsClients()
    {
        const quint16 wsPort = freePort();
        auto *server = new TestServer(freePort(), wsPort, m_folder.path());
        server->start();
        Client first(wsPort);
        Client second(wsPort);
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(QString()), 2, 10000);
        QSignalSpy firstGone(&first.socket, &QWebSocket::disconnected);
        QSignalSpy secondGone(&second.socket, &QWebSocket::disconnected);
        delete server;
        QTRY_COMPARE_WITH_TIMEOUT(firstGone.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(secondGone.count(), 1, 10000);
        QCOMPARE(first.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }

    void httpDispatchRemovesSlashes()
    {
        QJsonObject result;
        QByteArray body("payload");
        QString action = QStringLiteral("Echo/Args");
        // Slashes are removed by the HTTP transport, not by the dispatch: the name is only lower-cased,
        // in place.
        QVERIFY(!m_server->processMessage(Referrer::Http, action, result, body));
        QCOMPARE(action, QStringLiteral("echo/args"));
        result = {};
        QString path = QStringLiteral("echoargs");
        QVERIFY(m_server->processMessage(Referrer::Http, path, result, body, {{"k", "v"}}));
        QCOMPARE(result.value("body").toString(), QStringLiteral("payload"));
        QCOMPARE(result.value("referrer").toInt(), static_cast<int>(Referrer::Http));
    }

    void webSocketAnswersInOrderWithinOneTick()
    {
        Client client(m_wsPort);
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        client.socket.sendTextMessage(QStringLiteral("echoargs?n=1"));
        client.socket.sendTextMessage(QStringLiteral("{\"command\":\"EchoArgs\",\"n\":2}"));
        QTRY_COMPARE_WITH_TIMEOUT(client.replies.size(), 2, 30000);
        QCOMPARE(parse(client.replies[0]).value("args").toObject().value("n").toString(), QStringLiteral("1"));
        QCOMPARE(parse(client.replies[1]).value("args").toObject().value("n").toString(), QStringLiteral("2"));
        QVERIFY(!client.replies[0].contains(QLatin1Char('\n'))); // compact
    }

    // Many messages at once are answered over several ticks, in order: the GUI thread gets its
    // turns between them (before, one tick answered them all however long they took).
    void webSocketFloodLeavesTheGuiThreadItsTurns()
    {
        Client client(m_wsPort);
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        const int before = m_server->echo->runs;
        QList<int> runsAtReply;
        QObject::connect(&client.socket, &QWebSocket::textMessageReceived,
                         [&] { runsAtReply << m_server->echo->runs - before; });
        for (int i = 0; i < 6; ++i)
            client.socket.sendTextMessage(QStringLiteral("echoargs?busy=15&n=%1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(client.replies.size(), 6, 30000);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(parse(client.replies[i]).value("args").toObject().value("n").toString(), QString::number(i));
        QVERIFY2(runsAtReply.first() < 6, "the first reply came only after every message was answered");
    }

    // One client sending thousands of messages at once does not hold another's reply behind them:
    // the sockets are answered in turn, and each socket's replies keep its order.
    void webSocketBurstDoesNotHoldOtherSockets()
    {
        Client burst(m_wsPort);
        Client other(m_wsPort);
        QCOMPARE(burst.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(other.socket.state(), QAbstractSocket::ConnectedState);
        const int count = 20000;
        for (int i = 0; i < count; ++i)
            burst.socket.sendTextMessage(QStringLiteral("echoargs?n=%1").arg(i));
        burst.socket.flush();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->queuedMessageCount() > count / 4, 30000);
        int waitingAtReply = -1;
        QObject::connect(&other.socket, &QWebSocket::textMessageReceived,
                         [&] { waitingAtReply = m_server->queuedMessageCount(); });
        other.socket.sendTextMessage(QStringLiteral("echoargs?n=other"));
        QTRY_COMPARE_WITH_TIMEOUT(other.replies.size(), 1, 30000);
        QCOMPARE(parse(other.replies[0]).value("args").toObject().value("n").toString(), QStringLiteral("other"));
        QVERIFY2(waitingAtReply > 0, "the other client was answered only after the whole burst");
        // Over a minute in a sanitizer build.
        QTRY_COMPARE_WITH_TIMEOUT(burst.replies.size(), count, 300000);
        for (int i = 0; i < count; ++i)
            QCOMPARE(parse(burst.replies[i]).value("args").toObject().value("n").toString(), QString::number(i));
    }

    // A client that stops reading is answered only until it holds the bound of unsent bytes (plus
    // the reply that crossed it); its other messages wait while other clients are answered, and
    // once it reads again it gets every reply, in order.
    void webSocketReaderThatStopsIsHeldBack()
    {
        const auto restore = stallLimitFor(m_server, 600000);
        const QString request = LargeReplyRequest();
        const qint64 replyBytes = m_server->processManualMessage(request.arg(0)).toUtf8().size();
        QVERIFY(replyBytes > 2000000);
        RawClient stalled;
        QVERIFY(stalled.open(m_wsPort, "http://stalled.test"));
        stalled.stopReading();
        const int count = 30;
        for (int i = 0; i < count; ++i)
            stalled.send(request.arg(i).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(m_server->unsentBytes() > WebSocketListener::SendBacklogBytes, 60000);
        // Time for a server without the bound to answer more of them.
        QTest::qWait(1000);
        QVERIFY2(m_server->unsentBytes() <= WebSocketListener::SendBacklogBytes + replyBytes,
                 qPrintable(QString::number(m_server->unsentBytes())));
        QVERIFY(m_server->queuedMessageCount() > 0);

        Client other(m_wsPort);
        int waitingAtReply = -1;
        QObject::connect(&other.socket, &QWebSocket::textMessageReceived,
                         [&] { waitingAtReply = m_server->queuedMessageCount(); });
        other.socket.sendTextMessage(QStringLiteral("echoargs?n=other"));
        QTRY_COMPARE_WITH_TIMEOUT(other.replies.size(), 1, 30000);
        QVERIFY2(waitingAtReply > 0, "the other client waited until the stalled one had read");

        stalled.startReading();
        QTRY_COMPARE_WITH_TIMEOUT(stalled.messages.size(), count, 120000);
        for (int i = 0; i < count; ++i) {
            const QJsonObject reply = parse(stalled.messages[i]);
            QCOMPARE(reply.value("args").toObject().value("n").toString(), QString::number(i));
            QCOMPARE(reply.value("data").toArray().at(1).toArray().size(), 200000);
        }
        QCOMPARE(m_server->queuedMessageCount(), 0);
        QCOMPARE(m_server->clientCount(QStringLiteral("http://stalled.test")), 1);
    }

    // A client over the bound that reads nothing for the time limit is closed, and what the server
    // held for it (replies and messages) goes with it.
    void webSocketReaderStalledTooLongIsClosed()
    {
        QCOMPARE(m_server->sendStallLimitMs(), 10000); // as the HTTP side
        const auto restore = stallLimitFor(m_server, 1000);
        const QString origin = QStringLiteral("http://stalled-closed.test");
        RawClient stalled;
        QVERIFY(stalled.open(m_wsPort, origin.toUtf8()));
        stalled.stopReading();
        const int count = 30;
        for (int i = 0; i < count; ++i)
            stalled.send(LargeReplyRequest().arg(i).toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(origin), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->unsentBytes() > WebSocketListener::SendBacklogBytes, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(origin), 0, 60000);
        QCOMPARE(m_server->queuedMessageCount(), 0);
        QCOMPARE(m_server->unsentBytes(), qint64(0));
        // The client finds its connection gone once it reads, with only some of its replies.
        stalled.startReading();
        QTRY_COMPARE_WITH_TIMEOUT(stalled.socket.state(), QAbstractSocket::UnconnectedState, 60000);
        QVERIFY(stalled.messages.size() < count);
    }

    // A binary message is answered (echoed) in its turn as a text message is: after the replies to
    // the messages sent before it, and not while its client holds the bound of unsent bytes.
    void webSocketBinaryEchoesWaitTheirTurn()
    {
        Client client(m_wsPort);
        QList<bool> order; // whether each reply was binary
        QObject::connect(&client.socket, &QWebSocket::textMessageReceived, [&] { order << false; });
        QObject::connect(&client.socket, &QWebSocket::binaryMessageReceived, [&] { order << true; });
        client.socket.sendTextMessage(QStringLiteral("echoargs?n=1"));
        client.socket.sendBinaryMessage(QByteArray("\x00\x01", 2));
        client.socket.sendTextMessage(QStringLiteral("echoargs?n=2"));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 30000);
        QCOMPARE(order, (QList<bool>{false, true, false}));

        const auto restore = stallLimitFor(m_server, 600000);
        const QString request = LargeReplyRequest();
        const qint64 replyBytes = m_server->processManualMessage(request.arg(0)).toUtf8().size();
        RawClient stalled;
        QVERIFY(stalled.open(m_wsPort, "http://binary-stalled.test"));
        stalled.stopReading();
        const int count = 10;
        for (int i = 0; i < count; ++i)
            stalled.send(request.arg(i).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(m_server->unsentBytes() > WebSocketListener::SendBacklogBytes, 60000);
        const QByteArray blob(1 << 20, '\x5a');
        const int blobs = 40;
        for (int i = 0; i < blobs; ++i)
            stalled.send(blob, true);
        // Time for a server that echoes them at once to take them all in.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->queuedMessageCount() >= blobs
                                     || m_server->unsentBytes() > WebSocketListener::SendBacklogBytes + 8 * blob.size(),
                                 30000);
        QTest::qWait(500);
        QVERIFY2(m_server->unsentBytes() <= WebSocketListener::SendBacklogBytes + std::max<qint64>(replyBytes, blob.size()),
                 qPrintable(QString::number(m_server->unsentBytes())));

        stalled.startReading();
        QTRY_COMPARE_WITH_TIMEOUT(stalled.binaryOrder.size(), count + blobs, 120000);
        for (int i = 0; i < count; ++i)
            QCOMPARE(parse(stalled.messages[i]).value("args").toObject().value("n").toString(), QString::number(i));
        QCOMPARE(stalled.binaryOrder.mid(0, count), QVector<bool>(count, false).toList());
        QCOMPARE(stalled.binaryOrder.mid(count), QVector<bool>(blobs, true).toList());
        for (const QByteArray &echo : qAsConst(stalled.binaries))
            QCOMPARE(echo, blob);
    }

    // A client that reads none of its replies and keeps sending is cut off once its waiting
    // messages would hold more than the bound, long before the time limit: the server does not
    // keep what it sends without end.
    void webSocketSenderThatNeverReadsIsCutOff()
    {
        const auto restore = stallLimitFor(m_server, 600000);
        const QString origin = QStringLiteral("http://flooding.test");
        RawClient flooding;
        QVERIFY(flooding.open(m_wsPort, origin.toUtf8()));
        flooding.stopReading();
        const QByteArray message(1 << 20, 'x'); // echoed: the replies are as large
        // Beyond the bound by more than the echoes that the unsent-reply bound and the system's
        // socket buffers (a few MB each way) take in before the messages have to wait.
        const int count = int(WebSocketListener::WaitingMessageBytes / message.size()) + 32;
        for (int i = 0; i < count; ++i)
            flooding.send(message, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(origin), 0, 120000);
        QCOMPARE(m_server->queuedMessageCount(), 0);
        QCOMPARE(m_server->unsentBytes(), qint64(0));
    }

    // A reply built on a worker goes to the connection in frames, the next once the system took
    // the last: the client gets it whole, as one message; another client is answered while it is
    // written, and a broadcast made meanwhile comes after it, not into it.
    void webSocketWorkerReplyGoesInFrames()
    {
        const auto restore = stallLimitFor(m_server, 600000);
        m_server->remote->answer = true;
        RawClient reader;
        QVERIFY(reader.open(m_wsPort, "http://frames.test"));
        reader.stopReading();
        const int samples = 3000000; // about 24 MB of text
        reader.send("remotewait?n=big&samples=" + QByteArray::number(samples));
        // Written up to what the system takes in while the client reads nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->unsentBytes() > WebSocketListener::SendBacklogBytes, 60000);
        Client other(m_wsPort);
        other.socket.sendTextMessage(QStringLiteral("echoargs?n=other"));
        QTRY_COMPARE_WITH_TIMEOUT(other.replies.size(), 1, 30000);
        QVERIFY(m_server->unsentBytes() > WebSocketListener::SendBacklogBytes); // the large reply still waits
        m_server->broadcastCommand(QStringLiteral("echoargs"));
        QTRY_COMPARE_WITH_TIMEOUT(other.replies.size(), 2, 30000);

        reader.startReading();
        QTRY_COMPARE_WITH_TIMEOUT(reader.messages.size(), 2, 120000);
        const QJsonObject big = parse(reader.messages[0]);
        QCOMPARE(big.value("n").toString(), QStringLiteral("big"));
        QCOMPARE(big.value("data").toArray().at(1).toArray().size(), samples);
        QCOMPARE(big.value("data").toArray().at(1).toArray().at(samples - 1).toDouble(), 1.5);
        QCOMPARE(parse(reader.messages[1]).value("command").toString(), QStringLiteral("echoargs"));
        QVERIFY(reader.frameSizes.size() > 2);
        QVERIFY(*std::max_element(reader.frameSizes.cbegin(), reader.frameSizes.cend()) <= WebSocketListener::ReplyFrameBytes);
        QCOMPARE(m_server->unsentBytes(), qint64(0));
    }

    void webSocketKeepsOrderAcrossLocalEventLoops()
    {
        // A command that spins an event loop lets the queue tick fire inside it; replies must still
        // follow arrival order.
        Client client(m_wsPort);
        client.socket.sendTextMessage(QStringLiteral("slowcommand?n=1"));
        client.socket.sendTextMessage(QStringLiteral("slowcommand?n=2"));
        QTest::qWait(60);
        client.socket.sendTextMessage(QStringLiteral("echoargs?n=3"));
        client.socket.sendTextMessage(QStringLiteral("slowcommand?n=4"));
        QTRY_COMPARE_WITH_TIMEOUT(client.replies.size(), 4, 30000);
        QStringList order;
        for (const QString &reply : client.replies) {
            const QJsonObject object = parse(reply);
            order << (object.contains("n") ? object.value("n").toString() : object.value("args").toObject().value("n").toString());
        }
        QCOMPARE(order, QStringList({"1", "2", "3", "4"}));
    }

    void networkWaitsRunOffTheGuiThread()
    {
        // One client waits on a remote server; the other's replies keep coming, and the waiting
        // client's own replies keep its order.
        Client waiting(m_wsPort);
        Client other(m_wsPort);
        m_server->remote->answer = false;
        waiting.socket.sendTextMessage(QStringLiteral("remotewait?n=1"));
        waiting.socket.sendTextMessage(QStringLiteral("echoargs?n=2"));
        other.socket.sendTextMessage(QStringLiteral("echoargs?n=9"));
        QTRY_COMPARE_WITH_TIMEOUT(other.replies.size(), 1, 30000);
        QVERIFY(waiting.replies.isEmpty());
        m_server->remote->answer = true;
        QTRY_COMPARE_WITH_TIMEOUT(waiting.replies.size(), 2, 30000);
        QCOMPARE(parse(waiting.replies[0]).value("n").toString(), QStringLiteral("1"));
        QCOMPARE(parse(waiting.replies[1]).value("args").toObject().value("n").toString(), QStringLiteral("2"));
        QVERIFY(m_server->remote->ranOffGuiThread);
    }

    void binaryMessagesAreEchoed()
    {
        Client client(m_wsPort);
        const QByteArray bytes("\x00\x01\xfe{\"command\":\"version\"}", 24);
        client.socket.sendBinaryMessage(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(client.binaries.size(), 1, 30000);
        QCOMPARE(client.binaries.first(), bytes);
        QTest::qWait(100);
        QVERIFY(client.replies.isEmpty());
    }

    void closedSocketGetsNoRun()
    {
        // A message waiting behind another when its client leaves is never run.
        const int runsBefore = m_server->echo->runs;
        m_server->remote->answer = false;
        {
            Client client(m_wsPort);
            client.socket.sendTextMessage(QStringLiteral("remotewait?n=1"));
            client.socket.sendTextMessage(QStringLiteral("echoargs"));
            client.socket.flush();
            QTest::qWait(300);
            client.socket.abort();
        }
        QTest::qWait(300);
        m_server->remote->answer = true;
        QTest::qWait(300);
        QCOMPARE(m_server->echo->runs.load(), runsBefore);
    }

    // The clients that came from one web page are told by the origin their handshake named, and
    // one browser's from another's by its name: the main window's end waits until its own page's
    // have left, whatever a browser beside it keeps open.
    void countsClientsByOrigin()
    {
        const QString page = QStringLiteral("http://127.0.0.1:4336");
        const QString development = QStringLiteral("http://127.0.0.1:8080");
        const QByteArray ownView("Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/5.15.13 Chrome/87.0.4280.144");
        QCOMPARE(m_server->clientCount(page), 0);
        auto first = std::make_unique<Client>(m_wsPort, page, ownView);
        Client second(m_wsPort, page);
        Client other(m_wsPort, development, ownView);
        Client plain(m_wsPort);
        Client browser(m_wsPort, page, "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0");
        for (const Client *client : {first.get(), &second, &other, &plain, &browser})
            QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(page), 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(development), 1, 30000);
        QCOMPARE(m_server->clientCount(page, ownView), 1);
        QCOMPARE(m_server->clientCount(development, ownView), 1);
        QCOMPARE(m_server->clientCount(QStringLiteral("http://127.0.0.1")), 0);
        QCOMPARE(m_server->clientCount(QStringLiteral("http://127.0.0.1:43360")), 0);

        first.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(page), 2, 30000);
        QCOMPARE(m_server->clientCount(page, ownView), 0);
        QCOMPARE(m_server->clientCount(development), 1);
        second.socket.abort(); // no closing handshake: the connection just drops
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(page), 1, 30000);
        QCOMPARE(m_server->clientCount(development), 1);
    }

    void helpListsVisibleCommandsSorted()
    {
        const QJsonObject reply = parse(m_server->processManualMessage(QStringLiteral("help")));
        QVERIFY(reply.value("result").toBool());
        const QJsonArray commands = reply.value("commands").toArray();
        QStringList names;
        for (const QJsonValue &value : commands)
            names << value.toObject().value("command").toString();
        QCOMPARE(names, QStringList({"echoargs", "failing", "help", "remotewait", "slowcommand"}));
        const QJsonObject help = commands.at(2).toObject();
        QCOMPARE(help.value("description").toString(),
                 QStringLiteral("Returns all available commands with their descriptions and arguments"));
        QVERIFY(!help.contains("args") && !help.contains("returns"));
        const QJsonObject echo = commands.at(0).toObject();
        QCOMPARE(echo.value("description").toString(), QStringLiteral("Echoes \"its\" arguments $or $port"));
        QCOMPARE(echo.value("args").toArray().at(0).toObject().value("name").toString(), QStringLiteral("a"));
        QCOMPARE(echo.value("args").toArray().at(0).toObject().value("value").toString(), QStringLiteral("first \"one\""));
        QCOMPARE(commands.at(1).toObject().value("returns").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("x"));
        // The secret command is left out but can be called.
        QVERIFY(parse(m_server->processManualMessage(QStringLiteral("hiddenthing"))).value("result").toBool());
    }

    void referencePageSections()
    {
        // The page is built once per process; this server's page is the one built first.
        QString page = APIReferenceBuilder(QString(), m_server).build();
        const QString port = QString::number(m_server->portHTTP());
        const QString expectedBody =
            QStringLiteral("<h2>1. Parent</h2>\nparent text<br/><br/>\n<h3>Child</h3>\nchild text<br/><br/>\n"
                           "<cmd desc=\"Echoes 'its' arguments or %1\" arg=\"a - first 'one'|b - second\">EchoArgs</cmd>\n"
                           "<h2>2. Other</h2>\n<cmd>SlowCommand</cmd>\n<cmd>RemoteWait</cmd>\n"
                           "<cmd desc=\"Returns all available commands with their descriptions and arguments\">Help</cmd>\n"
                           "<cmd returns=\"x - first|z - last\">Failing</cmd>\n")
                .arg(port);
        QCOMPARE(page, QStringLiteral("<html><head></head><body>") + expectedBody + QStringLiteral("</body></html>"));
        QVERIFY(!page.contains(QStringLiteral("HiddenThing")));
    }

    void frameworkHelpers()
    {
        const QMap<QString, QString> args{{"index", "lower"}, {"Index", "upper"}, {"SN", "1"}};
        const QString indexName = QStringLiteral("INDEX");
        QCOMPARE(HTWSCommand::argumentCaseInsensitive(args, indexName, "none"), QStringLiteral("upper"));
        QCOMPARE(HTWSCommand::argumentCaseInsensitive(args, QStringLiteral("x"), "none"), QStringLiteral("none"));

        QJsonObject result;
        QString found;
        QVERIFY(!HTWSCommand::getAnyArgumentOrErrorIfNeeded({"sn", "id"}, found, result, args).isValid());
        QCOMPARE(result.value("error").toString(), QStringLiteral("Please specify any of 'sn' or 'id' as an argument"));
        result = {};
        const QVariant value = HTWSCommand::getAnyArgumentOrErrorIfNeeded({"sn", "id"}, found, result, {{"id", "3"}, {"sn", "7"}});
        QCOMPARE(found, QStringLiteral("sn"));
        QCOMPARE(value.toString(), QStringLiteral("7"));
        QVERIFY(result.isEmpty());

        QCOMPARE(EchoArgs(nullptr, nullptr).name(), QStringLiteral("echoargs"));
    }

    void guardsWithoutEngine()
    {
        DataServerCommand::staticMetaObject.className();
        EchoArgs unused(nullptr, nullptr);
        Q_UNUSED(unused)
        struct Probe : DataServerCommand {
            using DataServerCommand::DataServerCommand;
            bool processCommand(Referrer, QJsonObject &, QMap<QString, QString>) override { return true; }
        } probe(nullptr, nullptr);
        QJsonObject result;
        QVERIFY(probe.requireDevice(result));
        QCOMPARE(result.value("error").toString(), QStringLiteral("Device is not connected"));
        QVERIFY(probe.requireGrabMode(result));
        QCOMPARE(result.value("error").toString(),
                 QStringLiteral("For general optimisation this data is available in data grab mode only. Use command "
                                "'enableDataGrabMode' to start grabbing data history"));
    }

    void matrixToJson_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<double>("expected");
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("truncates") << 1.239f << 1.23;
        QTest::newRow("toward zero") << -1.239f << -1.23;
        QTest::newRow("single precision 0.53") << 0.53f << 0.52;
        QTest::newRow("single precision 1.05") << 1.05f << 1.04;
        QTest::newRow("zero") << 0.0f << 0.0;
        QTest::newRow("NaN gives 0") << std::numeric_limits<float>::quiet_NaN() << 0.0;
        QTest::newRow("infinity gives the upper limit") << inf << 21474836.47;
        QTest::newRow("minus infinity gives the lower limit") << -inf << -21474836.48;
        QTest::newRow("too large") << 3.0e7f << 21474836.47;
        QTest::newRow("too small") << -3.0e7f << -21474836.48;
        QTest::newRow("large but whole") << 1.5e7f << 15000000.0;
    }
    void matrixToJson()
    {
        QFETCH(float, sample);
        QFETCH(double, expected);
        const QJsonArray array = DataServerCommand::matrixToJson({{sample}});
        QCOMPARE(array.at(0).toArray().at(0).toDouble(), expected);
    }
    void matrixToJsonShapes()
    {
        QCOMPARE(DataServerCommand::matrixToJson({}), QJsonArray());
        QCOMPARE(DataServerCommand::matrixToJson({QVector<float>()}), QJsonArray({QJsonArray()}));
        const QJsonArray two = DataServerCommand::matrixToJson({{1.0f, 2.0f}, {3.0f}});
        QCOMPARE(two, QJsonArray({QJsonArray({1.0, 2.0}), QJsonArray({3.0})}));
    }

    // The text a server sends, with matrices written straight into it, is byte for byte what
    // QJsonDocument writes for the same matrices as arrays.
    void replyTextMatchesQJsonDocument_data()
    {
        QTest::addColumn<QVector<QVector<float>>>("block");
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("empty") << QVector<QVector<float>>();
        QTest::newRow("empty channels") << QVector<QVector<float>>{{}, {}, {1.0f}};
        QTest::newRow("limits and specials")
            << QVector<QVector<float>>{{inf, -inf, nan, 3.0e7f, -3.0e7f, 1.5e7f, 21474836.0f, -0.0f, 0.0f},
                                       {0.01f, -0.01f, 0.009f, -0.009f, 0.1f, -0.1f, 0.29f, 0.53f, 1.05f, 100.0f,
                                        -100.5f, 12345.67f, 99999.99f, 1e-30f, -1e-30f}};
        QRandomGenerator random(7);
        for (double scale : {1.0, 100.0, 1e5, 3e7}) {
            QVector<QVector<float>> block(4, QVector<float>(500));
            for (QVector<float> &channel : block)
                for (float &value : channel)
                    value = float((random.generateDouble() * 2 - 1) * scale);
            QTest::addRow("random within %g", scale) << block;
        }
    }
    void replyTextMatchesQJsonDocument()
    {
        QFETCH(QVector<QVector<float>>, block);
        const QJsonObject plain{{QStringLiteral("command"), QStringLiteral("filtereddata")},
                                {QStringLiteral("data"), DataServerCommand::matrixToJson(block)},
                                {QStringLiteral("history"),
                                 QJsonArray{QJsonObject{{QStringLiteral("d"), DataServerCommand::matrixToJson(block)},
                                                        {QStringLiteral("t"), 1.5}}}}};
        ReplyText text;
        const QJsonObject fast{{QStringLiteral("command"), QStringLiteral("filtereddata")},
                               {QStringLiteral("data"), DataServerCommand::matrixValue(block)},
                               {QStringLiteral("history"),
                                QJsonArray{QJsonObject{{QStringLiteral("d"), DataServerCommand::matrixValue(block)},
                                                       {QStringLiteral("t"), 1.5}}}}};
        QVERIFY(fast.value(QStringLiteral("data")).isString()); // written as text, not as values
        QCOMPARE(text.toJson(fast), QJsonDocument(plain).toJson(QJsonDocument::Compact));
    }

    // Without an open ReplyText (a reply written indented, a command used directly) the matrix is
    // an array; a string that only looks like a placeholder stays as it is.
    void replyTextPlaceholdersAreItsOwn()
    {
        QVERIFY(DataServerCommand::matrixValue({{1.0f}}).isArray());
        ReplyText text;
        const QString lookalike = QString(QChar(1)) + QStringLiteral("0:0");
        const QJsonObject reply{{QStringLiteral("echo"), lookalike},
                                {QStringLiteral("data"), DataServerCommand::matrixValue({{2.5f}})}};
        const QJsonObject parsed = QJsonDocument::fromJson(text.toJson(reply)).object();
        QCOMPARE(parsed.value(QStringLiteral("echo")).toString(), lookalike);
        QCOMPARE(parsed.value(QStringLiteral("data")).toArray(), QJsonArray({QJsonArray({2.5})}));
        // A placeholder that stands twice is spliced once; the second stays a string, and the text
        // around it stays whole.
        ReplyText twice;
        const QJsonValue matrix = DataServerCommand::matrixValue({{-1.25f}});
        const QJsonObject repeated{{QStringLiteral("a"), matrix}, {QStringLiteral("b"), matrix},
                                   {QStringLiteral("c"), 3}};
        const QJsonObject parsedTwice = QJsonDocument::fromJson(twice.toJson(repeated)).object();
        QCOMPARE(parsedTwice.value(QStringLiteral("a")).toArray(), QJsonArray({QJsonArray({-1.25})}));
        QCOMPARE(parsedTwice.value(QStringLiteral("b")), matrix);
        QCOMPARE(parsedTwice.value(QStringLiteral("c")).toInt(), 3);
        {
            ReplyText inner;
            QVERIFY(ReplyText::current() == &inner);
        }
        QVERIFY(ReplyText::current() == &twice);
    }

private:
    QTemporaryDir m_folder;
    quint16 m_wsPort = 0;
    TestServer *m_server = nullptr;
};

QTEST_MAIN(ApiServerCommandsTest)
#include "tst_api_server_commands.moc"

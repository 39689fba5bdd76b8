/*
 * Runs a real NHttpServer inside the test process and talks to it over loopback sockets with curl
 * and a Python probe, while the parsers for URLs, request heads, chunked bodies and host names are
 * called directly. One server, started in initTestCase on a port the system picks, is shared by
 * most cases; its onAction signal runs Commands on the server's thread, which records each call
 * under a lock for the test thread to compare with the reply. Cases about exposure, bind failure
 * and shutdown build servers of their own. Many cases end with expectServing, so damage to the
 * shared server shows where it was done.
 */
#include "HttpTestClients.h"

#include "api/server/ActionHandler.h"
#include "api/server/ConnectionPool.h"
#include "api/server/ConnectionWatch.h"
#include "api/server/NHttpServer.h"
#include "api/server/RequestFraming.h"
#include "common/TestSupport.h"
#include "core/engine/OwnerThreadCalls.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace HttpTestClients;
using Args = QMap<QString, QString>;

namespace {

// Written to a file beside the web folder. pathEscapes searches replies for it, so no file meant
// to be served may contain this text.
const QString Canary = QStringLiteral("CANARY-outside-the-web-folder");

// Shared by Commands and the rows of road_data, so the error a reply carries can be compared word
// for word.
QString unsupported(const QString &name)
{
    return QStringLiteral("Unsupported command '%1'. Please use 'help' command to see the list of "
                          "supported commands")
        .arg(name);
}

// Stands in for the command server: records every call and answers a few commands.
class Commands : public QObject
{
    Q_OBJECT
public:
    // The body is kept only below 4096 bytes, while bodySize holds the true size. Tests with large
    // bodies must therefore compare bodySize: after a post of 50000000 bytes, body is empty.
    struct Call {
        QString action;
        Args args;
        QByteArray body;
        int bodySize = 0;
    };

    // Returns a copy made under the lock, so the test thread can walk it while a server thread
    // appends.
    QList<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

    // Not owned. It must be set before a "block" request arrives, because that branch of onAction
    // uses it without a check; shutdownWithBlockedCall does so before it starts its server.
    OwnerThreadCalls *guiCalls = nullptr;
    // Atomic because a server thread sets these flags while the test thread reads them, outside
    // the mutex that guards the calls.
    std::atomic<bool> blockEntered{false};
    std::atomic<bool> guiWorkRan{false};

public slots:
    // Runs on the thread that emits the signal and answers through result and handled. An unknown
    // name leaves handled false with an error in result, after which the server can still answer
    // with a file, as the index.html rows of road_data show.
    void onAction(QString action, Args args, QByteArray &body, QJsonObject &result, bool &handled)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the next step strips the slashes in place, so a call keeps the
            // action as it came: "/Version" here, "version" in the reply. It also means that
            // unsupported commands are recorded, which argumentsReachTheCommand relies on.
            m_calls.append({action, args, body.size() < 4096 ? body : QByteArray(), body.size()});
        }
        const QString name = action.remove(QLatin1Char('/')).toLower();
        result[QStringLiteral("command")] = name;
        handled = true;
        if (name == QLatin1String("version")) {
            result[QStringLiteral("version")] = QStringLiteral("1.0");
        } else if (name == QLatin1String("echo") || name == QLatin1String("body")) {
            result[QStringLiteral("body")] = QString::fromUtf8(body.left(100));
            result[QStringLiteral("bodyLength")] = body.size();
        } else if (name == QLatin1String("download")) {
            // The reply carries the decoded bytes, not this JSON; see attachment for the headers
            // that go with them.
            result[QStringLiteral("asfile")] = FileUtilities::base64_encode(QByteArray("file bytes\n\x01\x02"));
            result[QStringLiteral("filename")] = QStringLiteral("data.bin");
        } else if (name == QLatin1String("block")) {
            // Set before the call that blocks, so the test can tell that the request has arrived
            // while run() still waits for the owner thread.
            blockEntered = true;
            handled = guiCalls->run([this] { guiWorkRan = true; });
        } else if (name != QLatin1String("hold")) {
            // "hold" skips this branch and stays handled, with nothing but its name in the result.
            result[QStringLiteral("error")] = unsupported(name);
            handled = false;
        }
    }

private:
    // std::mutex: the thread sanitizer sees its hand-overs.
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
};

// A raw handler writes the response itself instead of filling a JSON object. The road rows for it
// expect exactly these bytes and no recorded command, which shows that such a handler answers
// ahead of the command step.
class ReferencePage : public RawActionHandler
{
public:
    ReferencePage() : RawActionHandler(QStringLiteral("api")) {}
    bool action(Args, QByteArray &, HttpResponse &response) override
    {
        response.setHeader("Content-Type", "text/html; charset=UTF-8");
        response.write("<html>reference</html>");
        return true;
    }
};

// Answers in JSON ahead of the command step. It returns the number of arguments, so
// "/status?a=1&b=2" must give 2.
class StatusHandler : public ActionHandler
{
public:
    StatusHandler() : ActionHandler(QStringLiteral("status")) {}
    bool action(Args args, QByteArray &, QJsonObject &result) override
    {
        result[QStringLiteral("status")] = QStringLiteral("ok");
        result[QStringLiteral("args")] = args.size();
        return true;
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed, and so flushed, when it leaves scope. A short write counts as a failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True when the port can be bound again on 127.0.0.1.
bool portIsFree(quint16 port)
{
    // The listener closes on return and leaves the port free again. On Unix QTcpServer may bind a
    // port that has old connections in TIME_WAIT, so those do not make this fail.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// The local address (hex, as in /proc/net/tcp) of the listening socket on the port.
QString listeningAddress(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    // The table writes ports as four upper-case hex digits: 4336 becomes ":10F0". The colon and
    // the padding keep a short port from matching the tail of a longer one.
    const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address and field 3 the state, where 0A means listening. Accepted
        // connections share the server's local port, so without the state check one of them could
        // be taken for the listener.
        if (fields.size() > 3 && fields[1].endsWith(suffix.toLatin1()) && fields[3] == "0A")
            return QString::fromLatin1(fields[1].left(8));
    }
    return QString();
}

// The three cross-origin headers, each once, in a probe's report.
bool hasCorsHeaders(const QJsonObject &report)
{
    // A multimap keeps repeated headers. A header sent twice gives a list of two values and a
    // missing one an empty list, and neither equals the list of one value expected below.
    QMultiMap<QString, QString> headers;
    for (const QJsonValue &header : report.value("headers").toArray())
        headers.insert(header.toArray().at(0).toString(), header.toArray().at(1).toString());
    return headers.values("Access-Control-Allow-Origin") == QStringList{"*"}
        && headers.values("Access-Control-Allow-Headers") == QStringList{"*"}
        && headers.values("Access-Control-Allow-Methods") == QStringList{"POST, GET, OPTIONS, DELETE"};
}

int threadCount()
{
    // Linux keeps one directory here for each thread of the process. The count takes in the test's
    // own thread as well as the server's, so it means something only beside an earlier count.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init before each data
// row. The slots ending in _data supply the rows for the slot of the same name.
class HttpServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void parseUrl_data();
    void parseUrl();
    void requestHead_data();
    void requestHead();
    void chunkedBody_data();
    void chunkedBody();
    void chunkedBodyLimit();
    void loopbackHosts_data();
    void loopbackHosts();

    void road_data();
    void road();
    void prettyOnlyForLowerCaseKey();
    void argumentsReachTheCommand_data();
    void argumentsReachTheCommand();
    void attachment();
    void optionsRunsNothing();
    void pathEscapes_data();
    void pathEscapes();
    void hostCheck_data();
    void hostCheck();
    void allInterfaces();

    void heldConnections();
    void burstOfConnections();
    void bodyLimit();
    void largeFormPost();
    void idleConnectionCloses();
    void headerNamesInATurkishLocale_data();
    void headerNamesInATurkishLocale();
    void rangeIsIgnored();
    void unparsableRange();
    void multipartGivesEmptyBody();
    void compiledLineLimits();
    void unreadableRequestEndsTheConnection_data();
    void unreadableRequestEndsTheConnection();

    void bindFailure();
    void shutdownWithIdleClient();
    void shutdownWithBlockedCall();

private:
    void expectServing();

    QTemporaryDir m_dir;
    QString m_web;
    // The bytes of Movie.mp4, kept to compare with what the server sends.
    QByteArray m_movie;
    // The server holds plain pointers to the two handlers and is connected to m_commands. Members
    // are destroyed in reverse order, so m_server must stay declared after them to go first.
    std::unique_ptr<Commands> m_commands;
    std::unique_ptr<ReferencePage> m_page;
    std::unique_ptr<StatusHandler> m_status;
    std::unique_ptr<NHttpServer> m_server;
    // Kept after the server is gone, because cleanupTestCase checks that the port has been
    // released.
    quint16 m_port = 0;
};

void HttpServerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_web = m_dir.filePath(QStringLiteral("web"));
    // A sibling of the web folder, so a server that simply joined "/../outside/canary.txt" to its
    // folder would reach the file.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_web + "/sub"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + "/canary.txt", Canary.toUtf8()));
    QVERIFY(writeFile(m_web + "/index.html", "<html>index</html>"));
    QVERIFY(writeFile(m_web + "/sub/page.html", "<html>page</html>"));
    QVERIFY(writeFile(m_web + "/script.js", "var x = 1;"));
    // 7 is odd, so i * 7 runs through all 256 byte values before it repeats. The file thus holds
    // NUL, CR and LF, and a reply that treated it as text would differ.
    for (int i = 0; i < 5000; ++i)
        m_movie.append(char(i * 7));
    QVERIFY(writeFile(m_web + "/Movie.mp4", m_movie));
    // These two links lead out of the web folder and must be refused in pathEscapes. The third
    // stays inside and must be served, so refusing every link would fail a road row.
    QVERIFY(QFile::link(outside + "/canary.txt", m_web + "/link.txt"));
    QVERIFY(QFile::link(outside, m_web + "/linkdir"));
    QVERIFY(QFile::link(m_web + "/index.html", m_web + "/inner.html"));

    m_commands = std::make_unique<Commands>();
    m_page = std::make_unique<ReferencePage>();
    m_status = std::make_unique<StatusHandler>();
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // real number has to be read back from port().
    m_server = std::make_unique<NHttpServer>(0, m_web, nullptr);
    QVERIFY(m_server->isListening());
    m_port = quint16(m_server->port());
    QVERIFY(m_port != 0);
    QCOMPARE(m_server->currentFolder(), m_web + "/");
    m_server->addAction(m_page.get());
    m_server->addAction(m_status.get());
    // The direct connection runs the slot on the emitting thread and returns once result and
    // handled are filled in. A queued one would wait for this thread's events, while this thread
    // is blocked waiting for curl.
    connect(m_server.get(), &NHttpServer::onAction, m_commands.get(), &Commands::onAction,
            Qt::DirectConnection);
}

void HttpServerTest::cleanupTestCase()
{
    // The server must go first, since it is what holds the port.
    m_server.reset();
    QVERIFY(portIsFree(m_port));
}

void HttpServerTest::init()
{
    // Without this, calls from an earlier row, or the "/version" of expectServing, would be
    // counted in the next test.
    m_commands->clear();
}

// A failed check returns from this function only, so callers put it last. It also adds a
// "/version" call to the record, another reason to check the recorded calls before it.
void HttpServerTest::expectServing()
{
    const Reply reply = curl(m_port, QStringLiteral("/version"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("version").toString(), QStringLiteral("1.0"));
}

void HttpServerTest::parseUrl_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Args>("expected");
    QTest::newRow("no query") << "/x" << Args{};
    QTest::newRow("empty query") << "/x?" << Args{};
    // "+" stays a plus sign and "%41" becomes "A". "c" without "=" gets an empty value, "=5" is
    // dropped for its empty name, and the plain spaces around "d" are trimmed.
    QTest::newRow("mixed pieces") << "/x?a=1+2&b=%41&c&=5& d =e"
                                  << Args{{"a", "1+2"}, {"b", "A"}, {"c", ""}, {"d", "e"}};
    QTest::newRow("value keeps =") << "/x?a=b=c" << Args{{"a", "b=c"}};
    QTest::newRow("last wins") << "/x?a=1&a=2" << Args{{"a", "2"}};
    QTest::newRow("empty pieces") << "/x?&&a=1&&" << Args{{"a", "1"}};
    QTest::newRow("value not trimmed") << "/x?a= 1 " << Args{{"a", " 1 "}};
    // Names keep their letter case, and percent escapes are read as UTF-8.
    QTest::newRow("utf-8 and case") << "/x?Name=%D0%B4%D0%B0&KEY=%2F" << Args{{"Name", QString::fromUtf8("да")}, {"KEY", "/"}};
    QTest::newRow("first ? only") << "/x?a=?b" << Args{{"a", "?b"}};
}

void HttpServerTest::parseUrl()
{
    QFETCH(QString, target);
    QFETCH(Args, expected);
    QCOMPARE(NHttpServer::parseUrl(target), expected);
}

// Each row gives the bytes received so far and the verdict on them. Rows that break a limit
// without finishing the line or the head must be refused at once, since waiting for the end would
// let the data grow without bound.
void HttpServerTest::requestHead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // 0: whole, -1: not yet whole
    QTest::addColumn<bool>("chunked");
    const QByteArray line = "GET / HTTP/1.1\r\n";
    QTest::newRow("plain") << line + "Host: a\r\n\r\n" << 0 << false;
    QTest::newRow("not yet whole") << line + "Host: a\r\n" << -1 << false;
    // A repeated length is accepted when the values agree; the name's letter case and the spaces
    // around the number do not count.
    QTest::newRow("same length twice") << line + "Content-Length: 4\r\ncontent-length:  4 \r\n\r\n" << 0 << false;
    QTest::newRow("two lengths") << line + "Content-Length: 4\r\nContent-Length: 5\r\n\r\n" << 400 << false;
    QTest::newRow("length list") << line + "Content-Length: 4, 4\r\n\r\n" << 400 << false;
    QTest::newRow("signed length") << line + "Content-Length: +4\r\n\r\n" << 400 << false;
    // The limit itself passes and one byte more is 413. The next row, with a number too large for
    // 64 bits, must end the same way and not wrap round to a small length.
    QTest::newRow("largest body") << line + "Content-Length: 50000000\r\n\r\n" << 0 << false;
    QTest::newRow("body too large") << line + "Content-Length: 50000001\r\n\r\n" << 413 << false;
    QTest::newRow("huge length") << line + "Content-Length: 99999999999999999999999\r\n\r\n" << 413 << false;
    QTest::newRow("chunked") << line + "Transfer-Encoding: Chunked\r\n\r\n" << 0 << true;
    // With both headers the end of the body would be ambiguous, so the request is refused even
    // though each header is valid alone.
    QTest::newRow("chunked with a length") << line + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" << 400 << false;
    QTest::newRow("chunked twice") << line + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" << 400 << false;
    QTest::newRow("codings") << line + "Transfer-Encoding: gzip, chunked\r\n\r\n" << 501 << false;
    QTest::newRow("bare LF") << line + "Host: a\n\r\n" << 400 << false;
    QTest::newRow("folded") << line + "X-A: 1\r\n  2\r\n\r\n" << 400 << false;
    QTest::newRow("space before colon") << line + "Content-Length : 5\r\n\r\n" << 400 << false;
    QTest::newRow("no colon") << line + "Host\r\n\r\n" << 400 << false;
    QTest::newRow("empty request line") << QByteArray("\r\nGET / HTTP/1.1\r\n\r\n") << 400 << false;
    // The limit counts the line end: 5 bytes of "GET /", 8176 letters, 9 of " HTTP/1.1" and 2 of
    // CRLF make 8192. The next row has one letter more, 8193, and gets 414.
    QTest::newRow("request line at the limit") << "GET /" + QByteArray(8192 - 16, 'a') + " HTTP/1.1\r\n\r\n" << 0 << false;
    QTest::newRow("request line over it") << "GET /" + QByteArray(8192 - 15, 'a') + " HTTP/1.1\r\n\r\n" << 414 << false;
    QTest::newRow("request line never ending") << "GET /" + QByteArray(9000, 'a') << 414 << false;
    // 3 bytes of "X: ", 8188 letters and CRLF make 8193, one over the line limit.
    QTest::newRow("header line over the limit") << line + "X: " + QByteArray(8192 - 4, 'h') + "\r\n\r\n" << 431 << false;
    QTest::newRow("header line never ending") << line + "X: " + QByteArray(9000, 'h') << 431 << false;
    QTest::newRow("100 headers") << line + QByteArray("X: 1\r\n").repeated(100) + "\r\n" << 0 << false;
    QTest::newRow("101 headers") << line + QByteArray("X: 1\r\n").repeated(101) + "\r\n" << 431 << false;
    // Each line has 8005 bytes and there are only five, so neither the line limit nor the header
    // count is reached; the size of the whole head must trip. No blank line follows, so the
    // refusal comes before the head is whole.
    QTest::newRow("head too large") << line + QByteArray("X: " + QByteArray(8000, 'h') + "\r\n").repeated(5) << 431 << false;
}

void HttpServerTest::requestHead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(bool, chunked);
    const RequestHead head = RequestHead::examine(bytes.constData(), size_t(bytes.size()));
    // Folds the three states into the one number the rows use, so a wrong state and a wrong status
    // both show up as a plain difference.
    const int found = head.state == RequestHead::State::Complete ? 0
                      : head.state == RequestHead::State::Incomplete ? -1
                                                                     : head.status;
    QCOMPARE(found, status);
    if (status == 0) {
        // The rows carry no body, so a complete head must span all the bytes. The server needs
        // this length to know where a body starts.
        QCOMPARE(head.length, size_t(bytes.size()));
        QCOMPARE(head.chunked, chunked);
    }
}

void HttpServerTest::chunkedBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // 0: sound so far
    QTest::addColumn<bool>("complete"); // when sound
    // Sizes are hexadecimal, so "A" announces ten bytes, and the text after ";" is skipped. The
    // body is complete only with the empty line after the zero chunk, which the next row leaves
    // out.
    QTest::newRow("two chunks") << QByteArray("3\r\nabc\r\nA;name=value\r\n0123456789\r\n0\r\n\r\n") << 0 << true;
    QTest::newRow("not yet ended") << QByteArray("3\r\nabc\r\n0\r\n") << 0 << false;
    // After the three announced bytes a CRLF must follow; "d" stands there instead.
    QTest::newRow("data longer than its size") << QByteArray("3\r\nabcdef\r\n0\r\n\r\n") << 400 << false;
    QTest::newRow("no size") << QByteArray(";x\r\n") << 400 << false;
    QTest::newRow("prefixed size") << QByteArray("0x3\r\nabc\r\n") << 400 << false;
    QTest::newRow("negative size") << QByteArray("-3\r\nabc\r\n") << 400 << false;
    QTest::newRow("bare LF") << QByteArray("3\nabc\r\n") << 400 << false;
    // Header lines after the last chunk are refused, not skipped.
    QTest::newRow("trailer") << QByteArray("0\r\nX: 1\r\n\r\n") << 400 << false;
    QTest::newRow("bytes after the end") << QByteArray("0\r\n\r\nG") << 400 << false;
    QTest::newRow("size line never ending") << QByteArray("1;") + QByteArray(5000, 'e') << 400 << false;
    // 2FAF081 is 50000001, one over the largest body, and is refused at the size line with no data
    // sent. The next row has 21 hex digits, more than 64 bits hold, and must not wrap round to a
    // small size.
    QTest::newRow("one chunk too large") << QByteArray("2FAF081\r\n") << 413 << false;
    QTest::newRow("size overflowing") << QByteArray("FFFFFFFFFFFFFFFFFFFF1\r\n") << 413 << false;
}

void HttpServerTest::chunkedBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(bool, complete);
    // Whole and a byte at a time: as it comes must not matter.
    ChunkedBody whole;
    QCOMPARE(whole.take(bytes.constData(), size_t(bytes.size())), status);
    if (status == 0)
        QCOMPARE(whole.isComplete(), complete);
    // The same bytes one at a time, so each split falls somewhere inside a size line, data or a
    // line end. The loop stops at the first refusal, since nothing may be fed to a refused body.
    ChunkedBody bytewise;
    int found = 0;
    for (int i = 0; i < bytes.size() && !found; ++i)
        found = bytewise.take(bytes.constData() + i, 1);
    QCOMPARE(found, status);
}

void HttpServerTest::chunkedBodyLimit()
{
    // The largest body passes in chunks of 1 MiB and a last one; a last one of a byte more is
    // refused at its size, before its data.
    ChunkedBody body;
    // Hex 100000 is 1048576, the same as 1 << 20, so the size line matches the data.
    const QByteArray chunk = "100000\r\n" + QByteArray(1 << 20, 'x') + "\r\n";
    for (int i = 0; i < int(RequestLimits::MaxBodyBytes >> 20); ++i)
        QCOMPARE(body.take(chunk.constData(), size_t(chunk.size())), 0);
    // With a limit of 50000000 bytes, 47 chunks of 1 MiB leave 716928. The remainder must not be
    // 0, since a chunk of size 0 would end the body.
    const qulonglong rest = RequestLimits::MaxBodyBytes % (1 << 20);
    // Copied before the last chunk goes in, so both bodies start from the same count and differ
    // only in what comes next.
    ChunkedBody over = body;
    const QByteArray last = QByteArray::number(rest, 16) + "\r\n" + QByteArray(int(rest), 'x') + "\r\n0\r\n\r\n";
    QCOMPARE(body.take(last.constData(), size_t(last.size())), 0);
    QVERIFY(body.isComplete());
    const QByteArray larger = QByteArray::number(rest + 1, 16) + "\r\n";
    QCOMPARE(over.take(larger.constData(), size_t(larger.size())), 413);
}

void HttpServerTest::loopbackHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("ip") << "127.0.0.1" << true;
    QTest::newRow("ip port") << "127.0.0.1:4336" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LOCALHOST port") << "LOCALHOST:80" << true;
    QTest::newRow("v6") << "[::1]" << true;
    QTest::newRow("v6 port") << "[::1]:4336" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("evil") << "evil.example:4336" << false;
    QTest::newRow("suffix") << "127.0.0.1.evil.example" << false;
    QTest::newRow("localhost suffix") << "localhost.evil.example" << false;
    QTest::newRow("port not digits") << "localhost:80x" << false;
    QTest::newRow("other loopback") << "127.0.0.2" << false;
    QTest::newRow("all zeros") << "0.0.0.0" << false;
}

void HttpServerTest::loopbackHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(ApiHost::isLoopbackHost(host), loopback);
}

void HttpServerTest::road_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("curlArgs");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");       // exact body; empty: a JSON reply
    QTest::addColumn<QJsonObject>("members");   // members the JSON reply must hold
    QTest::addColumn<QString>("called");        // the action the command step saw; empty: none

    const QString json = QStringLiteral("text/json; charset=UTF-8");
    const QString html = QStringLiteral("text/html; charset=UTF-8");
    // The command step sees "/" first and does not handle it; only then does index.html answer.
    // The same holds for the other file rows, whose last column names the path the step saw.
    QTest::newRow("GET / serves index.html") << "/" << QStringList{} << html
                                             << QByteArray("<html>index</html>") << QJsonObject{} << "/";
    QTest::newRow("index.html after the command step")
        << "/index.html" << QStringList{} << html << QByteArray("<html>index</html>") << QJsonObject{}
        << "/index.html";
    // The command is unsupported and its error is in the reply, yet the result is true, unlike the
    // missing file in the next row.
    QTest::newRow("hello") << "/hello" << QStringList{} << json << QByteArray()
                           << QJsonObject{{"hello", "there"}, {"result", true}, {"command", "hello"},
                                          {"error", unsupported("hello")}}
                           << "/hello";
    QTest::newRow("missing file") << "/missing.txt" << QStringList{} << json << QByteArray()
                                  << QJsonObject{{"result", false}, {"command", "missing.txt"},
                                                 {"error", unsupported("missing.txt")}}
                                  << "/missing.txt";
    // The recorded action keeps its capital letter, while the name in the reply is in lower case.
    QTest::newRow("command") << "/Version" << QStringList{} << json << QByteArray()
                             << QJsonObject{{"result", true}, {"command", "version"}, {"version", "1.0"}}
                             << "/Version";
    QTest::newRow("command with a file's name") << "/version?x=1" << QStringList{} << json << QByteArray()
                                                << QJsonObject{{"result", true}, {"version", "1.0"}}
                                                << "/version";
    QTest::newRow("raw handler") << "/api" << QStringList{} << html << QByteArray("<html>reference</html>")
                                 << QJsonObject{} << "";
    // The handler is registered as "api" and matches in any letter case, also when more path
    // follows.
    QTest::newRow("raw handler, prefix, case") << "/API/anything" << QStringList{} << html
                                               << QByteArray("<html>reference</html>") << QJsonObject{} << "";
    QTest::newRow("JSON handler") << "/status?a=1&b=2" << QStringList{} << json << QByteArray()
                                  << QJsonObject{{"result", true}, {"status", "ok"}, {"args", 2}} << "";
    QTest::newRow("POST body") << "/echo" << QStringList{"--data-binary", "hello body"} << json << QByteArray()
                               << QJsonObject{{"result", true}, {"body", "hello body"}} << "/echo";
    QTest::newRow("PUT body") << "/echo" << QStringList{"-X", "PUT", "--data-binary", "put body"} << json
                              << QByteArray() << QJsonObject{{"result", true}, {"body", "put body"}} << "/echo";
    QTest::newRow("PATCH body") << "/echo" << QStringList{"-X", "PATCH", "--data-binary", "p"} << json
                                << QByteArray() << QJsonObject{{"result", true}, {"body", "p"}} << "/echo";
    QTest::newRow("DELETE body") << "/echo" << QStringList{"-X", "DELETE", "--data-binary", "d"} << json
                                 << QByteArray() << QJsonObject{{"result", true}, {"body", "d"}} << "/echo";
    QTest::newRow("DELETE") << "/version" << QStringList{"-X", "DELETE"} << json << QByteArray()
                            << QJsonObject{{"result", true}, {"version", "1.0"}} << "/version";
    // curl sends no data here; the request must still be answered, with an empty body.
    QTest::newRow("POST without body") << "/echo" << QStringList{"-X", "POST"} << json << QByteArray()
                                       << QJsonObject{{"result", true}, {"body", ""}} << "/echo";
    QTest::newRow("script") << "/script.js" << QStringList{} << "application/javascript; charset=UTF-8"
                            << QByteArray("var x = 1;") << QJsonObject{} << "/script.js";
    QTest::newRow("sub-folder") << "/sub/page.html" << QStringList{} << html << QByteArray("<html>page</html>")
                                << QJsonObject{} << "/sub/page.html";
    QTest::newRow("link inside the folder") << "/inner.html" << QStringList{} << html
                                            << QByteArray("<html>index</html>") << QJsonObject{} << "/inner.html";
    // Read from the program's resources, so the expected bytes follow the stylesheet. The row is
    // added only if the resource opens, since QVERIFY returns from this function otherwise.
    QFile style(QStringLiteral(":/KorvantisProStyles.css"));
    QVERIFY(style.open(QIODevice::ReadOnly));
    QTest::newRow("program resource") << "/:/KorvantisProStyles.css" << QStringList{} << "text/css"
                                      << style.readAll() << QJsonObject{} << "/:/KorvantisProStyles.css";
}

void HttpServerTest::road()
{
    QFETCH(QString, target);
    QFETCH(QStringList, curlArgs);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, members);
    QFETCH(QString, called);

    const Reply reply = curl(m_port, target, curlArgs);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), contentType.toUtf8());
    QCOMPARE(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
    QCOMPARE(reply.header("Access-Control-Allow-Headers"), QByteArray("*"));
    QCOMPARE(reply.header("Access-Control-Allow-Methods"), QByteArray("POST, GET, OPTIONS, DELETE"));
    QCOMPARE(reply.headerCount("Access-Control-Allow-Origin"), 1);
    // A header added by both the library and the server would be counted twice here, which
    // header() alone would hide, as it returns the first match.
    QCOMPARE(reply.headerCount("Keep-Alive"), 1);
    QCOMPARE(reply.header("Content-Length").toInt(), reply.body.size());
    if (!body.isEmpty()) {
        QCOMPARE(reply.body, body);
        // Rows with an exact body and a recorded call are files, which carry this header; the raw
        // handler's rows have no call and are left out.
        if (!called.isEmpty())
            QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    } else {
        const QJsonObject object = reply.json();
        // Checks the members listed in the row and allows others, such as the time tested below.
        for (auto it = members.begin(); it != members.end(); ++it)
            QCOMPARE(object.value(it.key()), it.value());
        // The time has the form 2024.01.31-12.30.45.678.
        QVERIFY(QRegularExpression("^\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}$")
                    .match(object.value("time").toString())
                    .hasMatch());
        // Without the "pretty" key the JSON is on one line.
        QVERIFY2(!reply.body.contains('\n'), reply.body);
    }
    const QList<Commands::Call> calls = m_commands->calls();
    if (called.isEmpty()) {
        QVERIFY(calls.isEmpty());
    } else {
        // Exactly one call, so a request handed to the command step twice fails as well.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].action, called);
    }
}

void HttpServerTest::prettyOnlyForLowerCaseKey()
{
    const Reply pretty = curl(m_port, QStringLiteral("/version?pretty"));
    // QJsonObject keeps its keys sorted, so "command" comes first, and the indented form uses four
    // spaces. The capital "P" in the next request must leave the reply compact.
    QVERIFY2(pretty.body.contains("{\n    \"command\": \"version\",\n"), pretty.body);
    const Reply compact = curl(m_port, QStringLiteral("/version?Pretty"));
    QVERIFY2(compact.body.startsWith("{\"command\":\"version\","), compact.body);
    QCOMPARE(pretty.json().value("version"), compact.json().value("version"));
}

void HttpServerTest::argumentsReachTheCommand_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Args>("expected");
    // The escaped spaces stay in the name " d ", while parseUrl_data has plain spaces trimmed:
    // names are trimmed before they are decoded.
    QTest::newRow("mixed pieces") << "/x?a=1+2&b=%41&c&=5&%20d%20=e"
                                  << Args{{"a", "1+2"}, {"b", "A"}, {"c", ""}, {" d ", "e"}};
    QTest::newRow("a=b=c") << "/x?a=b=c" << Args{{"a", "b=c"}};
    QTest::newRow("a=1&a=2") << "/x?a=1&a=2" << Args{{"a", "2"}};
    // "%26" is decoded after the pieces are split, so it becomes the value "&" and does not start
    // a new argument.
    QTest::newRow("encoded path") << "/x%2Fy?k=%26" << Args{{"k", "&"}};
}

void HttpServerTest::argumentsReachTheCommand()
{
    QFETCH(QString, target);
    QFETCH(Args, expected);
    const QJsonObject report = probe("raw", m_port, {target, "127.0.0.1", "GET", "0.1"});
    // "x" is no known command, but the status is 200 all the same; the failure is told in the
    // JSON.
    QCOMPARE(report.value("status").toInt(), 200);
    const QList<Commands::Call> calls = m_commands->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].args, expected);
}

void HttpServerTest::attachment()
{
    const Reply reply = curl(m_port, QStringLiteral("/download"));
    // These are 13 bytes, hence the range "bytes 0-12/13" below. The control characters show that
    // the base64 text was decoded without loss.
    const QByteArray bytes("file bytes\n\x01\x02");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, bytes);
    QCOMPARE(reply.header("Content-Type"), QByteArray("text/plain"));
    QCOMPARE(reply.header("Content-Length"), QByteArray::number(bytes.size()));
    QCOMPARE(reply.headerCount("Content-Length"), 1);
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    QCOMPARE(reply.header("Content-Disposition"), QByteArray("attachment; filename=\"data.bin\""));
    QCOMPARE(reply.header("Content-Range"), QByteArray("bytes 0-12/13"));
    QCOMPARE(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
}

void HttpServerTest::optionsRunsNothing()
{
    // A browser sends such a request before the real one to ask for permission, so it must not
    // start anything. Commands must stay without a call, and further down "/api" must not return
    // its page.
    const Reply reply = curl(m_port, QStringLiteral("/startrecord"),
                             {"-X", "OPTIONS", "-H", "Origin: http://game.example",
                              "-H", "Access-Control-Request-Method: POST"});
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.isEmpty());
    QCOMPARE(reply.header("Content-Length"), QByteArray("0"));
    QCOMPARE(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
    QCOMPARE(reply.header("Access-Control-Allow-Headers"), QByteArray("*"));
    QCOMPARE(reply.header("Access-Control-Allow-Methods"), QByteArray("POST, GET, OPTIONS, DELETE"));
    QVERIFY(m_commands->calls().isEmpty());
    const Reply api = curl(m_port, QStringLiteral("/api"), {"-X", "OPTIONS"});
    QVERIFY(api.body.isEmpty());
}

// Each row is another way to name the canary, except the last, which names a folder. All must end
// like an unknown command.
void HttpServerTest::pathEscapes_data()
{
    QTest::addColumn<QString>("target");
    const QString outside = m_dir.filePath(QStringLiteral("outside/canary.txt"));
    QTest::newRow("..") << "/../outside/canary.txt";
    QTest::newRow("encoded ..") << "/%2e%2e/outside/canary.txt";
    QTest::newRow("encoded slash") << "/..%2foutside%2fcanary.txt";
    QTest::newRow("deeper ..") << "/sub/../../outside/canary.txt";
    // The path from filePath starts with a slash of its own, so the target begins with two, and
    // dropping one still leaves an absolute path.
    QTest::newRow("absolute") << "/" + outside;
    QTest::newRow("drive letter") << "/C:" + outside;
    QTest::newRow("drive letter, backslashes") << "/C:\\..\\outside\\canary.txt";
    QTest::newRow("backslash ..") << "/..\\outside\\canary.txt";
    QTest::newRow("link to a file outside") << "/link.txt";
    QTest::newRow("link to a folder outside") << "/linkdir/canary.txt";
    // Program resources are asked for by ":/" at the start of the path; here it stands further in
    // and must not count.
    QTest::newRow("resource mark inside") << "/x:/" + outside;
    QTest::newRow("folder itself") << "/sub";
}

void HttpServerTest::pathEscapes()
{
    QFETCH(QString, target);
    // Relies on --path-as-is in curlArguments. Otherwise curl would resolve ".." itself and the
    // server would not see it.
    const Reply reply = curl(m_port, target);
    QCOMPARE(reply.status, 200);
    QVERIFY2(!reply.body.contains(Canary.toUtf8()), reply.body);
    QCOMPARE(reply.header("Content-Type"), QByteArray("text/json; charset=UTF-8"));
    QCOMPARE(reply.json().value("result").toBool(), false);
    QVERIFY(reply.json().value("error").toString().startsWith("Unsupported command"));
}

void HttpServerTest::hostCheck_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("status");
    // m_port is known here because initTestCase runs before the data functions.
    QTest::newRow("127.0.0.1 with port") << QStringLiteral("127.0.0.1:%1").arg(m_port) << 200;
    QTest::newRow("localhost") << "localhost" << 200;
    QTest::newRow("[::1]") << "[::1]:4336" << 200;
    QTest::newRow("evil.example") << "evil.example:4336" << 403;
    QTest::newRow("rebinding name") << "127.0.0.1.evil.example" << 403;
}

void HttpServerTest::hostCheck()
{
    QFETCH(QString, host);
    QFETCH(int, status);
    // Asks for pretty output so that the refusal's formatting can be checked below: a 403 follows
    // the key like any other reply.
    const QJsonObject report = probe("raw", m_port, {"/version?pretty", host, "GET", "0.1"});
    QCOMPARE(report.value("status").toInt(), status);
    const QJsonObject reply = QJsonDocument::fromJson(report.value("body").toString().toUtf8()).object();
    QCOMPARE(reply.value("result").toBool(), status == 200);
    if (status == 403) {
        // The refusal names the host in quotes, which tells the user what was turned down.
        QVERIFY2(reply.value("error").toString().contains("'" + host + "'"), qPrintable(reply.value("error").toString()));
        QVERIFY(m_commands->calls().isEmpty());
        QVERIFY(report.value("body").toString().contains("\n    \"error\""));
    }
    QVERIFY(hasCorsHeaders(report));
}

void HttpServerTest::allInterfaces()
{
    QCOMPARE(listeningAddress(m_port), QStringLiteral("0100007F"));
    NHttpServer open(0, m_web, nullptr, ApiExposure::AllInterfaces);
    QVERIFY(open.isListening());
    connect(&open, &NHttpServer::onAction, m_commands.get(), &Commands::onAction, Qt::DirectConnection);
    QCOMPARE(listeningAddress(quint16(open.port())), QStringLiteral("00000000"));
    // The same host name that gets 403 in hostCheck is served here: with all interfaces open,
    // clients may use any name for the machine.
    const QJsonObject report = probe("raw", quint16(open.port()), {"/version", "evil.example:4336", "GET", "0.1"});
    QCOMPARE(report.value("status").toInt(), 200);
    QVERIFY(report.value("body").toString().contains("\"version\":\"1.0\""));
}

// Connections kept open hold no thread between their requests: the limit is one of connections.
void HttpServerTest::heldConnections()
{
    // Counted before the connections are opened, as the base for both thread checks below.
    const int before = threadCount();
    const QJsonObject report = probe("hold", m_port, {QString::number(ConnectionWatch::MaxConnections)}, {}, 120000);
    QVERIFY2(!report.contains("failure"), qPrintable(report.value("failure").toString()));
    QCOMPARE(report.value("heldStatuses").toArray(), QJsonArray{200});
    const QJsonObject extra = report.value("extra").toObject();
    // One connection over the limit is answered and then closed, not left hanging, so the client
    // learns the reason.
    QCOMPARE(extra.value("status").toInt(), 503);
    QCOMPARE(extra.value("body").toString(), QStringLiteral("Too many connections"));
    QVERIFY(hasCorsHeaders(extra));
    QVERIFY(!extra.value("closedAfter").isNull());
    bool closeHeader = false;
    for (const QJsonValue &header : extra.value("headers").toArray())
        closeHeader = closeHeader || header.toArray() == QJsonArray{"Connection", "close"};
    QVERIFY(closeHeader);
    QCOMPARE(report.value("again").toInt(), 200);
    QCOMPARE(report.value("fresh").toInt(), 200);
    // Lets the pool grow to its limit with two threads to spare. One thread for each held
    // connection would go past this when the connection limit is well above the pool's.
    QVERIFY2(report.value("mostThreads").toInt() <= before + ConnectionPool::MaxThreads + 2,
             qPrintable(QString::number(report.value("mostThreads").toInt())));
    // The threads end after their idle second, all but one.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before + 1, 30000);
    expectServing();
}

void HttpServerTest::burstOfConnections()
{
    // Connections opened all at once, as a client's pool or a page's fetches open them: none may
    // find the listening socket's queue full, which costs the client a second (the system's first
    // retry of its connect) or more.
    constexpr int Burst = 90;
    std::vector<int> sockets;
    // Closed however the test ends, so a failure here leaves no connection to the cases after it.
    const auto closeAll = qScopeGuard([&sockets] {
        for (int socket : sockets)
            ::close(socket);
    });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < Burst; ++i) {
        // Non-blocking, so connect returns with EINPROGRESS and the loop starts all 90 handshakes
        // without waiting for any of them.
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(socket >= 0);
        // Stored before connect is checked, so closeAll also covers a socket whose connect fails.
        sockets.push_back(socket);
        QVERIFY(::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 || errno == EINPROGRESS);
    }
    auto connected = [&] {
        for (int socket : sockets) {
            tcp_info info{};
            socklen_t size = sizeof(info);
            if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != TCP_ESTABLISHED)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(connected(), 30000);
    int retried = 0;
    for (int socket : sockets) {
        tcp_info info{};
        socklen_t size = sizeof(info);
        QCOMPARE(getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
        // The client sends no data on these sockets, so a retransmission can only come from
        // opening the connection, as happens when the listening queue drops the request.
        retried += info.tcpi_total_retrans > 0 ? 1 : 0;
    }
    QCOMPARE(retried, 0);
    for (int socket : sockets)
        ::close(socket);
    // Emptied so that closeAll does not close the same numbers again when the test ends; by then
    // they may belong to other descriptors.
    sockets.clear();
    expectServing();
}

void HttpServerTest::bodyLimit()
{
    const QJsonObject largest = probe("body", m_port, {"50000000"}, {}, 120000);
    QCOMPARE(largest.value("status").toInt(), 200);
    QVERIFY(largest.value("body").toString().contains("\"bodyLength\":50000000"));
    // value(0) gives an empty Call when nothing was recorded, so a missing call fails here as size
    // 0.
    QCOMPARE(m_commands->calls().value(0).bodySize, 50000000);

    // The first request was recorded; without clearing it, the check that the refused one ran
    // nothing would fail.
    m_commands->clear();
    const QJsonObject tooLarge = probe("body", m_port, {"50000001"}, {}, 120000);
    QCOMPARE(tooLarge.value("status").toInt(), 413);
    QCOMPARE(tooLarge.value("body").toString(), QStringLiteral("413 Entity too large"));
    QVERIFY(hasCorsHeaders(tooLarge));
    // The connection must end after the refusal, since the rest of the body would otherwise be
    // read as the next request.
    QVERIFY(!tooLarge.value("closedAfter").isNull());
    QVERIFY(m_commands->calls().isEmpty());
    expectServing();
}

void HttpServerTest::largeFormPost()
{
    const QString path = m_dir.filePath(QStringLiteral("form.txt"));
    // 1000002 bytes. The content looks like form arguments, yet it must reach the command whole,
    // as a body.
    QByteArray form = "a=" + QByteArray(1000000, 'b');
    QVERIFY(writeFile(path, form));
    // curl sends application/x-www-form-urlencoded for --data-binary.
    const Reply reply = curl(m_port, QStringLiteral("/body"), {"--data-binary", "@" + path});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("bodyLength").toInt(), form.size());
    QCOMPARE(m_commands->calls().value(0).bodySize, form.size());
    expectServing();
}

void HttpServerTest::idleConnectionCloses()
{
    const QJsonObject report = probe("idle", m_port, {}, {}, 30000);
    // A missing value becomes -1 and falls outside the range, so a connection that stays open
    // fails too.
    const double seconds = report.value("closedAfter").toDouble(-1);
    QVERIFY2(seconds >= 9.5 && seconds <= 10.5, qPrintable(QString::number(seconds)));
    expectServing();
}

void HttpServerTest::headerNamesInATurkishLocale_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("capitals") << QByteArray("CONNECTION: close");
    QTest::newRow("small letters") << QByteArray("connection: close");
}

// Header names are the same in any letter case, whatever locale the program was started in; under
// a Turkish one the C library's tolower leaves "I" as it is, and "CONNECTION: close" kept the
// connection open until it had been idle for ten seconds.
void HttpServerTest::headerNamesInATurkishLocale()
{
    QFETCH(QByteArray, header);
    QTemporaryDir locales;
    QVERIFY(QDir().mkpath(locales.path()));
    QProcess localedef;
    // Builds the locale in a temporary folder, so the machine does not need a Turkish one
    // installed, only the localedef tool and its sources.
    localedef.start(QStringLiteral("localedef"), {"-i", "tr_TR", "-f", "UTF-8", locales.filePath("tr_TR.UTF-8")});
    QVERIFY(localedef.waitForFinished(60000));
    QVERIFY2(localedef.exitCode() == 0, localedef.readAllStandardError().constData());
    // Copied, because a later setlocale may overwrite the string it returned.
    const QByteArray previous = setlocale(LC_ALL, nullptr);
    // Tells the C library where to look for the new locale, so it must be set before setlocale
    // asks for it. Both settings hold for the whole process and so reach the server's threads; the
    // guard below undoes them even when a check fails.
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    const auto restore = qScopeGuard([&previous] {
        setlocale(LC_ALL, previous.constData());
        qunsetenv("LOCPATH");
    });
    QVERIFY(setlocale(LC_ALL, "tr_TR.UTF-8"));
    QCOMPARE(tolower('I'), int('I')); // the locale is a Turkish one

    const QJsonObject report = probe("raw", m_port, {"/version", "127.0.0.1", "GET", "5"}, header + "\n");
    QCOMPARE(report.value("status").toInt(), 200);
    QVERIFY2(report.value("headers").toArray().contains(QJsonArray{"Connection", "close"}),
             QJsonDocument(report).toJson().constData());
    // Well under the ten idle seconds, so a close within it comes from the header. A missing value
    // counts as 99 and fails.
    QVERIFY2(report.value("closedAfter").toDouble(99) < 3.0, QJsonDocument(report).toJson().constData());
    expectServing();
}

void HttpServerTest::rangeIsIgnored()
{
    // The client asks for ten bytes and gets all 5000 with status 200; the Content-Range below is
    // then "bytes 0-4999/5000". The second request does the same with two ranges.
    const Reply reply = curl(m_port, QStringLiteral("/Movie.mp4"), {"-H", "Range: bytes=10-19"});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, m_movie);
    QCOMPARE(reply.header("Content-Type"), QByteArray("video/mp4"));
    QCOMPARE(reply.headerCount("Content-Range"), 1);
    QCOMPARE(reply.header("Content-Range"), "bytes 0-" + QByteArray::number(m_movie.size() - 1) + "/"
                                                + QByteArray::number(m_movie.size()));
    const Reply ranges = curl(m_port, QStringLiteral("/index.html"), {"-H", "Range: bytes=0-1,3-4"});
    QCOMPARE(ranges.status, 200);
    QCOMPARE(ranges.body, QByteArray("<html>index</html>"));
    expectServing();
}

void HttpServerTest::unparsableRange()
{
    // The library answers before any handler runs.
    const Reply reply = curl(m_port, QStringLiteral("/Movie.mp4"), {"-H", "Range: lines=1-2"});
    QCOMPARE(reply.status, 416);
    QCOMPARE(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
    expectServing();
}

void HttpServerTest::multipartGivesEmptyBody()
{
    const QString path = m_dir.filePath(QStringLiteral("upload.txt"));
    QVERIFY(writeFile(path, "uploaded text"));
    // The command sees neither the file nor the field "key"; its arguments come from the URL
    // alone.
    const Reply reply = curl(m_port, QStringLiteral("/echo?x=1"), {"-F", "file=@" + path, "-F", "key=value"});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("bodyLength").toInt(), 0);
    const QList<Commands::Call> calls = m_commands->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].bodySize, 0);
    QCOMPARE(calls[0].args, (Args{{"x", "1"}}));
    expectServing();
}

void HttpServerTest::compiledLineLimits()
{
    // The same line limit as in requestHead_data, now through the running server: the target is
    // too long (414), then a header line (431).
    const Reply longTarget = curl(m_port, "/version?a=" + QString(9000, 'x'));
    QCOMPARE(longTarget.status, 414);
    QCOMPARE(longTarget.header("Access-Control-Allow-Origin"), QByteArray("*"));
    const Reply longHeader = curl(m_port, QStringLiteral("/version"), {"-H", "X-Long: " + QString(9000, 'y')});
    QCOMPARE(longHeader.status, 431);
    // With the method and the version this line has 8016 bytes and fits, so the path goes through
    // the command step and the file lookup and ends as an unknown command.
    const Reply longPath = curl(m_port, "/" + QString(8000, 'p'));
    QCOMPARE(longPath.status, 200);
    QCOMPARE(longPath.json().value("result").toBool(), false);
    expectServing();
}

void HttpServerTest::unreadableRequestEndsTheConnection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown method") << "FOO /version HTTP/1.1" << "X-A: 1" << 400;
    QTest::newRow("other version") << "GET /version HTTP/2.0" << "X-A: 1" << 400;
    // The escapes are passed as text, since a process argument cannot hold a NUL byte.
    QTest::newRow("NUL in the target") << "GET /ver\\x00sion HTTP/1.1" << "X-A: 1" << 400;
    QTest::newRow("header line too long") << "GET /version HTTP/1.1" << "X-Long: " + QString(9000, 'y') << 431;
    QTest::newRow("target too long") << "GET /version?a=" + QString(9000, 'x') + " HTTP/1.1" << "X-A: 1" << 414;
    // A hundred repeats and one more make at least 101 headers, over the limit of 100.
    QTest::newRow("too many headers") << "GET /version HTTP/1.1" << QString("X-A: 1\\r\\n").repeated(100) + "X-A: 1" << 431;
    QTest::newRow("two lengths") << "GET /version HTTP/1.1" << "Content-Length: 0\\r\\nContent-Length: 3" << 400;
    QTest::newRow("length beside chunked") << "GET /version HTTP/1.1" << "Content-Length: 0\\r\\nTransfer-Encoding: chunked" << 400;
    QTest::newRow("other coding") << "GET /version HTTP/1.1" << "Transfer-Encoding: gzip" << 501;
    // The empty line inside the header text ends the head, so what follows is the body: a chunk
    // announced as three bytes that holds six.
    QTest::newRow("bad chunk") << "POST /version HTTP/1.1" << "Transfer-Encoding: chunked\\r\\n\\r\\n3\\r\\nabcdef\\r\\n0\\r\\n" << 400;
}

// The bytes after a request the server could not read are no request of their own: one reply,
// which says it closes the connection, and then it does, before the next request's bytes are
// read as further requests. Before, each line got a "400" of its own, the connection stayed,
// and a good request behind them got a stale one.
void HttpServerTest::unreadableRequestEndsTheConnection()
{
    QFETCH(QString, line);
    QFETCH(QString, header);
    QFETCH(int, status);
    const QJsonObject report = probe("unreadable", m_port, {line, header});
    const QString text = QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
    // Exactly one reply; an answer to the leftover bytes would add a second status to the list.
    QVERIFY2(report.value("statuses").toArray() == QJsonArray{status}, qPrintable(text));
    QVERIFY2(report.value("firstSaysClose").toBool(), qPrintable(text));
    QVERIFY2(report.value("closedAfter").toDouble(99) < 3.0, qPrintable(text));
    QVERIFY(m_commands->calls().isEmpty());
    expectServing();
}

void HttpServerTest::bindFailure()
{
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost));
    // A failed bind does not throw; it shows in isListening() and in the console. Only the start
    // of the message is compared, as the reason after it comes from the system.
    NHttpServer blocked(occupant.serverPort(), m_web, nullptr);
    QVERIFY(!blocked.isListening());
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("HttpListener: Cannot bind on port %1: ").arg(occupant.serverPort())));

    // A second server on a port this program serves already fails as well.
    NHttpServer second(m_port, m_web, nullptr);
    QVERIFY(!second.isListening());
    expectServing();
}

void HttpServerTest::shutdownWithIdleClient()
{
    auto server = std::make_unique<NHttpServer>(0, m_web, nullptr);
    const quint16 port = quint16(server->port());
    QProcess client;
    client.start(QStringLiteral(TAVLIX_PYTHON), {probeScript(), "linger", QString::number(port), "30"});
    // The client reports "served" once it has had its reply, so from here on its connection is
    // open and idle, which is the state the shutdown has to cope with.
    QVERIFY(client.waitForReadyRead(20000));
    QCOMPARE(client.readLine().trimmed(), QByteArray("served"));

    QElapsedTimer timer;
    timer.start();
    server.reset();
    // The client would linger for 30 s: a shutdown that waited for it would take that long.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(client.waitForFinished(30000));
    // The first line was read above, so what remains is the report alone.
    const QJsonObject report = QJsonDocument::fromJson(client.readAll().trimmed()).object();
    QVERIFY2(report.value("closedAfter").toDouble(99) < 15.0, qPrintable(QJsonDocument(report).toJson()));
    QVERIFY(portIsFree(port));
}

void HttpServerTest::shutdownWithBlockedCall()
{
    // Made on this thread, which so becomes the one the queued call waits for. It and commands are
    // declared before the server, so they outlive it if a check returns early.
    OwnerThreadCalls guiCalls;
    Commands commands;
    commands.guiCalls = &guiCalls;
    auto server = std::make_unique<NHttpServer>(0, m_web, nullptr);
    connect(server.get(), &NHttpServer::onAction, &commands, &Commands::onAction, Qt::DirectConnection);
    const quint16 port = quint16(server->port());

    QProcess client;
    // Started without waiting, because this thread must stay free to shut the server down while
    // the request hangs.
    client.start(QStringLiteral("curl"), curlArguments(port, QStringLiteral("/block")));
    // Waits without running this thread's events: the call stays queued for this thread.
    QElapsedTimer waited;
    waited.start();
    while (!commands.blockEntered && waited.elapsed() < 20000)
        QThread::msleep(5);
    QVERIFY(commands.blockEntered);
    waited.restart();
    while (guiCalls.queuedCalls() == 0 && waited.elapsed() < 20000)
        QThread::msleep(5);
    QCOMPARE(guiCalls.queuedCalls(), 1);

    // A shutdown that waited on the queued call would never end (nothing runs this thread's events).
    server.reset();
    // The shutdown ran the queued call instead of dropping it. The request then finished normally,
    // so curl still gets its 200 with a true result.
    QVERIFY(commands.guiWorkRan);
    QVERIFY(client.waitForFinished(10000));
    const Reply reply = parseCurlOutput(client.readAllStandardOutput());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("result").toBool(), true);
    QVERIFY(portIsFree(port));
}

// Supplies a main() with a QCoreApplication, enough for processes, sockets and timers and needing
// no display. The moc output is included below because the Q_OBJECT classes are defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(HttpServerTest)
#include "tst_api_server_http.moc"

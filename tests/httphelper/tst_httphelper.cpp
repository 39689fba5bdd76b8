/*
 * Tests the HTTP helper against a stub service on this machine. One stub serves the whole run, and
 * before each test its modes, its list of received requests and the console text are cleared. A
 * test typically sets how a path shall answer, makes a blocking call, and then checks the returned
 * body, the requests the stub recorded or the line left in the console. The time-out set at the
 * start applies to all tests, and the delays of the slow replies are chosen around it. The test
 * that quits the application has to stay last.
 */
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include "stubs/MakerServicesStub.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

// The slow replies below are laid out around this value: 0.8 s must fit within it, while 3 s and
// 12 s must not.
constexpr int TimeoutMs = 1500;
// Both addresses make the stub send back the values it received, ping for a query and pong for a
// form. They already hold a "?", so further query items have to be joined with "&".
const QString Ping = QStringLiteral("/repo/ajax.php?action=ping");
const QString Pong = QStringLiteral("/repo/ajax.php?action=pong");

// Texts that break a query or a form when they are not encoded.
const QList<QPair<QString, QString>> AwkwardItems{
    {QStringLiteral("plus"), QStringLiteral("a+b")},
    {QStringLiteral("amp"), QStringLiteral("x&y=z")},
    {QStringLiteral("text"), QStringLiteral("ё ж")},
    {QStringLiteral("percent"), QStringLiteral("100%")},
    {QStringLiteral("key=odd"), QStringLiteral("#1?")},
};

// Builds the object the stub should send back once it has decoded the items. JSON objects compare
// by key, so the order of the items on the way does not matter.
QJsonObject expectedEcho()
{
    QJsonObject echo;
    for (const auto &item : AwkwardItems)
        echo.insert(item.first, item.second);
    return echo;
}

} // namespace

class HttpHelperTest : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase, so it is null until then, and destroyed together with the test
    // object.
    std::unique_ptr<MakerServicesStub> m_stub;

    // Adds no slash between the two parts, so the path must begin with one.
    QString url(const QString &pathAndQuery) const { return m_stub->baseAddress() + pathAndQuery; }

private slots:
    // Runs once before all tests. If the stub does not start, the failed check here makes Qt Test
    // skip the test functions instead of letting each one fail.
    void initTestCase()
    {
        m_stub = std::make_unique<MakerServicesStub>();
        QVERIFY(m_stub->isRunning());
        ServiceConfig::setRequestTimeoutMs(TimeoutMs);
    }

    // Runs before each test and each data row. Without it, a mode set by one test would spoil the
    // replies of the next, and the checks that count requests or console lines would see old
    // entries.
    void init()
    {
        QVERIFY(m_stub->reset());
        m_stub->clearRequests();
        GlobalConsole::freeData();
    }

    void getReturnsTheBody()
    {
        const QByteArray body = HttpHelper::get(url(QStringLiteral("/http-updates/coefs.php")));
        QVERIFY(body.startsWith("{\"name\":\"alpha2\""));
        // The body is raw bytes, so the Cyrillic word is found only if its UTF-8 bytes arrive
        // unchanged.
        QVERIFY(body.contains("Внимание"));
        const QList<QJsonObject> requests = m_stub->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(requests.at(0).value("target").toString(), QStringLiteral("/http-updates/coefs.php"));
    }

    void queryValuesArriveAsTheyWere()
    {
        // Characters with a meaning in an address must be escaped in names as well as values: a
        // bare "+" can be read as a blank, "&" and "=" would split the item, and "#" would start
        // the fragment and cut off the rest.
        const QString address = HttpHelper::withQuery(url(Ping), AwkwardItems);
        QCOMPARE(address, url(Ping) + QStringLiteral("&plus=a%2Bb&amp=x%26y%3Dz&text=%D1%91%20%D0%B6&percent=100%25"
                                                     "&key%3Dodd=%231%3F"));
        const QJsonObject answer = HttpHelper::getJson(address).object();
        QCOMPARE(answer.value("received").toObject(), expectedEcho());
    }

    void formPostEncodesEveryValue()
    {
        // QVariantMap sorts its keys, so "a" comes before "b" in the body although it is listed
        // second. The blank is written as %20 and not as "+".
        const QVariantMap fields{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x y")}};
        QCOMPARE(HttpHelper::formBody(fields), QByteArray("a=x%20y&b=2"));
        HttpHelper::post(url(Pong), fields);
        // value(0) gives an empty object when nothing was recorded, so the checks below fail
        // cleanly instead of reading past the end of the list.
        const QJsonObject request = m_stub->requests().value(0);
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(request.value("body").toString(), QStringLiteral("a=x%20y&b=2"));
        QCOMPARE(request.value("headers").toObject().value("Content-Type").toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));

        QVariantMap awkward;
        for (const auto &item : AwkwardItems)
            awkward.insert(item.first, item.second);
        const QJsonObject answer = HttpHelper::postJson(url(Pong), awkward).object();
        QCOMPARE(answer.value("received").toObject(), expectedEcho());
    }

    // The last column separates the two calls: get hands over whatever came, even if it is no
    // JSON, whereas getJson must give a null document in all three cases.
    void repliesThatAreNotJson_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<bool>("bodyEmpty");
        QTest::newRow("junk") << "junk" << QJsonObject() << false;
        QTest::newRow("empty") << "empty" << QJsonObject() << true;
        QTest::newRow("text") << "body" << QJsonObject{{"body", "<html>error</html>"}} << false;
    }

    void repliesThatAreNotJson()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, options);
        QFETCH(bool, bodyEmpty);
        // The mode stays in force until the next reset, so it covers both calls below.
        QVERIFY(m_stub->setMode(QStringLiteral("/gamerepo/"), mode, options));
        QCOMPARE(HttpHelper::get(url(QStringLiteral("/gamerepo/?platform=linux"))).isEmpty(), bodyEmpty);
        QVERIFY(HttpHelper::getJson(url(QStringLiteral("/gamerepo/?platform=linux"))).isNull());
    }

    void errorStatusWithJsonIsReturned()
    {
        QVERIFY(m_stub->setMode(QStringLiteral("/gamerepo/"), QStringLiteral("fixture"), {{"status", 500}}));
        // Starts as true so that the false checked below can only come from the call. In the
        // second half it is the other way round: the flag is still false from here and must be set
        // to true.
        bool succeeded = true;
        const QByteArray body = HttpHelper::get(url(QStringLiteral("/gamerepo/")), &succeeded);
        QVERIFY(!succeeded);
        QVERIFY(body.contains("\"games\""));
        // An error status does not discard the reply: the JSON of a 500 answer is still parsed and
        // returned.
        QVERIFY(HttpHelper::getJson(url(QStringLiteral("/gamerepo/"))).object().value("games").isArray());

        QVERIFY(m_stub->reset());
        QVERIFY(HttpHelper::get(url(QStringLiteral("/gamerepo/")), &succeeded).contains("\"games\""));
        QVERIFY(succeeded);
    }

    void unreachableServiceGivesNothing()
    {
        // Listening briefly lets the system choose a free port. Once the server is closed, nothing
        // listens there and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString address = QStringLiteral("http://127.0.0.1:%1/repo/ajax.php?action=login").arg(port);
        QVERIFY(HttpHelper::get(address).isEmpty());
        QVERIFY(HttpHelper::getJson(address).isNull());
        QVERIFY(HttpHelper::postJson(address, {{QStringLiteral("a"), 1}}).isNull());
    }

    void stalledServiceGivesNothingAfterTheTimeOut()
    {
        QVERIFY(m_stub->setMode(QStringLiteral("/repo/ajax.php"), QStringLiteral("never")));
        // The time-out also ends a post; the console line keeps the token out.
        for (bool post : {false, true}) {
            QElapsedTimer waited;
            waited.start();
            const QString address = url(QStringLiteral("/repo/ajax.php?action=login&user=anna&token=SECRET"));
            // Both kinds of request carry the token in the address, so both console lines could
            // expose it.
            const QByteArray body = post ? HttpHelper::post(address, {{QStringLiteral("a"), 1}}) : HttpHelper::get(address);
            QVERIFY(body.isEmpty());
            // The service never answers: without the time-out this would not end at all.
            QVERIFY2(waited.elapsed() >= TimeoutMs - 100, qPrintable(QString::number(waited.elapsed())));
        }
        const QString console = GlobalConsole::currentText();
        // One line is expected from the get and one from the post, each naming the address up to
        // its path.
        QCOMPARE(console.count(QStringLiteral("HTTP request timed out: ") + url(QStringLiteral("/repo/ajax.php"))), 2);
        QVERIFY(!console.contains(QStringLiteral("SECRET")));
    }

    void slowReplyCompletesWithinTheDeadline()
    {
        // Four pieces 0.2 s apart end well within the deadline.
        QVERIFY(m_stub->setMode(QStringLiteral("/gamerepo/"), QStringLiteral("slow"), {{"chunks", 4}, {"delay", 0.2}}));
        // The count can rise only if the helper runs an event loop while it waits. A wait that
        // simply blocked the thread would leave it at 0.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // The reply takes roughly 0.8 s, enough for several ticks, but a single one is sufficient
        // proof.
        timer.start(100);
        const QJsonDocument answer = HttpHelper::getJson(url(QStringLiteral("/gamerepo/")));
        QVERIFY(answer.object().value("games").isArray());
        // The caller's timers kept running while it waited.
        QVERIFY(ticks > 0);
    }

    void tricklingReplyIsGivenUpAtTheDeadline()
    {
        // Never silent for long, but far longer than the deadline in all.
        QVERIFY(m_stub->setMode(QStringLiteral("/gamerepo/"), QStringLiteral("slow"), {{"chunks", 40}, {"delay", 0.3}}));
        // Pieces come every 0.3 s, so a limit on silence alone would never strike. The deadline
        // counts from the start of the request, and the pieces received by then are dropped. The
        // check allows 100 ms for a timer that fires a little early.
        QElapsedTimer waited;
        waited.start();
        // Had the deadline not ended it, the whole reply (12 s) would have come.
        QVERIFY(HttpHelper::get(url(QStringLiteral("/gamerepo/"))).isEmpty());
        QVERIFY2(waited.elapsed() >= TimeoutMs - 100, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("HTTP request timed out: ")));
    }

    void requestFromAWorkerThread()
    {
        QByteArray body;
        // A std::thread has no Qt event loop of its own, and join blocks the main thread. The
        // request must therefore finish without help from the main thread, or both would wait for
        // each other. The join also makes it valid to read the body afterwards.
        std::thread worker([&body, this] { body = HttpHelper::get(url(QStringLiteral("/gamerepo/"))); });
        worker.join();
        QVERIFY(body.contains("\"games\""));
    }

    void addressWithoutHostIsNotRequested()
    {
        // With an empty base address only the path is left, which has no host to connect to.
        ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, QString());
        const QString address = ServiceConfig::address(ServiceConfig::Service::Update,
                                                       QString::fromLatin1(ServiceConfig::AlgorithmsPath));
        QCOMPARE(address, QStringLiteral("/http-updates/coefs.php"));
        QVERIFY(HttpHelper::get(address).isEmpty());
        QVERIFY(HttpHelper::getJson(QString()).isNull());
        // An empty result alone could also mean a failed connection, so the stub's list must show
        // that nothing was sent.
        QVERIFY(m_stub->requests().isEmpty());
        QVERIFY(GlobalConsole::currentText().contains(
            QStringLiteral("HTTP request not sent, no service address: /http-updates/coefs.php")));

        // A base address that ends in a slash must not lead to a double slash before the path.
        ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, m_stub->baseAddress() + QStringLiteral("/"));
        QCOMPARE(ServiceConfig::address(ServiceConfig::Service::Update, QString::fromLatin1(ServiceConfig::AlgorithmsPath)),
                 url(QStringLiteral("/http-updates/coefs.php")));
        QVERIFY(!HttpHelper::get(ServiceConfig::address(ServiceConfig::Service::Update,
                                                        QString::fromLatin1(ServiceConfig::AlgorithmsPath)))
                     .isEmpty());
    }

    // Last: it asks the application to quit.
    void closingProgramLeavesTheRequestUnanswered()
    {
        // The reply trickles in; the program is asked to close while its first pieces are there.
        QVERIFY(m_stub->setMode(QStringLiteral("/gamerepo/"), QStringLiteral("slow"), {{"chunks", 10}, {"delay", 0.3}}));
        // At 0.7 s about two of the ten pieces have come and the deadline of 1.5 s is still ahead,
        // so the end of the call is due to the quit and not to the time-out. The console line
        // confirms which one it was.
        QTimer::singleShot(700, QCoreApplication::instance(), &QCoreApplication::quit);
        QCOMPARE(HttpHelper::get(url(QStringLiteral("/gamerepo/"))), QByteArray());
        QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("HTTP request given up, the program closes: ")));
        // An event loop of the application's own makes later loops of this thread run again.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        // The zero timer set just before fires inside this loop and ends it at once. Without it
        // the call would not return.
        QCoreApplication::exec();
    }
};

QTEST_GUILESS_MAIN(HttpHelperTest)
#include "tst_httphelper.moc"

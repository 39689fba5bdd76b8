// The API server of a real application model under many clients at once: HTTP commands run on
// connection threads and hand their settings work to the GUI thread, WebSocket commands run on the
// GUI thread, and nothing races (run it in the thread-sanitizer build too). Reads of values kept
// ready for any thread are answered while the GUI thread is busy.
#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "common/TestSupport.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The JSON body of one GET on a connection of its own, with blocking calls: usable on a thread
// without an event loop. Empty when no whole reply came within ten seconds.
QJsonObject httpGet(int port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100))
            reply += socket.readAll();
    }
    reply += socket.readAll();
    return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
}

} // namespace

class ApiServerThreadsTest : public QObject
{
    Q_OBJECT

private slots:
    void manyClientsAtOnce()
    {
        AppConfig config;
        config.prepareDataFolder();
        WindowsSystemInfo goodMachine{QString(), {}};
        WindowsSystemInfo::setInstance(&goodMachine);
        DialogSeam::setAnswerer([](QDialog *) { return 0; });

        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int httpPort = probe.serverPort();
        probe.close();
        {
            KorvantisModel model(config.dataPath(), httpPort);
            QVERIFY(model.dataServer());
            int changes = 0;
            bool changedOnGuiThread = true;
            connect(model.settings(), &KorvantisSettings::changedVisualYScale, this, [&] {
                ++changes;
                changedOnGuiThread = changedOnGuiThread && QThread::currentThread() == thread();
            }, Qt::DirectConnection);

            QProcess clients;
            clients.start(QStringLiteral(TAVLIX_PYTHON),
                          {TestSupport::sourcePath(QStringLiteral("tests/api_server_threads/load_clients.py")),
                           QString::number(httpPort), QString::number(model.dataServer()->portWebSocket())});
            QSignalSpy finished(&clients, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
            QVERIFY(finished.wait(280000));
            const QJsonObject summary = QJsonDocument::fromJson(clients.readAllStandardOutput()).object();
            QVERIFY2(summary.value("errors").toArray().isEmpty(),
                     qPrintable(QJsonDocument(summary).toJson(QJsonDocument::Compact) + clients.readAllStandardError()));
            QCOMPARE(summary.value("http").toInt(), 50 * 4 * 6);
            QCOMPARE(summary.value("ws").toInt(), 5 * 20);
            QVERIFY(changes > 0);
            QVERIFY(changedOnGuiThread);
        }
        WindowsSystemInfo::setInstance(nullptr);
    }

    // Values kept ready for any thread (the version and language, a setting, the favourite
    // device, the mental states' folder) are answered on a connection thread while the GUI
    // thread runs no event for five seconds.
    void readsAnswerWhileTheGuiThreadIsBusy_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("version") << QByteArray("/version") << "locale";
        QTest::newRow("getsettings") << QByteArray("/getsettings?key=HPFOrder") << "value";
        QTest::newRow("getfavoritedevicename") << QByteArray("/getfavoritedevicename") << "device";
        QTest::newRow("getmentalstatefile") << QByteArray("/getmentalstatefile?index=1") << "error";
    }

    void readsAnswerWhileTheGuiThreadIsBusy()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, key);
        AppConfig config;
        config.prepareDataFolder();
        WindowsSystemInfo goodMachine{QString(), {}};
        WindowsSystemInfo::setInstance(&goodMachine);
        DialogSeam::setAnswerer([](QDialog *) { return 0; });
        const int httpPort = freePort();
        {
            KorvantisModel model(config.dataPath(), httpPort);
            QVERIFY(model.dataServer());
            // First with the GUI thread free to run its events.
            QJsonObject idle;
            std::atomic<bool> idleDone{false};
            std::thread idleClient([&] {
                idle = httpGet(httpPort, path);
                idleDone = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return idleDone.load(); }, 20000));
            idleClient.join();
            QVERIFY2(idle.contains(key), QJsonDocument(idle).toJson(QJsonDocument::Compact).constData());

            QJsonObject reply;
            qint64 answeredMs = -1;
            std::thread client([&] {
                QElapsedTimer clock;
                clock.start();
                reply = httpGet(httpPort, path);
                answeredMs = clock.elapsed();
            });
            QThread::msleep(5000); // the GUI thread is busy
            client.join();
            QVERIFY2(answeredMs >= 0 && answeredMs < 2000, qPrintable(QString::number(answeredMs)));
            reply.remove(QStringLiteral("time"));
            QJsonObject expected = idle;
            expected.remove(QStringLiteral("time"));
            QCOMPARE(reply, expected);
        }
        WindowsSystemInfo::setInstance(nullptr);
    }
};

QTEST_MAIN(ApiServerThreadsTest)
#include "tst_api_server_threads.moc"

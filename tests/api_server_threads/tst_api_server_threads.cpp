// The API server of a real application model under many clients at once: HTTP commands run on
// connection threads and hand their settings work to the GUI thread, WebSocket commands run on the
// GUI thread, and nothing races (run it in the thread-sanitizer build too).
#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "common/TestSupport.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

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
};

QTEST_MAIN(ApiServerThreadsTest)
#include "tst_api_server_threads.moc"

// The API of a real application model while the generator runs and the recogniser records a state:
// HTTP connection threads read its status, the stored users and the games meanwhile, and nothing
// races (run it in the thread-sanitizer build too).
#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "classifier/Portal.h"
#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

class ApiMentalThreadsTest : public QObject
{
    Q_OBJECT

private slots:
    // Brings up the model on a free port, starts the generator, begins recording state 2 and only
    // then lets a Python process load the HTTP server. The test thread keeps running its event
    // loop in the waits, so recording and requests go on side by side.
    void clientsDuringStateRecording()
    {
        AppConfig config;
        config.prepareDataFolder();
        WindowsSystemInfo machine{QString(), {}};
        WindowsSystemInfo::setInstance(&machine);
        DialogSeam::setAnswerer([](QDialog *dialog) { return DialogSeam::clickButton(dialog, QStringLiteral("No")); });
        // Listening on port 0 lets the system pick a free port. The probe is closed again so that
        // the model can bind the same number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int httpPort = probe.serverPort();
        probe.close();
        {
            // The inner block destroys the model before the machine instance is cleared and the
            // locals it uses go away.
            KorvantisModel model(config.dataPath(), httpPort);
            QVERIFY(model.dataServer() && model.portal());
            CortexCore *core = model.core();
            model.settings()->setDeviceDebug(true);
            model.settings()->virtualDevicesSettings()->setGeneratorSamplingRate(250);
            QSignalSpy found(core, &CortexCore::deviceFound);
            core->startDeviceSearch();
            bool started = false;
            // The spy is read straight after the search call with no wait, so the generator has to
            // be announced during that call.
            for (const QList<QVariant> &arguments : found) {
                const DeviceInfo info = arguments[0].value<DeviceInfo>();
                if (info.name == QLatin1String("GeneratorDevice"))
                    started = core->startDevice(info, {}, -1);
            }
            QVERIFY(started);
            QVERIFY(QTest::qWaitFor([core] { return core->isDeviceStarted(); }, 10000));

            // Queued, so the recording starts from the event loop that the next wait runs. The
            // clients are launched after it has begun, as they must see "Recording" among the
            // states.
            QMetaObject::invokeMethod(model.portal(), "startStateRecording", Qt::QueuedConnection, Q_ARG(int, 2));
            QVERIFY(QTest::qWaitFor([&model] { return model.portal()->recognitionState() == Portal::Recording; }, 5000));

            QProcess clients;
            clients.start(QStringLiteral(TAVLIX_PYTHON),
                          {TestSupport::sourcePath(QStringLiteral("tests/api_mental_threads/load_clients.py")),
                           QString::number(httpPort)});
            QSignalSpy finished(&clients, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
            QVERIFY(finished.wait(280000));
            const QJsonObject summary = QJsonDocument::fromJson(clients.readAllStandardOutput()).object();
            // Output that isn't JSON parses to an empty object, which has no errors either; the
            // count of 600 requests below then fails.
            QVERIFY2(summary.value("errors").toArray().isEmpty(),
                     qPrintable(QJsonDocument(summary).toJson(QJsonDocument::Compact) + clients.readAllStandardError()));
            QCOMPARE(summary.value("http").toInt(), 20 * 10 * 3);
            QVERIFY(summary.value("states").toArray().contains(QStringLiteral("Recording")));
            QVERIFY(QTest::qWaitFor([&model] { return model.portal()->recordedStates().contains(2); }, 15000));
            core->stopDevice();
        }
        WindowsSystemInfo::setInstance(nullptr);
    }
};

QTEST_MAIN(ApiMentalThreadsTest)
#include "tst_api_mental_threads.moc"

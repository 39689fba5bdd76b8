// The real engine of an application model streaming from the generator and a simulated headset,
// while many HTTP and WebSocket clients call every read-only command at full speed and others
// start and stop the devices, rename the montage, change the filters, the storage time and the
// settings, and record. Meant for the thread-sanitizer build: any race between the connection
// threads and the GUI thread that owns the engine is reported there.
#include "api/server/KorvantisDataServer.h"
#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"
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

namespace {
const QString HeadsetName = QStringLiteral("Korvantis-8 (5A1E)");
const QString GeneratorName = QStringLiteral("GeneratorDevice");
// Long enough for several device switches and records, short enough for a sanitizer build.
constexpr int LoadSeconds = 40;
} // namespace

class ApiStressThreadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSimulatedDeviceKinds();
        qputenv(BleBackend::SimulationVariable,
                TestSupport::fixturePath(QStringLiteral("simulation/headset.json")).toUtf8());
        BleBackend::reset();
        qRegisterMetaType<QProcess::ExitStatus>();
    }

    void everyCommandWhileDevicesStream()
    {
        AppConfig config;
        config.prepareDataFolder();
        WindowsSystemInfo machine{QString(), {}};
        WindowsSystemInfo::setInstance(&machine);
        DialogSeam::setAnswerer([](QDialog *dialog) { return DialogSeam::clickButton(dialog, QStringLiteral("No")); });
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int httpPort = probe.serverPort();
        probe.close();
        {
            KorvantisModel model(config.dataPath(), httpPort);
            QVERIFY(model.dataServer());
            CortexCore *core = model.core();
            model.settings()->setDeviceDebug(true);
            model.settings()->virtualDevicesSettings()->setGeneratorSamplingRate(250);

            QProcess clients;
            clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            clients.start(QStringLiteral(TAVLIX_PYTHON),
                          {TestSupport::sourcePath(QStringLiteral("tests/api_stress_threads/stress_clients.py")),
                           QStringLiteral("--http"), QString::number(httpPort),
                           QStringLiteral("--ws"), QString::number(model.dataServer()->portWebSocket()),
                           QStringLiteral("--seconds"), QString::number(LoadSeconds),
                           QStringLiteral("--generator"), GeneratorName,
                           QStringLiteral("--headset"), HeadsetName});
            QSignalSpy finished(&clients, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
            QVERIFY(finished.wait((LoadSeconds + 400) * 1000));
            const QByteArray output = clients.readAllStandardOutput();
            const QJsonObject summary = QJsonDocument::fromJson(output).object();
            QVERIFY2(!summary.isEmpty(), output.constData());
            // What a failure shows: the errors and what each writer achieved.
            QJsonObject outline = summary;
            outline.remove(QStringLiteral("answered"));
            outline.remove(QStringLiteral("succeeded"));
            outline.remove(QStringLiteral("reads"));
            const QByteArray compact = QJsonDocument(outline).toJson(QJsonDocument::Compact);
            QVERIFY2(summary.value("errorCount").toInt() == 0, compact.constData());
            QVERIFY2(summary.value("unclassified").toArray().isEmpty(), compact.constData());
            qInfo("%s", compact.constData());

            // Every read-only command was answered, over both servers together.
            const QJsonObject answered = summary.value("answered").toObject();
            for (const QJsonValue &command : summary.value("reads").toArray())
                QVERIFY2(answered.value(command.toString()).toInt() > 0, qPrintable(command.toString()));
            // Every writer did its work at least once, and both devices ran under the load.
            const QJsonObject rounds = summary.value("rounds").toObject();
            for (const char *writer : {"device writer", "montage writer", "filter writer", "storage writer",
                                       "settings writer", "record writer", "ws filter writer", "ws settings writer"})
                QVERIFY2(rounds.value(writer).toInt() > 0, writer);
            // A start that loses against the search or another start is tried again (notStarted).
            const QJsonObject started = summary.value("started").toObject();
            QVERIFY2(started.value(GeneratorName).toInt() > 0 && started.value(HeadsetName).toInt() > 0,
                     compact.constData());
            const QJsonObject succeeded = summary.value("succeeded").toObject();
            for (const char *command : {"currentdeviceinfo", "filtereddata", "setmontage", "startrecord"})
                QVERIFY2(succeeded.value(command).toInt() > 0, command);

            // Each WebSocket client's place in the grab histories went with its connection: left
            // are the one of the HTTP requests and the one of the program's own messages.
            QTRY_COMPARE_WITH_TIMEOUT(core->grabClientCount(), 2, 10000);

            // The engine still takes blocks from whichever device the load left running.
            QVERIFY(core->isDeviceStarted());
            QSignalSpy blocks(core, &CortexCore::newCortexDataResult);
            QVERIFY(blocks.wait(10000));
            core->stopDevice();
        }
        WindowsSystemInfo::setInstance(nullptr);
    }
};

QTEST_MAIN(ApiStressThreadsTest)
#include "tst_api_stress_threads.moc"

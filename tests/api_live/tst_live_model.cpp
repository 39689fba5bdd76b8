/*
 * Sends named commands with text arguments to a live application model and compares the JSON
 * replies with what the engine, the settings object and the settings file hold. Each test builds
 * its own model from one shared configuration, wraps the model's engine in a CommandRig and talks
 * to it through that. Replies to search and start commands come before their effect, so the tests
 * poll a second command until the effect shows. The settings file outlives each model, so a value
 * stored by one test is still there for the next model unless the test puts it back.
 */
#include "CommandRig.h"
#include "LiveApiTest.h"

#include "common/TestSupport.h"

#include "app/model/KorvantisModel.h"
#include "app/rating/WindowsSystemInfo.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "core/engine/CortexCore.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/sim/SimulatedDeviceKinds.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/helpers/DialogSeam.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Args = QMap<QString, QString>;

// The whole name under which the virtual device is found; the tests also reach it by a part of
// this name in any letter case.
const QString Generator = QStringLiteral("GeneratorDevice");

// Made in initTestCase() and dropped in cleanupTestCase(). makeModel() dereferences it without a
// check, so a model can be built only between the two.
std::unique_ptr<AppConfig> config;
// WindowsSystemInfo::setInstance() receives only the raw pointer, so the object is held here for
// as long as models may ask for it.
std::unique_ptr<WindowsSystemInfo> goodMachine;

// Every model gets the same data path and port, so the tests keep one alive at a time. Destroying
// one and making another stands for a restart of the program.
std::unique_ptr<KorvantisModel> makeModel()
{
    return std::make_unique<KorvantisModel>(config->dataPath(), config->port());
}

QByteArray settingsFileBytes()
{
    // A file that cannot be opened gives the same empty bytes as an empty file.
    QFile file(AppConfig::settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of one element of "Settings.xml", read with Python's own XML parser.
QString settingsFileValue(const QString &name)
{
    const TestSupport::ProcessResult read =
        TestSupport::runReference(QStringLiteral("settings_xml.py"), {AppConfig::settingsFilePath()});
    // The script prints one element per line as name, tab, value. Lines that don't split into
    // exactly two parts are passed over, the first matching name wins, and a name that isn't there
    // gives a null string.
    for (const QString &line : QString::fromUtf8(read.out).split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() == 2 && parts[0] == name)
            return parts[1];
    }
    return QString();
}

// The model with the generator offered: a 10 Hz sine at 250 Hz on six channels.
std::unique_ptr<KorvantisModel> makeGeneratorModel()
{
    std::unique_ptr<KorvantisModel> model = makeModel();
    // This flag makes a search offer the generator. It is a stored setting, so a test that wants
    // only other devices has to switch it off itself.
    model->settings()->setDeviceDebug(true);
    VirtualDevicesSettings *generator = model->settings()->virtualDevicesSettings();
    generator->setSignalType(GeneratorSignal::Sine);
    generator->setGeneratorSamplingRate(250);
    generator->setGeneratorBaseFrequency(10.0f);
    return model;
}

// Takes the generator from search to running and gives up at the first step that fails. The order
// matters: "startdevice" picks from the found devices, so the count must be above zero first.
bool startGenerator(CommandRig &commands)
{
    if (!commands.call("startsearch").value("result").toBool())
        return false;
    if (!QTest::qWaitFor([&] { return commands.call("devicecount").value("deviceCount").toInt() > 0; }, 5000))
        return false;
    if (!commands.call("startdevice", {{"sn", "generator"}}).value("result").toBool())
        return false;
    // A true reply to "startdevice" doesn't yet mean a running device. "currentdeviceinfo"
    // succeeds only once it is connected, so that is polled, with events processed meanwhile.
    return QTest::qWaitFor([&] { return commands.call("currentdeviceinfo").value("result").toBool(); }, 5000);
}

} // namespace

void LiveApiTest::initTestCase()
{
    config = std::make_unique<AppConfig>();
    config->prepareDataFolder();
    goodMachine = std::make_unique<WindowsSystemInfo>(QString(), QList<GraphicsAdapter>());
    WindowsSystemInfo::setInstance(goodMachine.get());
    // A dialog that goes through the seam is answered with its "No" button, so no test waits for a
    // person.
    DialogSeam::setAnswerer([](QDialog *dialog) { return DialogSeam::clickButton(dialog, QStringLiteral("No")); });
}

void LiveApiTest::cleanupTestCase()
{
    // The instance pointer is cleared before goodMachine is destroyed at program exit, so nothing
    // can reach a dead object through it.
    WindowsSystemInfo::setInstance(nullptr);
    config.reset();
}

// Settings writes run on the GUI thread; the file and a restarted program keep the value, and a
// refused value changes neither the file nor the engine.
void LiveApiTest::filtersReachSettingsFile()
{
    // Without a file the model starts from the defaults, and the first "getfilters" below relies
    // on that for its LPF of 40 and BSF of 50.
    QFile::remove(AppConfig::settingsFilePath());
    {
        std::unique_ptr<KorvantisModel> model = makeModel();
        CommandRig commands(model->core());
        // The setting and the file are compared right after the reply with no wait, so the command
        // may answer only when the value has been stored.
        QCOMPARE(commands.callFromThread("sethpf", {{"value", "1.5"}}), (QJsonObject{{"result", true}}));
        QCOMPARE(model->settings()->getHPF(), 1.5f);
        QCOMPARE(settingsFileValue("HPF"), QStringLiteral("1.5"));
        const QJsonObject filters = commands.call("getfilters");
        // The whole object is compared, so a missing or an additional key fails as well as a wrong
        // value.
        QCOMPARE(filters, (QJsonObject{{"LPF", 40.0}, {"HPF", 1.5}, {"BSF", 50.0}, {"BSF2", 0.0}, {"result", true}}));

        // Taken after the HPF write, so any later difference comes from the refused values.
        const QByteArray before = settingsFileBytes();
        // "nan" and "inf" are texts that Qt's number parsing accepts, so they have to be refused
        // apart from "abc" and the empty text. "101" is an ordinary number and is refused as well.
        for (const char *value : {"nan", "NaN", "inf", "101", "abc", ""}) {
            const QJsonObject refused = commands.callFromThread("setlpf", {{"value", value}});
            QVERIFY2(!refused.value("result").toBool(), value);
            QCOMPARE(commands.call("getfilters"), filters);
            QCOMPARE(model->settings()->getLPF(), 40.0f);
        }
        QCOMPARE(settingsFileBytes(), before);
        // Zero is a valid cut-off, unlike the empty text above. It also differs from the default
        // 40, so the restart below can show that the stored value was used.
        QVERIFY(commands.callFromThread("setlpf", {{"value", "0"}}).value("result").toBool());
        QCOMPARE(model->settings()->getLPF(), 0.0f);
        QCOMPARE(settingsFileValue("LPF"), QStringLiteral("0"));
    }
    {
        // A restart pushes the stored cut-offs into the new engine.
        std::unique_ptr<KorvantisModel> model = makeModel();
        CommandRig commands(model->core());
        QCOMPARE(commands.call("getfilters"),
                 (QJsonObject{{"LPF", 0.0}, {"HPF", 1.5}, {"BSF", 50.0}, {"BSF2", 0.0}, {"result", true}}));
        // Gives the reset something to undo in this field too: "setfilters" without arguments must
        // bring LPF from 0 to 40, HPF from 1.5 to 2 and BSF2 from 25 to 0.
        model->settings()->setBSF2(25.0f);
        QCOMPARE(commands.callFromThread("setfilters"),
                 (QJsonObject{{"LPF", 40.0}, {"HPF", 2.0}, {"BSF", 50.0}, {"BSF2", 0.0}, {"result", true}}));
        QCOMPARE(model->settings()->getLPF(), 40.0f);
        QCOMPARE(model->settings()->getHPF(), 2.0f);
        QCOMPARE(model->settings()->getBSF2(), 0.0f);
        // A whole number is written without a fraction. The file is left at the default cut-offs,
        // which generatorSearchAndStart() expects to find as 40, 2 and 50.
        QCOMPARE(settingsFileValue("HPF"), QStringLiteral("2"));
    }
}

// Follows one device through its whole life: found, looked up, started, started again, renamed and
// stopped by a new search. Each stage needs the state the stage before it left.
void LiveApiTest::generatorSearchAndStart()
{
    std::unique_ptr<KorvantisModel> model = makeGeneratorModel();
    CortexCore *core = model->core();
    CommandRig commands(core);
    QCOMPARE(commands.callFromThread("startsearch"), (QJsonObject{{"result", true}}));
    QTRY_VERIFY_WITH_TIMEOUT(commands.call("devicecount").value("deviceCount").toInt() > 0, 30000);

    const QList<DeviceInfo> found = core->getFoundDevices();
    const QJsonArray devices = commands.call("listdevices").value("devices").toArray();
    QCOMPARE(devices.size(), found.size());
    QCOMPARE(devices[0].toObject(), found[0].toJson());
    QCOMPARE(devices[0].toObject().value("name").toString(), Generator);
    QCOMPARE(commands.call("devicecount").value("deviceCount").toInt(), found.size());
    // The text may be in another case or sit in the middle of the name, as "rDev" does in
    // "GeneratorDevice". In the last pair "sn" wins: the id 5 would be refused on its own with a
    // single device found.
    for (const Args &args : {Args{{"sn", "GENERATOR"}}, Args{{"sn", "rDev"}}, Args{{"id", "0"}},
                             Args{{"sn", "generator"}, {"id", "5"}}})
        QCOMPARE(commands.call("getdeviceinfo", args), (QJsonObject{{"info", found[0].toJson()}, {"result", true}}));

    QCOMPARE(commands.callFromThread("startdevice", {{"id", "0"}}), (QJsonObject{{"result", true}}));
    QTRY_VERIFY_WITH_TIMEOUT(commands.call("currentdeviceinfo").value("result").toBool(), 30000);
    // The same device again: nothing changes, also with another channel count.
    QCOMPARE(commands.call("startdevice", {{"sn", "generator"}, {"channels", "2"}}), (QJsonObject{{"result", true}}));
    // Leaves time for a wrongly triggered restart with two channels to show before the count is
    // compared with six.
    QTest::qWait(300);
    const QJsonObject info = commands.call("currentdeviceinfo");
    QCOMPARE(info.value("currentChannels"), QJsonValue(6));
    QCOMPARE(info.value("currentFrequency"), QJsonValue(250.0));
    QCOMPARE(info.value("currentChannelsNames").toArray(), QJsonArray({"O1", "T3", "Fp1", "Fp2", "T4", "O2"}));
    QCOMPARE(info.value("LPF"), QJsonValue(40.0));
    QCOMPARE(info.value("HPF"), QJsonValue(2.0));
    QCOMPARE(info.value("BSF"), QJsonValue(50.0));
    // "getfilters" lists BSF2 even when it is 0, but this reply leaves the key out. The duration
    // is likewise absent while nothing is recorded.
    QVERIFY(!info.contains("BSF2"));
    QVERIFY(!info.contains("recordDuration"));
    QCOMPARE(info.value("isRecording"), QJsonValue(false));
    QCOMPARE(info.value("device").toObject().value("name").toString(), Generator);

    // Renaming follows through to the device info and the spectrum channels.
    QVERIFY(commands.callFromThread("setmontage", {{"channelnames", "A,B,C,D,E,F"}}).value("result").toBool());
    QCOMPARE(commands.call("currentdeviceinfo").value("currentChannelsNames").toArray(),
             QJsonArray({"A", "B", "C", "D", "E", "F"}));
    // A spectrum needs a stretch of samples first, so its size is polled until all six channels
    // are in it.
    QTRY_COMPARE_WITH_TIMEOUT(commands.call("lastspectrum").value("spectrum").toArray().size(), 6, 30000);

    // A search stops the running device and empties the list until the generator is offered again.
    QCOMPARE(commands.callFromThread("startsearch"), (QJsonObject{{"result", true}}));
    QTRY_COMPARE_WITH_TIMEOUT(commands.call("currentdeviceinfo").value("error").toString(), QStringLiteral("Device is not connected"), 30000);
    // The search may or may not have ended by now, so the reply is compared with the engine's own
    // state. Only after "stopsearch" is false certain.
    QCOMPARE(commands.call("currentdeviceinfo").value("searching").toBool(), core->isSearchingDevices());
    QCOMPARE(commands.call("stopsearch"), (QJsonObject{{"result", true}}));
    QCOMPARE(commands.call("currentdeviceinfo").value("searching"), QJsonValue(false));
}

// Builds 27 rows: nine bad ids and four bad names or keys for each of the two commands, and one
// row for the channel count. The texts say "from 0 to 0" because the highest valid id is the
// number of found devices less one, and the test waits for exactly one device.
void LiveApiTest::deviceChoiceErrors_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("error");
    // Among the ids, "1" is the first past the end, "0.0" equals zero but isn't written as a whole
    // number, and "4294967296" is 2 to the power 32, which cut down to 32 bits would become 0 and
    // pick the first device.
    for (const char *command : {"getdeviceinfo", "startdevice"}) {
        const QString c = QString::fromLatin1(command);
        // An "id" is a whole number naming one of the found devices (one here); nothing else
        // stands for the first.
        for (const char *id : {"1", "99", "-1", "-5", "abc", "1.5", "0.0", "", "4294967296"})
            QTest::newRow(qPrintable(c + " id=" + id))
                << c << Args{{"id", id}}
                << QStringLiteral("'id' must be a whole number from 0 to 0, not '%1'").arg(QLatin1String(id));

        // The length is judged before the search by name: "g" does occur in "GeneratorDevice" and
        // is still refused.
        QTest::newRow(qPrintable(c + " sn one letter")) << c << Args{{"sn", "g"}} << "Provided serial number is too short";
        QTest::newRow(qPrintable(c + " sn empty")) << c << Args{{"sn", ""}} << "Provided serial number is too short";
        QTest::newRow(qPrintable(c + " sn unknown")) << c << Args{{"sn", "Headset"}}
                                                     << "Device with serial number 'Headset' not found";
        // Argument keys are case-sensitive, although the name given as the value is not. "SN"
        // therefore counts as if neither key had been given.
        QTest::newRow(qPrintable(c + " SN upper-case key")) << c << Args{{"SN", "generator"}}
                                                            << "Please specify any of 'sn' or 'id' as an argument";
    }
    // The id is valid here, so the channel text alone causes the refusal.
    QTest::newRow("startdevice channels=abc")
        << "startdevice" << Args{{"id", "0"}, {"channels", "abc"}} << "'channels' must be a whole number, not 'abc'";
}

// A refused choice changes nothing: the found devices stay and nothing starts.
void LiveApiTest::deviceChoiceErrors()
{
    QFETCH(QString, command);
    QFETCH(Args, args);
    QFETCH(QString, error);
    std::unique_ptr<KorvantisModel> model = makeGeneratorModel();
    CommandRig commands(model->core());
    commands.call("startsearch");
    QTRY_COMPARE_WITH_TIMEOUT(commands.call("devicecount").value("deviceCount").toInt(), 1, 30000);
    // With the search stopped the list stays still, so a difference from the copy taken next can
    // only come from the refused command.
    commands.call("stopsearch");
    const QJsonObject before = commands.call("listdevices");
    QCOMPARE(commands.callFromThread(command, args), (QJsonObject{{"error", error}, {"result", false}}));
    // A start that was queued in spite of the error gets time to run before the checks below.
    QTest::qWait(100);
    QCOMPARE(commands.call("listdevices"), before);
    QVERIFY(!model->core()->isDeviceStarted());
    QCOMPARE(model->core()->getCurrentDevice().name, QString());
}

// The page names a device by its whole name: that device is chosen, also when an earlier one's
// name holds it; a part of a name still chooses the first that holds it.
void LiveApiTest::wholeNameChosenBeforeAPart()
{
    registerSimulatedDeviceKinds();
    // The variable is set before reset(), and the model is made after both, so that its engine
    // works with the devices of this fixture.
    qputenv(BleBackend::SimulationVariable,
            TestSupport::fixturePath(QStringLiteral("simulation/similar_names.json")).toUtf8());
    BleBackend::reset();
    // Declared before the model and so run after the model is destroyed: the backend isn't
    // replaced under a living engine. It also runs when a failed comparison leaves the test early.
    const auto radioBack = qScopeGuard([] {
        qunsetenv(BleBackend::SimulationVariable);
        BleBackend::reset();
    });
    const QString longer = QStringLiteral("Korvantis-8 (5A1E)-B"), shorter = QStringLiteral("Korvantis-8 (5A1E)");
    std::unique_ptr<KorvantisModel> model = makeModel();
    model->settings()->setDeviceDebug(false); // the simulated headsets only
    CommandRig commands(model->core());
    // The model's own search at its start still offers the generator; the command's search,
    // queued to the engine's thread, starts again without it.
    QSignalSpy searchStarted(model->core(), &CortexCore::deviceSearchStarted);
    QCOMPARE(commands.callFromThread("startsearch"), (QJsonObject{{"result", true}}));
    // The device count means something only after the new search has begun; before that the list
    // may still belong to the model's first search.
    QTRY_COMPARE_WITH_TIMEOUT(searchStarted.count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(commands.call("devicecount").value("deviceCount").toInt(), 2, 30000);
    // The longer name must come first, otherwise a plain search for a part would also find the
    // right device and the test would prove nothing.
    QCOMPARE(model->core()->getFoundDevices().first().name, longer);
    // The shorter name is contained in both names but equals only the second, so the second is
    // chosen, in upper case too. "5a1e" equals neither, so the first device holding it is chosen,
    // which is the longer one.
    const QList<QPair<QString, QString>> choices{
        {shorter, shorter}, {shorter.toUpper(), shorter}, {longer, longer}, {QStringLiteral("5a1e"), longer}};
    for (const auto &choice : choices)
        QCOMPARE(commands.call("getdeviceinfo", {{"sn", choice.first}}).value("info").toObject().value("name").toString(),
                 choice.second);
    QCOMPARE(commands.call("stopsearch"), (QJsonObject{{"result", true}}));
}

// Checks both sides of the length limit: three letters are refused and leave the favorite empty,
// four are stored. It needs a settings file without a favorite at the start.
void LiveApiTest::favoriteDevice()
{
    std::unique_ptr<KorvantisModel> model = makeModel();
    CommandRig commands(model->core());
    QCOMPARE(commands.call("getfavoritedevicename"), (QJsonObject{{"device", ""}, {"result", true}}));
    QCOMPARE(commands.callFromThread("makefavorite", {{"value", "abc"}}),
             (QJsonObject{{"error", "Please provide a string of minimum 4 letters long"}, {"result", false}}));
    QCOMPARE(model->favoriteDevice(), QString());
    QCOMPARE(commands.callFromThread("makefavorite", {{"value", "abcd"}}), (QJsonObject{{"result", true}}));
    QCOMPARE(commands.callFromThread("getfavoritedevicename"), (QJsonObject{{"device", "abcd"}, {"result", true}}));
    QCOMPARE(settingsFileValue("FavoriteDevice"), QStringLiteral("abcd"));
    // Clears the stored name, as the file outlives this model and the first check above expects an
    // empty one.
    model->setFavoriteDevice(QString());
}

// Twenty connection threads change filters and the montage, copy and drain data and restart the
// search while the generator streams: every reply is whole and the engine keeps running.
void LiveApiTest::manyConnectionThreadsWhileGeneratorRuns()
{
    std::unique_ptr<KorvantisModel> model = makeGeneratorModel();
    CommandRig commands(model->core());
    QVERIFY(startGenerator(commands));
    commands.call("enabledatagrabmode");

    // Errors that are correct while a search restart has stopped the device and emptied the list.
    // Any other error counts as a bad reply.
    const QStringList knownErrors{QStringLiteral("Device is not connected"),
                                  QStringLiteral("There are no devices to choose from"),
                                  QStringLiteral("Device with serial number 'generator' not found")};
    // The workers only count; the verdict is given on the test's own thread after they have been
    // joined.
    std::atomic<int> replies{0};
    std::atomic<int> badReplies{0};
    const auto check = [&](const QJsonObject &reply) {
        ++replies;
        if (!reply.value("result").toBool() && !knownErrors.contains(reply.value("error").toString()))
            ++badReplies;
    };
    const auto worker = [&](int number) {
        for (int round = 0; round < 15; ++round) {
            // Workers start at different cases and move on by one each round, so in every round
            // all six kinds of command are in use by some worker.
            switch ((number + round) % 6) {
            case 0:
                // The values run from 30 to 44 and must be accepted, since a refused value isn't
                // among the known errors.
                check(commands.call("setlpf", {{"value", QString::number(30 + round)}}));
                break;
            case 1:
                check(commands.call("filtereddata"));
                break;
            case 2:
                check(commands.call("grabfiltereddata"));
                check(commands.call("grabspectrum"));
                break;
            case 3:
                check(commands.call("setmontage", {{"channelnames", round % 2 ? "A,B,C,D,E,F" : "O1,T3,Fp1,Fp2,T4,O2"}}));
                break;
            case 4:
                check(commands.call("rhythmshistory"));
                check(commands.call("bci"));
                break;
            case 5:
                // Only worker 0 gets here, and only once: it reaches case 5 in rounds 5 and 11,
                // and of these only 5 divides by five. The start right after the search may find
                // an empty list, which is one of the known errors.
                if (number == 0 && round % 5 == 0) {
                    check(commands.call("startsearch"));
                    check(commands.call("startdevice", {{"sn", "generator"}}));
                } else {
                    check(commands.call("currentdeviceinfo"));
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // The threads are joined inside runOnWorkerThread() and not directly here, because "setlpf"
    // needs the GUI thread for its settings write; a plain join on that thread would leave both
    // waiting for each other.
    runOnWorkerThread([&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 20; ++i)
            threads.emplace_back(worker, i);
        for (std::thread &thread : threads)
            thread.join();
    });
    // Each round gives at least one reply, which makes 300. Cases 2 and 4 give a second one, 100
    // in all, and the search restart one more, so a full run counts 401.
    QVERIFY(replies.load() > 20 * 15);
    QCOMPARE(badReplies.load(), 0);
    // The restart may have left the generator stopped. If it is still running, the same start
    // changes nothing.
    commands.call("startdevice", {{"sn", "generator"}});
    QTRY_VERIFY_WITH_TIMEOUT(commands.call("currentdeviceinfo").value("result").toBool(), 30000);
    // Samples in the first channel show that data still flows, not just that the device counts as
    // connected.
    QTRY_VERIFY_WITH_TIMEOUT(!commands.call("filtereddata").value("data").toArray().first().toArray().isEmpty(), 30000);
}

QTEST_MAIN(LiveApiTest)

// startrecord, stoprecord, pauserecord, continuerecord and addfiletorecord called as the servers
// call them, against the application model's engine fed with known blocks; the files of the stop
// reply read back with MNE, csv and struct.
#include "ApiRecordsRig.h"

#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordPaths.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace RecordsTest;

namespace {

// Keeps the order of the reply, which the tests compare as well. The type is the last part of a
// file's extension: "b64.txt" is listed as "txt" and "raw.bdf" as "bdf".
QStringList typesOf(const QJsonArray &files)
{
    QStringList types;
    for (const QJsonValue &file : files)
        types << file[QStringLiteral("type")].toString();
    return types;
}

// Gives the file's bytes back from a reply's "data". A missing member becomes an empty array, so
// comparing it with a file that has content fails.
QByteArray decoded(const QJsonValue &text)
{
    return QByteArray::fromBase64(text.toString().toLatin1());
}

// A place in the home folder but not in the data folder, used to see whether a record's path can
// lead there. The test empties it before laying it out.
QString outsideFolder()
{
    return QDir::homePath() + QStringLiteral("/outside");
}

} // namespace

// Each test builds its own rig, so a record or a device of one test is unknown to the next. The
// usual order is startDevice, startrecord, feed, stoprecord: the commands are refused without a
// device, and feed supplies what the files will hold.
class RecordingCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void withoutDeviceNothingRuns_data();
    void withoutDeviceNothingRuns();
    void stateTable_data();
    void stateTable();
    void stopReplyHoldsTheRecordFiles();
    void rawBdfFollowsEdf();
    void secondStartStopsTheFirst();
    void simultaneousStopsBothAnswer();
    void startPathsStayInsideTheDataFolder_data();
    void startPathsStayInsideTheDataFolder();
    void refusedStartIsAnError();
    void longNamesKeepEveryFile_data();
    void longNamesKeepEveryFile();
    void attachedFiles();
    void refusedExtensionsLeaveTheRecordAlone_data();
    void refusedExtensionsLeaveTheRecordAlone();
    void attachingNeedsAStartedRecord();
    void replyLimitLeavesOutWhatDoesNotFit();
    void largeStopKeepsTheGuiThreadRunning();
    void stopWhileTheApplicationQuits();
};

void RecordingCommandsTest::init()
{
    ApiRecordsRig::clearDataFolder();
    // replyLimitLeavesOutWhatDoesNotFit ends with a limit of 10 bytes. As the limit is static, the
    // tests after it would get stop replies without files.
    RecordFilesReply::setLimitBytes(RecordFilesReply::DefaultLimitBytes);
}

// addfiletorecord has two rows because it can be called in two ways: with the file as an argument,
// or with the file as the request's body.
void RecordingCommandsTest::withoutDeviceNothingRuns_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withBody");
    QTest::newRow("startrecord") << "startrecord" << false;
    QTest::newRow("stoprecord") << "stoprecord" << false;
    QTest::newRow("pauserecord") << "pauserecord" << false;
    QTest::newRow("continuerecord") << "continuerecord" << false;
    QTest::newRow("addfiletorecord") << "addfiletorecord" << false;
    QTest::newRow("addfiletorecord body") << "addfiletorecord" << true;
}

void RecordingCommandsTest::withoutDeviceNothingRuns()
{
    QFETCH(QString, command);
    QFETCH(bool, withBody);
    ApiRecordsRig rig;
    const QMap<QString, QByteArray> before = snapshot(rig.dataFolder());
    // The spies are connected before the call, so a signal sent during it is counted. Their sum
    // must be zero: a refusal may not start, stop, pause or continue anything, even briefly.
    QSignalSpy started(rig.core(), &CortexCore::recordStarted);
    QSignalSpy stopped(rig.core(), &CortexCore::recordStopped);
    QSignalSpy paused(rig.core(), &CortexCore::recordPaused);
    QSignalSpy continued(rig.core(), &CortexCore::recordContinued);
    // These arguments would do for each of the commands, which leaves the missing device as the
    // one reason for the refusal.
    const QMap<QString, QString> args{{"path", "x"}, {"extension", "json"}, {"body", "{}"}};
    const ApiRecordsRig::Reply reply = withBody ? rig.runWithBody(command, args, "{}") : rig.run(command, args);
    QVERIFY(!reply.ok);
    QCOMPARE(reply.result, QJsonObject({{"error", "Device is not connected"}}));
    QCOMPARE(started.size() + stopped.size() + paused.size() + continued.size(), 0);
    QCOMPARE(snapshot(rig.dataFolder()), before);
}

// A row reads: in this state, this command gives this answer and leads to that state. Five
// commands in three states make fifteen rows, and a refused command leaves the state as it was.
void RecordingCommandsTest::stateTable_data()
{
    QTest::addColumn<QString>("state"); // none, recording, paused
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("after");
    const QString none = QStringLiteral("none"), recording = QStringLiteral("recording"),
                  paused = QStringLiteral("paused");
    QTest::newRow("start, none") << none << "startrecord" << true << "" << recording;
    QTest::newRow("start, recording") << recording << "startrecord" << true << "" << recording;
    // A start is accepted in all three states. Here it ends the paused record, and the new one
    // runs at once and does not take over the pause.
    QTest::newRow("start, paused") << paused << "startrecord" << true << "" << recording;
    QTest::newRow("pause, none") << none << "pauserecord" << false << "No record is being written" << none;
    QTest::newRow("pause, recording") << recording << "pauserecord" << true << "" << paused;
    QTest::newRow("pause, paused") << paused << "pauserecord" << false << "The record is paused already" << paused;
    QTest::newRow("continue, none") << none << "continuerecord" << false << "No record is being written" << none;
    QTest::newRow("continue, recording") << recording << "continuerecord" << false << "The record is not paused"
                                         << recording;
    QTest::newRow("continue, paused") << paused << "continuerecord" << true << "" << recording;
    QTest::newRow("stop, none") << none << "stoprecord" << false << "Record has not been started" << none;
    QTest::newRow("stop, recording") << recording << "stoprecord" << true << "" << none;
    QTest::newRow("stop, paused") << paused << "stoprecord" << true << "" << none;
    // "none" means that this rig has not started any record. After a finished record the same
    // command succeeds, as attachedFiles shows.
    QTest::newRow("add file, none") << none << "addfiletorecord" << false << "No record was started yet" << none;
    QTest::newRow("add file, recording") << recording << "addfiletorecord" << true << "" << recording;
    QTest::newRow("add file, paused") << paused << "addfiletorecord" << true << "" << paused;
}

void RecordingCommandsTest::stateTable()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, after);
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    rig.feed(1);
    // The states build on each other: "paused" is reached by starting a record, feeding it and
    // then pausing it.
    if (state != QLatin1String("none")) {
        QVERIFY(rig.run("startrecord", {{"path", "state"}}).ok);
        rig.feed(1.2);
    }
    if (state == QLatin1String("paused"))
        QVERIFY(rig.run("pauserecord").ok);

    // All commands get the same arguments and use what they know. The path differs from the
    // running record's, so a second start makes files of its own.
    const ApiRecordsRig::Reply reply =
        rig.run(command, {{"path", "state2"}, {"extension", "txt"}, {"body", "text"}});
    QCOMPARE(reply.ok, ok);
    QCOMPARE(reply.result.value("error").toString(), error);
    // isRecording stays true during a pause, so it is asked first and the pause just tells the two
    // running states apart.
    const QString now = !rig.core()->isRecording() ? "none" : rig.core()->isRecordPaused() ? "paused" : "recording";
    QCOMPARE(now, after);
    // Holds for both successful stops, from "recording" and from "paused": a pause does not keep
    // the EDF file out of the reply.
    if (command == QLatin1String("stoprecord") && ok)
        QCOMPARE(typesOf(reply.result["files"].toArray()).first(), QStringLiteral("edf"));
}

// Takes one record through pause, continue and three attachments, then checks the stop reply
// against the files on disk and the files against separate readers. The later checks rely on the
// times fed here.
void RecordingCommandsTest::stopReplyHoldsTheRecordFiles()
{
    ApiRecordsRig rig;
    rig.model()->settings()->setRecordSpectrumsFile(true);
    QVERIFY(rig.startDevice(250));
    // Has to come before the stop, since the message looked for further down is written during it.
    TestSupport::captureDebugOutput();

    QVERIFY(rig.run("startrecord", {{"path", "session"}}).ok);
    QVERIFY(rig.core()->addLogItem(QStringLiteral("player"), QStringLiteral("User")));
    rig.feed(5);
    QVERIFY(rig.run("pauserecord").ok);
    // The rig's clock is moved by 2000 ms without waiting. No samples are fed meanwhile, so the
    // pause appears as "PAUSED 2.0s" and the data stays at 5 + 3 = 8 seconds.
    rig.advanceClock(2000);
    QVERIFY(rig.run("continuerecord").ok);
    rig.feed(3);

    const QByteArray json = "{\"answers\":[1,2,3]}";
    QVERIFY(rig.run("addfiletorecord", {{"extension", "json"}, {"format", "base64"}, {"body", json.toBase64()}}).ok);
    // The format is compared with its letter case: "BASE64" is not recognised, so the encoded text
    // is stored as it came. The call above, with "base64", stores the decoded JSON.
    QVERIFY(rig.run("addfiletorecord", {{"extension", "b64.txt"}, {"format", "BASE64"}, {"body", json.toBase64()}}).ok);
    QByteArray bytes(1000000, '\0');
    // 7 and 256 share no factor, so the values run through all 256 bytes, among them zero, line
    // ends and bytes that are not valid UTF-8. A detour through text would change them.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 256);
    // In this form the body is stored as it is, although "format" asks for Base64; the check of
    // .gamelog below depends on that.
    QVERIFY(rig.runWithBody("addfiletorecord", {{"extension", "gamelog"}, {"format", "base64"}}, bytes).ok);

    const ApiRecordsRig::Reply reply = rig.run("stoprecord");
    QVERIFY(reply.ok);
    QVERIFY(!rig.core()->isRecording());
    QVERIFY(!reply.result.contains("error"));
    QCOMPARE(reply.result["baseName"].toString(), QStringLiteral("session"));
    const QJsonArray files = reply.result["files"].toArray();
    // The record's own files come first, then the attachments in the order they were added.
    QCOMPARE(typesOf(files), QStringList({"edf", "spectrum", "log", "kvd", "json", "txt", "gamelog"}));
    const QString base = rig.dataFolder() + QStringLiteral("session");
    // Matches the types above index by index, since the type "txt" alone does not tell that the
    // file is session.b64.txt.
    const QStringList suffixes{".edf", ".spectrum", ".log", ".kvd", ".json", ".b64.txt", ".gamelog"};
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(decoded(files[i]["data"]), fileBytes(base + suffixes[i]));
    QCOMPARE(fileBytes(base + ".json"), json);
    QCOMPARE(fileBytes(base + ".b64.txt"), json.toBase64());
    QCOMPARE(fileBytes(base + ".gamelog"), bytes);
    // The message must appear once: none would mean the stop did not pass through the command's
    // own path, two that it ran twice.
    QVERIFY(TestSupport::capturedDebug().filter("STOP ON WEB COMMAND").size() == 1);

    // The EDF: montage names, rate, 8 s of data and the pause.
    const QJsonObject edf = reference("record_read.py", {base + ".edf"})[0].toObject();
    QCOMPARE(edf["ch_names"].toArray().toVariantList(),
             QVariantList({"O1", "T3", "Fp1", "Fp2", "T4", "O2"}));
    QCOMPARE(edf["sfreq"].toDouble(), 250.0);
    // 8 seconds at 250 Hz are 2000 samples. One second of difference is allowed, so 1750 to 2250
    // pass.
    QVERIFY(qAbs(edf["n_times"].toInt() - 8 * 250) <= 250);
    QStringList annotations;
    for (const QJsonValue &annotation : edf["annotations"].toArray())
        annotations << annotation["description"].toString();
    QVERIFY2(annotations.contains("PAUSED 2.0s"), qPrintable(annotations.join('|')));

    // The log: "<ms>\t<name>\t<value>" lines in order.
    QStringList names;
    for (const QByteArray &line : fileBytes(base + ".log").split('\n')) {
        // The file ends with a line break, so the split leaves an empty last piece.
        if (line.isEmpty())
            continue;
        // The split at "\n" leaves a "\r", which chopped(1) removes. A line without a value still
        // gives three fields, the last one empty, as "StopRecord" does.
        const QList<QByteArray> fields = line.chopped(1).split('\t');
        QCOMPARE(fields.size(), 3);
        names << QString::fromUtf8(fields[1]);
    }
    // Just the two ends of the log are compared. What stands between them, such as the User item
    // added above, may change without failing the test.
    QCOMPARE(names.mid(0, 2), QStringList({"Device", "Date"}));
    const QStringList tail{"RECORD_PAUSE", "PAUSED", "RECORD_CONTINUE", "Annotation", "StopRecord"};
    QCOMPARE(names.mid(names.size() - tail.size()), tail);

    // The KVD table and the spectrum file with independent readers.
    const QJsonObject kvd = reference("kvd_csv.py", {base + ".kvd"}).toObject();
    const QVariantList headers = kvd["headers"].toArray().toVariantList();
    QCOMPARE(headers.first().toString(), QStringLiteral("timestamp"));
    QVERIFY(headers.contains("alpha_O1") && headers.contains("spectrum_power_O2") && headers.contains("meditation"));
    QVERIFY(!kvd["rows"].toArray().isEmpty());
    const QJsonObject spectrum = reference("spectrum_struct.py", {base + ".spectrum"}).toObject();
    QCOMPARE(spectrum["magic"].toString(), QStringLiteral("KSPX"));
    // The same count as the six montage names read from the EDF file.
    QCOMPARE(spectrum["channels"].toInt(), 6);
}

void RecordingCommandsTest::rawBdfFollowsEdf()
{
    ApiRecordsRig rig;
    // Switched on before the start, so the record is opened with its raw file beside the EDF file.
    rig.model()->settings()->setRecordRawEDFAlongside(true);
    QVERIFY(rig.startDevice(250));
    QVERIFY(rig.run("startrecord", {{"path", "raw"}}).ok);
    rig.feed(2);
    const ApiRecordsRig::Reply reply = rig.run("stoprecord");
    // Set back before the first check on the reply, because a failing check returns at once and
    // would skip this line.
    rig.model()->settings()->setRecordRawEDFAlongside(false);
    QVERIFY(reply.ok);
    const QJsonArray files = reply.result["files"].toArray();
    // The raw file comes directly after the EDF file and before the log. Its type is "bdf",
    // although the name on disk ends in .raw.bdf.
    QCOMPARE(typesOf(files), QStringList({"edf", "bdf", "log", "kvd"}));
    const QString bdf = rig.dataFolder() + "raw.raw.bdf";
    QCOMPARE(decoded(files[1]["data"]), fileBytes(bdf));
    const QJsonObject read = reference("record_read.py", {bdf})[0].toObject();
    QCOMPARE(read["ch_names"].toArray().size(), 6);
    // Without a pause the count is exact: 2 seconds at 250 Hz are 500 samples.
    QCOMPARE(read["n_times"].toInt(), 2 * 250);
}

void RecordingCommandsTest::secondStartStopsTheFirst()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice(250));
    QVERIFY(rig.run("startrecord", {{"path", "first"}}).ok);
    rig.feed(2);
    // No stoprecord in between: the start itself has to close the first record, with all its
    // files, before it opens the second.
    QVERIFY(rig.run("startrecord", {{"path", "second"}}).ok);
    QVERIFY(rig.core()->isRecording());
    // The name is the full path without an extension, and it already points to the new record
    // while that is still running.
    QCOMPARE(rig.core()->lastRecordFileName(), rig.dataFolder() + "second");
    rig.feed(1);
    // The first record is complete on disk.
    const QString first = rig.dataFolder() + "first";
    // StopRecord as the last line, with an empty value, shows that the log was ended in the
    // regular way and not cut off.
    QVERIFY(fileBytes(first + ".log").endsWith("\tStopRecord\t\r\n"));
    QVERIFY(QFile::exists(first + ".kvd"));
    // 500 samples are the 2 seconds fed before the second start; the second fed afterwards must
    // not have reached this file.
    QCOMPARE(reference("record_read.py", {first + ".edf"})[0]["n_times"].toInt(), 2 * 250);
    const ApiRecordsRig::Reply reply = rig.run("stoprecord");
    QCOMPARE(reply.result["baseName"].toString(), QStringLiteral("second"));
}

// Two clients stop the record at once, each on its own connection's thread: one gets the files,
// the other hears that no record runs, never a failure without a reason.
void RecordingCommandsTest::simultaneousStopsBothAnswer()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice(250));
    QVERIFY(rig.run("startrecord", {{"path", "both"}}).ok);
    rig.feed(2);
    // Each thread writes its own element, and this thread reads them after the joins, so the array
    // needs no lock. The counter is read while the threads still run and is therefore atomic.
    ApiRecordsRig::Reply replies[2];
    std::atomic<int> done{0};
    std::thread clients[2];
    for (int i = 0; i < 2; ++i)
        clients[i] = std::thread([&rig, &replies, &done, i] {
            replies[i] = rig.run("stoprecord");
            ++done;
        });
    // The engine's thread (this one) takes neither stop before both clients have seen the record
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // This wait processes events, and the two stops are carried out there. Joining the threads
    // first would block this thread, which the clients are waiting for, and neither would come
    // back.
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), 2, 20000);
    for (std::thread &client : clients)
        client.join();
    // Which client wins is open, so the successful reply is moved to index 0 before the two are
    // told apart.
    if (!replies[0].ok)
        std::swap(replies[0], replies[1]);
    QVERIFY(replies[0].ok);
    QCOMPARE(replies[0].result["baseName"].toString(), QStringLiteral("both"));
    QVERIFY(!replies[1].ok);
    QCOMPARE(replies[1].result["error"].toString(), QStringLiteral("Record has not been started"));
}

// An empty "created" means the start must be refused. The exception is the last row, where the
// path is empty as well and the test looks at that first.
void RecordingCommandsTest::startPathsStayInsideTheDataFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("created"); // the EDF file made, relative to the data folder
    const QString refused;
    QTest::newRow("parent") << "../x" << refused;
    QTest::newRow("deeper parent") << "a/../../x" << refused;
    QTest::newRow("absolute") << (outsideFolder() + "/x") << refused;
    // In a Unix file name a backslash is an ordinary character, yet it is refused here like a
    // separator.
    QTest::newRow("backslash parent") << "..\\x" << refused;
    QTest::newRow("drive") << "C:/x" << refused;
    // A single space is not the same as no path: it is refused, while a missing path gets a name
    // made for it.
    QTest::newRow("blank") << " " << refused;
    QTest::newRow("folder link") << "outlink/x" << refused;
    QTest::newRow("file link") << "filelink" << refused;
    QTest::newRow("dangling link") << "dangling" << refused;
    // Neither folder exists, so the start has to create both.
    QTest::newRow("sub-folders") << "sub/deeper/x" << "sub/deeper/x.edf";
    // Full paths inside the data folder, as the data folder itself names it.
    QTest::newRow("full path inside") << "@data@full" << "full.edf";
    QTest::newRow("full path with parent") << "@data@../x" << refused;
    QTest::newRow("full path with a doubled slash") << "@data@/full" << "full.edf";
    QTest::newRow("full path through a link to the data folder") << "@link@/full" << "full.edf";
    // The path would end up inside the data folder, but ".." is refused wherever it stands, as in
    // the row below. Whether it leads out does not matter.
    QTest::newRow("full path with dots inside") << "@data@a/../full" << refused;
    QTest::newRow("dots inside") << "a/../b" << refused;
    QTest::newRow("no path") << "" << "";
}

void RecordingCommandsTest::startPathsStayInsideTheDataFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, created);
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    QDir(outsideFolder()).removeRecursively();
    QVERIFY(writeFile(outsideFolder() + "/canary.txt", "canary"));
    QVERIFY(QFile::link(outsideFolder(), rig.dataFolder() + "outlink"));
    // target.edf does not exist, so writing through this link would create it outside, and the
    // snapshot would show a new file.
    QVERIFY(QFile::link(outsideFolder() + "/target.edf", rig.dataFolder() + "filelink.edf"));
    QVERIFY(QFile::link(outsideFolder() + "/missing/gone", rig.dataFolder() + "dangling.log"));
    // Leads the other way, from outside into the data folder. A full path through it is accepted,
    // because the place it ends at counts and not its spelling.
    QVERIFY(QFile::link(rig.dataFolder(), outsideFolder() + "/datalink"));
    const QMap<QString, QByteArray> outside = snapshot(outsideFolder());
    const QMap<QString, QByteArray> home = snapshot(QDir::homePath());

    // The data folder's path ends in a slash, so "@data@full" becomes a plain full path and
    // "@data@/full" one with a doubled slash.
    path.replace("@data@", rig.dataFolder()).replace("@link@", outsideFolder() + "/datalink");
    QMap<QString, QString> args;
    // For the empty row the argument is left out altogether, which is what makes the engine choose
    // the name.
    if (!path.isEmpty())
        args.insert("path", path);
    const ApiRecordsRig::Reply reply = rig.run("startrecord", args);
    // Fed and stopped whatever the reply was. Had a refused start opened a record after all, its
    // files would be complete on disk when the snapshots are compared.
    rig.feed(1.2);
    rig.run("stoprecord");
    QCOMPARE(snapshot(outsideFolder()), outside);
    if (path.isEmpty()) {
        QVERIFY(reply.ok);
        // The name is made at run time, so just the folder and its first two characters can be
        // checked.
        QVERIFY(rig.core()->lastRecordFileName().startsWith(rig.dataFolder() + "20"));
    } else if (created.isEmpty()) {
        QVERIFY(!reply.ok);
        QCOMPARE(reply.result, QJsonObject({{"error", "Record path must stay inside the data folder"}}));
        QCOMPARE(snapshot(QDir::homePath()), home);
    } else {
        QVERIFY(reply.ok);
        QVERIFY(QFileInfo(rig.dataFolder() + created).size() > 256);
    }
}

void RecordingCommandsTest::refusedStartIsAnError()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    // A folder already holds the name under which the EDF file is written at first, so opening
    // that file must fail.
    QVERIFY(QDir().mkpath(rig.dataFolder() + "blocked.edf.part")); // the EDF file cannot be made
    // A record is running when the failing start arrives. The last check of this test shows the
    // price: that record is ended and is not taken up again.
    QVERIFY(rig.run("startrecord", {{"path", "running"}}).ok);
    const ApiRecordsRig::Reply reply = rig.run("startrecord", {{"path", "blocked"}});
    QVERIFY(!reply.ok);
    QCOMPARE(reply.result.keys(), QStringList{"error"});
    // The reason names the file that could not be made.
    const QString error = reply.result.value("error").toString();
    QVERIFY2(error.startsWith("Record was not started: cannot write ") && error.contains("blocked.edf.part"),
             qPrintable(error));
    QVERIFY(!rig.core()->isRecording());
}

// The limit is 255 bytes in UTF-8. 241 + 14 = 255 fits and 242 + 14 = 256 does not; 120 letters of
// two bytes give 240 + 14 = 254, while 121 give 256.
void RecordingCommandsTest::longNamesKeepEveryFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // The longest file name is the base's plus ".spectrum.part" (14 bytes); a Russian letter takes two.
    QTest::newRow("241 Latin letters fit") << QString(241, QChar('a')) << true;
    QTest::newRow("242 Latin letters") << QString(242, QChar('a')) << false;
    QTest::newRow("120 Russian letters fit") << QString(120, QChar(0x0436)) << true;
    QTest::newRow("121 Russian letters") << QString(121, QChar(0x0436)) << false;
}

// A name is taken only when every file of the record can carry it, the raw and spectrum files too.
void RecordingCommandsTest::longNamesKeepEveryFile()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    ApiRecordsRig rig;
    // Both extra files are switched on, since the spectrum file has the longest ending and the
    // limit is reached through it.
    rig.model()->settings()->setRecordSpectrumsFile(true);
    rig.model()->settings()->setRecordRawEDFAlongside(true);
    QVERIFY(rig.startDevice());
    const ApiRecordsRig::Reply reply = rig.run("startrecord", {{"path", name}});
    QCOMPARE(reply.ok, taken);
    if (!taken) {
        QCOMPARE(reply.result, QJsonObject({{"error", "Record name is too long: the names of its files would pass 255 bytes"}}));
        QVERIFY(!rig.core()->isRecording());
        // Searching by the first 100 letters also finds a file whose name was cut short, so the
        // refused start must have left nothing of the kind.
        QCOMPARE(QDir(rig.dataFolder()).entryList({name.left(100) + "*"}), QStringList());
        return;
    }
    rig.feed(2.2);
    QVERIFY(rig.run("stoprecord").ok);
    for (const char *suffix : {".edf", ".raw.bdf", ".spectrum", ".kvd", ".log"})
        QVERIFY2(QFileInfo(rig.dataFolder() + name + suffix).size() > 0, suffix);
}

void RecordingCommandsTest::attachedFiles()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    QVERIFY(rig.run("startrecord", {{"path", "att"}}).ok);
    const QString base = rig.dataFolder() + "att";
    // The cases run in order against one record, and the refused ones come first. They use "txt"
    // or no extension, so the missing att.txt afterwards proves that they wrote nothing.
    struct Case {
        QMap<QString, QString> args;
        bool ok;
        QString error;
    };
    // A missing argument and an empty one get the same answer, for the body as well as for the
    // extension.
    const Case cases[] = {
        {{{"extension", "txt"}}, false, "Provide file body in 'body' argument"},
        {{{"extension", "txt"}, {"body", ""}}, false, "Provide file body in 'body' argument"},
        {{{"body", "x"}}, false, "Provide file 'extension' argument"},
        {{{"extension", ""}, {"body", "x"}}, false, "Provide file 'extension' argument"},
        {{{"extension", "csv"}, {"body", "a;b\n1;2"}}, true, ""},
        {{{"extension", "Answers.TXT"}, {"body", "привет"}}, true, ""},
    };
    for (const Case &c : cases) {
        const ApiRecordsRig::Reply reply = rig.run("addfiletorecord", c.args);
        QCOMPARE(reply.ok, c.ok);
        QCOMPARE(reply.result.value("error").toString(), c.error);
    }
    QVERIFY(!QFile::exists(base + ".txt"));
    QCOMPARE(fileBytes(base + ".csv"), QByteArray("a;b\n1;2"));
    // The extension keeps its letter case in the file name, unlike the "set" of the records
    // command, which turns it into small letters. The text is stored as UTF-8.
    QCOMPARE(QString::fromUtf8(fileBytes(base + ".Answers.TXT")), QStringLiteral("привет"));
    // The body form: no extension is the same error; "format" and "body" play no part.
    const ApiRecordsRig::Reply noExtension = rig.runWithBody("addfiletorecord", {}, "x");
    QCOMPARE(noExtension.result, QJsonObject({{"error", "Provide file 'extension' argument"}}));
    // Decoded, the body would be the two letters "hi" and the argument "x". The file holds the
    // four characters "aGk=", so neither was used.
    QVERIFY(rig.runWithBody("addfiletorecord", {{"extension", "bin"}, {"format", "base64"}, {"body", "eA=="}}, "aGk=").ok);
    QCOMPARE(fileBytes(base + ".bin"), QByteArray("aGk="));
    // After the stop a file still goes beside the last record, and is not listed by a later stop.
    rig.feed(1.2);
    QVERIFY(rig.run("stoprecord").ok);
    // The target is the last record's name, which the engine still knows after the stop, so no
    // record has to be running.
    QVERIFY(rig.run("addfiletorecord", {{"extension", "late"}, {"body", "y"}}).ok);
    QCOMPARE(fileBytes(base + ".late"), QByteArray("y"));
}

// An empty "record" means the test takes sub/kept, where neither settings nor web page are near,
// so the refusal must come from the extension itself.
void RecordingCommandsTest::refusedExtensionsLeaveTheRecordAlone_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("record");
    const QString notAllowed = QStringLiteral("Extension not allowed");
    // Beside a record at the top of the data folder or in the web page's folder, a file could
    // replace the program's settings or its page.
    QTest::newRow("settings file") << "xml" << RecordPaths::ProgramFileError << "MentalStateActions";
    // Both the record's name and the extension differ from the file on disk in letter case, and
    // the answer is still that of a program file.
    QTest::newRow("settings file in other letters") << "XML" << RecordPaths::ProgramFileError << "mentalstateactions";
    QTest::newRow("web page") << "html" << RecordPaths::ProgramFileError << "http/index";
    QTest::newRow("parent") << "../x" << notAllowed << QString();
    QTest::newRow("folder") << "a/b" << notAllowed << QString();
    QTest::newRow("backslash") << "a\\b" << notAllowed << QString();
    // From here to "part file" the extensions are those of the record's own files. Accepted, an
    // attachment would replace a file that the engine is still writing.
    QTest::newRow("log") << "log" << notAllowed << QString();
    QTest::newRow("LOG") << "LOG" << notAllowed << QString();
    QTest::newRow("edf") << "edf" << notAllowed << QString();
    QTest::newRow("Edf") << "Edf" << notAllowed << QString();
    QTest::newRow("raw.bdf") << "raw.bdf" << notAllowed << QString();
    QTest::newRow("bdf") << "bdf" << notAllowed << QString();
    QTest::newRow("kvd") << "kvd" << notAllowed << QString();
    QTest::newRow("spectrum") << "SPECTRUM" << notAllowed << QString();
    QTest::newRow("part file") << "edf.part" << notAllowed << QString();
    // An empty extension counts as a missing one and is asked for, so its text differs from the
    // neighbouring rows.
    QTest::newRow("empty") << "" << "Provide file 'extension' argument" << QString();
    // 300 characters are past the 255 bytes a file name may have, even before the record's name is
    // added.
    QTest::newRow("300 characters") << QString(300, 'a') << notAllowed << QString();
    QTest::newRow("dot") << "." << notAllowed << QString();
    // Joined to the record's name this would give two dots in a row, kept..json.
    QTest::newRow("leading dot") << ".json" << notAllowed << QString();
}

void RecordingCommandsTest::refusedExtensionsLeaveTheRecordAlone()
{
    QFETCH(QString, extension);
    QFETCH(QString, error);
    QFETCH(QString, record);
    ApiRecordsRig rig;
    // The settings file and the page exist before the record starts, so a replacement would change
    // the snapshot and not merely add a file.
    QVERIFY(writeFile(rig.dataFolder() + "MentalStateActions.xml", "<kept/>")
            && writeFile(rig.dataFolder() + "http/index.html", "kept"));
    QVERIFY(rig.startDevice());
    QVERIFY(rig.run("startrecord", {{"path", record.isEmpty() ? QStringLiteral("sub/kept") : record}}).ok);
    rig.feed(1.2);
    // Paused, the files hold what was fed and take nothing more while they are compared.
    QVERIFY(rig.core()->pauseRecord());
    const QMap<QString, QByteArray> before = snapshot(QDir::homePath());
    // Both ways of calling the command have to refuse with the same text; a check in one of them
    // alone would fail here.
    for (bool withBody : {false, true}) {
        const QMap<QString, QString> args{{"extension", extension}, {"body", "damage"}};
        const ApiRecordsRig::Reply reply = withBody ? rig.runWithBody("addfiletorecord", args, "damage")
                                                    : rig.run("addfiletorecord", args);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.result, QJsonObject({{"error", error}}));
    }
    QCOMPARE(snapshot(QDir::homePath()), before);
    const ApiRecordsRig::Reply stop = rig.run("stoprecord");
    // The record is still whole after the refusals: it stops in the regular way and its reply
    // lists its own three files and no attachment.
    QCOMPARE(typesOf(stop.result["files"].toArray()), QStringList({"edf", "log", "kvd"}));
}

// The device runs and the arguments are complete, so the one thing missing is a record. The error
// must name that and not the device.
void RecordingCommandsTest::attachingNeedsAStartedRecord()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    const ApiRecordsRig::Reply reply = rig.run("addfiletorecord", {{"extension", "json"}, {"body", "{}"}});
    QVERIFY(!reply.ok);
    QCOMPARE(reply.result, QJsonObject({{"error", "No record was started yet"}}));
}

void RecordingCommandsTest::replyLimitLeavesOutWhatDoesNotFit()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice(250));
    // Makes a three-second record and returns the reply to its stop. The name stays the same, so
    // each call replaces the files of the one before.
    auto record = [&rig] {
        rig.run("startrecord", {{"path", "limited"}});
        rig.feed(3);
        return rig.run("stoprecord");
    };
    const ApiRecordsRig::Reply full = record();
    QCOMPARE(typesOf(full.result["files"].toArray()), QStringList({"edf", "log", "kvd"}));
    // Read now, because the next record overwrites the file. Equal lengths at equal rate give EDF
    // files of equal size, which is what lets this number serve as the limit.
    const qint64 edfSize = QFileInfo(rig.dataFolder() + "limited.edf").size();
    const QString base = rig.dataFolder() + "limited";

    // Room for the EDF file alone: the stop happens, the rest is named in "error".
    RecordFilesReply::setLimitBytes(edfSize);
    const ApiRecordsRig::Reply limited = record();
    QVERIFY(limited.ok);
    QVERIFY(!rig.core()->isRecording());
    QCOMPARE(typesOf(limited.result["files"].toArray()), QStringList({"edf"}));
    QCOMPARE(decoded(limited.result["files"][0]["data"]), fileBytes(base + ".edf"));
    QCOMPARE(limited.result["baseName"].toString(), QStringLiteral("limited"));
    // The sizes are read from the files of this second record, and the messages must follow the
    // order of the files in the reply.
    QCOMPARE(limited.result["error"].toString(),
             QStringLiteral("log is too large to send (%1 bytes). kvd is too large to send (%2 bytes). ")
                 .arg(QFileInfo(base + ".log").size())
                 .arg(QFileInfo(base + ".kvd").size()));

    // Room for nothing: still stopped, "result" false.
    RecordFilesReply::setLimitBytes(10);
    const ApiRecordsRig::Reply nothing = record();
    QVERIFY(!nothing.ok);
    QVERIFY(!rig.core()->isRecording());
    QVERIFY(nothing.result["files"].toArray().isEmpty());
    QVERIFY(nothing.result["error"].toString().startsWith("edf is too large to send ("));
}

void RecordingCommandsTest::largeStopKeepsTheGuiThreadRunning()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    QVERIFY(rig.run("startrecord", {{"path", "large"}}).ok);
    rig.feed(1.2);
    // 40 million bytes make reading and encoding take long enough for other events to fall into
    // it. One byte in each block of 4096 is set, so blocks that changed places would show in the
    // comparison.
    QByteArray large(40000000, '\0');
    for (int i = 0; i < large.size(); i += 4096)
        large[i] = char(i / 4096);
    QVERIFY(rig.runWithBody("addfiletorecord", {{"extension", "gamelog"}}, large).ok);

    // While the files are read and encoded, the GUI thread's events go on: timers fire and the
    // engine answers a call another thread hands to it.
    int ticks = 0;
    QTimer ticker;
    // The timer fires in this thread, so a plain int is enough for the count.
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    std::atomic<bool> handedOver{false};
    std::thread other;
    // A timer of 0 ms fires as soon as an event loop runs, and the next one to run is the loop
    // inside stoprecord. The other thread therefore starts during the stop and not before it.
    QTimer::singleShot(0, [&] {
        other = std::thread([&] { handedOver = !rig.core()->pauseRecord(); }); // no record: false
    });
    const ApiRecordsRig::Reply reply = rig.run("stoprecord");
    ticker.stop();
    // Read directly after the stop, before the wait below processes events again. Later the call
    // could have been answered outside the stop, and the flag would prove nothing.
    const bool servedDuringStop = handedOver.load();
    // joinable() tells whether the timer has started the thread at all. The wait goes on
    // processing events, which a call still waiting for this thread needs before join() can
    // return.
    QTRY_VERIFY_WITH_TIMEOUT(other.joinable() && handedOver.load(), 30000);
    other.join();
    // Checked after the join on purpose: a failing check returns at once, and destroying a thread
    // that is not joined ends the whole program.
    QVERIFY(servedDuringStop);
    QVERIFY(reply.ok);
    QCOMPARE(typesOf(reply.result["files"].toArray()).last(), QStringLiteral("gamelog"));
    QCOMPARE(decoded(reply.result["files"].toArray().last()["data"]), large);
    QVERIFY2(ticks > 0, "no timer fired during the stop");
}

// The reply must be complete even if the application is told to quit while the stop is still
// reading files.
void RecordingCommandsTest::stopWhileTheApplicationQuits()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    QVERIFY(rig.run("startrecord", {{"path", "quitting"}}).ok);
    rig.feed(1.2);
    // 20 million bytes keep the stop busy with reading, so the quit queued next arrives in the
    // middle of it.
    QVERIFY(rig.runWithBody("addfiletorecord", {{"extension", "gamelog"}}, QByteArray(20000000, 'q')).ok);
    // The quit ends the loop the stop waits in before its files are read.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    const ApiRecordsRig::Reply reply = rig.run("stoprecord");
    // A quit leaves later loops ending at once until the application's own loop has run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // With the exit already queued this loop ends almost at once. It runs before the checks, so a
    // failing one does not leave the tests that follow with loops that end early.
    QCoreApplication::exec();
    QVERIFY(reply.ok);
    // All four files are there, the attachment in full length, so the stop waited for its files
    // although its event loop had been ended.
    QCOMPARE(typesOf(reply.result["files"].toArray()), QStringList({"edf", "log", "kvd", "gamelog"}));
    QCOMPARE(decoded(reply.result["files"].toArray().last()["data"]).size(), 20000000);
}

// Needs the application object that main creates beforehand: the rig's engine, the timers and the
// waits in these tests run on its events.
int runRecordingCommandsTests(int argc, char **argv)
{
    RecordingCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recording_commands.moc"

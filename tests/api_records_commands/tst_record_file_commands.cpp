// records, getuserrecords and existingfiles against a data folder the test lays out, the refusals
// of paths that leave it, the record being written, and the catalogue entries of the section.
#include "ApiRecordsRig.h"

#include "api/commands/RecordFilesReply.h"
#include "api/commands/RecordPaths.h"
#include "api/server/ReplyText.h"
#include "core/engine/CortexCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTranslator>
#include <QtTest>

using namespace RecordsTest;

using Args = QMap<QString, QString>;

namespace {

// QJsonObject keeps its keys sorted, so the compact text is the same on each run and an expected
// reply can be written as one literal. Its keys must stand in that order: "error" before "files"
// before "path".
QByteArray text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Base64 is plain ASCII, so Latin-1 loses nothing. A string literal passed here ends at its first
// zero byte; "\x01\x02" is two bytes and gives "AQI=".
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Lies directly in the home folder, so a snapshot of the home folder covers it too. The test that
// uses it empties it first and lays it out again.
QString outsideFolder()
{
    return QDir::homePath() + QStringLiteral("/outside");
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot ending in _data supplies the
// rows of the slot it is named after, and init runs before each row, so no row may count on files
// an earlier one left.
class RecordFileCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void catalogueEntries();
    void listing_data();
    void listing();
    void getAndDelete_data();
    void getAndDelete();
    void set_data();
    void set();
    void pathsStayInsideTheDataFolder_data();
    void pathsStayInsideTheDataFolder();
    void programFilesAreKept_data();
    void programFilesAreKept();
    void recordBeingWritten();
    void getFollowsTheReplyLimit();
    void userRecords();
    void existingFiles();
};

void RecordFileCommandsTest::init()
{
    ApiRecordsRig::clearDataFolder();
    // The limit is static and outlives a rig. getFollowsTheReplyLimit ends with it raised to
    // 6000000000, and this line keeps that from reaching the next test.
    RecordFilesReply::setLimitBytes(RecordFilesReply::DefaultLimitBytes);
}

// Pins the names, order, shared category and secrecy of the commands, then reads some descriptions
// in English and in Russian from the same rig.
void RecordFileCommandsTest::catalogueEntries()
{
    ApiRecordsRig rig;
    QStringList names;
    for (HTWSCommand *command : rig.commands()) {
        names << command->name();
        QVERIFY(command->category() != nullptr);
        QCOMPARE(command->category(), rig.commands().first()->category());
        // Here existingfiles alone has to be secret; a second secret command, or existingfiles
        // losing the mark, fails the loop.
        QCOMPARE(command->isSecret(), command->name() == QLatin1String("existingfiles"));
    }
    // The order counts as well as the names, so a command added to the section has to be entered
    // here at its own place.
    QCOMPARE(names, QStringList({"startrecord", "stoprecord", "pauserecord", "continuerecord", "addfiletorecord",
                                 "getuserrecords", "records", "existingfiles"}));
    QCOMPARE(rig.command("startrecord")->getDescription(), QStringLiteral("Starts data recording"));
    QCOMPARE(rig.command("startrecord")->getArgumentDescriptions().keys(), QStringList({"path"}));
    QCOMPARE(rig.command("stoprecord")->getReturnsDescriptions().keys(), QStringList({"baseName", "files"}));
    QCOMPARE(rig.command("records")->getDescription(), QStringLiteral("Returns records"));
    QVERIFY(rig.command("pauserecord")->getDescription().isEmpty());

    QTranslator russian;
    // The translation is read from the program's resources, so the test binary must have the
    // compiled .qm file linked in.
    QVERIFY(russian.load(QStringLiteral(":/translations/KorvantisPro_ru_RU.qm")));
    QCoreApplication::installTranslator(&russian);
    // The commands were built before the translator was installed, so a Russian text here proves
    // that descriptions are looked up at the call and not kept from construction. The texts are
    // collected first and compared after the translator is gone, because a failing comparison
    // returns at once and would skip its removal.
    const QString start = rig.command("startrecord")->getDescription();
    const QString files = rig.command("stoprecord")->getReturnsDescriptions().value("files");
    const QString user = rig.command("getuserrecords")->getDescription();
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(start, QStringLiteral("Начинает запись данных"));
    QVERIFY(files.startsWith(QStringLiteral("Массив записанных файлов")));
    QCOMPARE(user, QStringLiteral("Возвращает записи пользователя"));
}

// All rows expect the same listing: a missing action means "files", the letter case of the action
// does not matter, and a path given with it is ignored.
void RecordFileCommandsTest::listing_data()
{
    QTest::addColumn<Args>("args");
    QTest::newRow("no action") << Args();
    QTest::newRow("files") << Args{{"action", "files"}};
    QTest::newRow("FILES") << Args{{"action", "FILES"}, {"path", "ignored"}};
}

void RecordFileCommandsTest::listing()
{
    QFETCH(Args, args);
    ApiRecordsRig rig;
    // With no record in the data folder the reply is an empty array and not an error. This relies
    // on init having cleared the folder.
    QCOMPARE(text(rig.run("records", args).result), QByteArray("{\"files\":[]}"));
    const QString folder = rig.dataFolder();
    // "a" and "A" are two records, so the test needs a file system that tells letter case apart.
    // b.spectrum and b.raw.bdf are no kinds the listing names, which leaves b with "edf" alone,
    // and sub/c.edf stays out because sub-folders are not searched.
    for (const char *name : {"a.edf", "a.log", "A.kvd", "b.edf", "b.spectrum", "b.raw.bdf", "sub/c.edf"})
        QVERIFY(writeFile(folder + name, "x"));
    const ApiRecordsRig::Reply reply = rig.run("records", args);
    QVERIFY(reply.ok);
    QCOMPARE(text(reply.result), QByteArray("{\"files\":[{\"files\":[\"kvd\"],\"path\":\"A\"},"
                                            "{\"files\":[\"edf\",\"log\"],\"path\":\"a\"},"
                                            "{\"files\":[\"edf\"],\"path\":\"b\"}]}"));
}

// Each row gives the arguments, the success flag, the exact reply text and the files left on disk,
// so a refusal that still deleted something would fail on the last column.
void RecordFileCommandsTest::getAndDelete_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("left"); // files of record a after the call
    const QStringList all{"a.edf", "a.gamelog", "a.kvd", "a.log"};
    const QByteArray e = b64("EDF").toLatin1(), l = b64("LOG").toLatin1(), k = b64("KVD").toLatin1(),
                     g = b64("GAME").toLatin1();
    QTest::newRow("get, all kinds") << Args{{"action", "get"}, {"path", "a"}} << true
                                    << "{\"files\":{\"edf\":\"" + e + "\",\"gamelog\":\"" + g + "\",\"kvd\":\"" + k
                                           + "\",\"log\":\"" + l + "\"},\"path\":\"a\"}"
                                    << all;
    // The list is split at ";", its empty part is skipped and letter case is ignored, so
    // "EDF;;log" asks for edf and log. The reply names the kinds in small letters.
    QTest::newRow("get, extensions") << Args{{"action", "get"}, {"path", "a"}, {"extensions", "EDF;;log"}} << true
                                     << "{\"files\":{\"edf\":\"" + e + "\",\"log\":\"" + l + "\"},\"path\":\"a\"}"
                                     << all;
    // "extension" adds to "extensions" and does not replace it: edf and log from the list plus kvd
    // make three files. The action in capitals is accepted as well.
    QTest::newRow("get, extension added")
        << Args{{"action", "GET"}, {"path", "a"}, {"extensions", "EDF;;log"}, {"extension", "kvd"}} << true
        << "{\"files\":{\"edf\":\"" + e + "\",\"kvd\":\"" + k + "\",\"log\":\"" + l + "\"},\"path\":\"a\"}" << all;
    // Each refusal says why.
    QTest::newRow("get, no record kind") << Args{{"action", "get"}, {"path", "a"}, {"extension", "bdf"}} << false
                                         << QByteArray("{\"error\":\"None of the extensions is a kind of record file: edf, kvd, gamelog, log, kvx\",\"path\":\"a\"}") << all;
    // A record that does not exist and, in the next row, a record that lacks the requested kind
    // give the same error text; just the echoed path differs.
    QTest::newRow("get, no such record") << Args{{"action", "get"}, {"path", "zz"}} << false
                                         << QByteArray("{\"error\":\"No file of the record was found\",\"path\":\"zz\"}") << all;
    QTest::newRow("get, no such kind of it") << Args{{"action", "get"}, {"path", "a"}, {"extension", "kvx"}} << false
                                             << QByteArray("{\"error\":\"No file of the record was found\",\"path\":\"a\"}") << all;
    QTest::newRow("get without path") << Args{{"action", "get"}} << false
                                      << QByteArray("{\"error\":\"Provide the record's 'path'\"}") << all;
    // A filter that leaves no known kind is refused. Were it taken as no filter at all, the call
    // would remove the whole record.
    QTest::newRow("delete, no record kind") << Args{{"action", "delete"}, {"path", "a"}, {"extensions", "bdf"}}
                                            << false << QByteArray("{\"error\":\"None of the extensions is a kind of record file: edf, kvd, gamelog, log, kvx\",\"path\":\"a\"}") << all;
    // "remove" is another word for "delete". Without a filter the reply has a flag for each of the
    // five kinds: kvx is false because a.kvx was never there, and the call still succeeds.
    QTest::newRow("REMOVE") << Args{{"action", "REMOVE"}, {"path", "a"}} << true
                            << QByteArray("{\"files\":{\"edf\":true,\"gamelog\":true,\"kvd\":true,\"kvx\":false,"
                                          "\"log\":true},\"path\":\"a\"}")
                            << QStringList();
    // With a filter the reply names just the kinds asked for, and the other three files stay.
    QTest::newRow("delete, filtered") << Args{{"action", "delete"}, {"path", "a"}, {"extension", "LOG"}} << true
                                      << QByteArray("{\"files\":{\"log\":true},\"path\":\"a\"}")
                                      << QStringList({"a.edf", "a.gamelog", "a.kvd"});
    // The same text is expected with and without a path, which fixes the order of the checks: the
    // action is judged before a missing path is reported.
    const QByteArray unknown("{\"error\":\"Unknown action 'move': use 'files', 'get', 'delete' or 'set'\"}");
    QTest::newRow("unknown action") << Args{{"action", "move"}, {"path", "a"}} << false << unknown << all;
    QTest::newRow("unknown action without path") << Args{{"action", "move"}} << false << unknown << all;
}

void RecordFileCommandsTest::getAndDelete()
{
    QFETCH(Args, args);
    QFETCH(bool, ok);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, left);
    ApiRecordsRig rig;
    const QString folder = rig.dataFolder();
    // Four files are of kinds the command handles, with contents that differ so that a mix-up
    // shows in the Base64 text. a.spectrum is the fifth and appears in no expected reply.
    QVERIFY(writeFile(folder + "a.edf", "EDF") && writeFile(folder + "a.log", "LOG") && writeFile(folder + "a.kvd", "KVD")
            && writeFile(folder + "a.gamelog", "GAME") && writeFile(folder + "a.spectrum", "S"));
    const ApiRecordsRig::Reply result = rig.run("records", args);
    QCOMPARE(result.ok, ok);
    QCOMPARE(text(result.result), reply);
    // Sorting by name gives the order in which the rows write their lists: edf, gamelog, kvd, log.
    // a.spectrum is taken out because the lists do not hold it.
    QStringList found = QDir(folder).entryList({"a.*"}, QDir::Files, QDir::Name);
    found.removeOne("a.spectrum");
    QCOMPARE(found, left);
}

// "file" is the place where the data would land. For an accepted row it must exist with "content";
// for a refused one it must be absent, and its empty content is not looked at.
void RecordFileCommandsTest::set_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // "TXT" ends up as a.txt, so the extension is turned into small letters before the file is
    // named.
    QTest::newRow("data") << Args{{"path", "a"}, {"extension", "TXT"}, {"data", "hello"}} << true << "" << "a.txt"
                          << QByteArray("hello");
    QTest::newRow("data64") << Args{{"path", "a"}, {"extension", "bin"}, {"data64", b64("\x01\x02")}} << true << ""
                            << "a.bin" << QByteArray("\x01\x02");
    // "eA==" decodes to "x", so finding "t" in the file shows that "data" wins when both are
    // given.
    QTest::newRow("data before data64") << Args{{"path", "a"}, {"extension", "txt"}, {"data", "t"}, {"data64", "eA=="}}
                                        << true << "" << "a.txt" << QByteArray("t");
    QTest::newRow("replaces") << Args{{"path", "old"}, {"extension", "kvx"}, {"data", "new"}} << true << "" << "old.kvx"
                              << QByteArray("new");
    QTest::newRow("sub-folder") << Args{{"path", "sub/r"}, {"extension", "gamelog"}, {"data", "g"}} << true << ""
                                << "sub/r.gamelog" << QByteArray("g");
    // The command does not create folders: "nowhere" does not exist, so the write fails and is
    // reported. Compare "sub-folder" above, whose folder set() lays out beforehand.
    QTest::newRow("missing folder") << Args{{"path", "nowhere/r"}, {"extension", "txt"}, {"data", "g"}} << false
                                    << "File could not be written" << "nowhere/r.txt" << QByteArray();
    QTest::newRow("no data") << Args{{"path", "a"}, {"extension", "txt"}} << false << "Provide 'data' or 'data64'"
                             << "a.txt" << QByteArray();
    // The plural "extensions", which get and delete accept, does not count here, since a set
    // writes one file and needs its one extension.
    QTest::newRow("no extension") << Args{{"path", "a"}, {"extensions", "txt"}, {"data", "x"}} << false
                                  << "Provide the file's 'extension'"
                                  << "a.txt" << QByteArray();
    QTest::newRow("parent extension") << Args{{"path", "a"}, {"extension", "../x"}, {"data", "x"}} << false
                                      << "Extension not allowed" << "x" << QByteArray();
    // Joined to the path this would read a.b/c, a file c in a folder a.b. A separator in the
    // extension would so move the target to another folder.
    QTest::newRow("folder extension") << Args{{"path", "a"}, {"extension", "b/c"}, {"data", "x"}} << false
                                      << "Extension not allowed" << "a.b/c" << QByteArray();
}

void RecordFileCommandsTest::set()
{
    QFETCH(Args, args);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    ApiRecordsRig rig;
    // old.kvx has to exist for the "replaces" row, and sub/keep is there to bring the folder sub
    // into being for the "sub-folder" row.
    QVERIFY(writeFile(rig.dataFolder() + "old.kvx", "old") && writeFile(rig.dataFolder() + "sub/keep", ""));
    QMap<QString, QString> all = args;
    all.insert("action", "set");
    const ApiRecordsRig::Reply reply = rig.run("records", all);
    QCOMPARE(reply.ok, ok);
    // A reply without "error" yields an empty string here, which is what the accepted rows expect,
    // so this line also checks that a success carries no error text.
    QCOMPARE(reply.result.value("error").toString(), error);
    // The path comes back as the client sent it, in refusals too.
    QCOMPARE(reply.result.value("path").toString(), args.value("path"));
    QCOMPARE(QFile::exists(rig.dataFolder() + file), ok);
    if (ok)
        QCOMPARE(fileBytes(rig.dataFolder() + file), content);
}

// Three actions with ten paths each make thirty rows: climbing with "..", links to a folder and to
// a file, a link with no target, absolute paths, a drive letter and an empty path.
void RecordFileCommandsTest::pathsStayInsideTheDataFolder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    for (const char *action : {"get", "delete", "set"}) {
        for (const char *path : {"../outside/canary", "../../outside/canary", "a/../../outside/canary", "outlink/canary",
                                 "filelink", "dangling", "/abs/canary", "C:/x", ""})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(action, path))) << action << path;
        // This path depends on the home folder of the run, so it cannot stand among the literals
        // above.
        QTest::newRow(qPrintable(QStringLiteral("%1 absolute outside").arg(action)))
            << action << outsideFolder() + "/canary";
    }
}

// Runs one action on one path that leads out, and requires one fixed refusal and unchanged files,
// both outside and in the whole home folder. A listing afterwards must pass over the links as
// well.
void RecordFileCommandsTest::pathsStayInsideTheDataFolder()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    ApiRecordsRig rig;
    // Rows share this folder, so it is emptied before the canaries are written again; a change
    // made by one row cannot hide in the next one's snapshot.
    QDir(outsideFolder()).removeRecursively();
    // One canary for each kind of record file plus the .txt of the call, so whichever file the
    // action would touch, there is one outside to be damaged.
    for (const char *suffix : {".edf", ".log", ".kvd", ".gamelog", ".kvx", ".txt"})
        QVERIFY(writeFile(outsideFolder() + "/canary" + suffix, "canary"));
    QVERIFY(QFile::link(outsideFolder(), rig.dataFolder() + "outlink"));
    QVERIFY(QFile::link(outsideFolder() + "/canary.edf", rig.dataFolder() + "filelink.edf"));
    QVERIFY(QFile::link(outsideFolder() + "/canary.txt", rig.dataFolder() + "filelink.txt"));
    // QFile::exists follows links and returns false for one whose target is missing, so a check by
    // existence alone would take "dangling" for a free name.
    QVERIFY(QFile::link(outsideFolder() + "/missing/gone", rig.dataFolder() + "dangling.txt"));
    QVERIFY(QFile::link(outsideFolder() + "/missing/gone", rig.dataFolder() + "dangling.log"));
    // Both snapshots must come after the links and canaries are laid out and before the command,
    // or the layout itself would count as a change.
    const QMap<QString, QByteArray> outside = snapshot(outsideFolder());
    const QMap<QString, QByteArray> home = snapshot(QDir::homePath());

    // The same arguments serve all three actions. "txt" is no kind of record file, so for get and
    // delete the expected answer also shows that the path is judged before the extensions.
    const ApiRecordsRig::Reply reply =
        rig.run("records", {{"action", action}, {"path", path}, {"extension", "txt"}, {"data", "overwritten"}});
    QVERIFY(!reply.ok);
    // The whole object is compared: a further member could tell the client whether something
    // exists outside. An empty path gets this error too, unlike a missing one, which is asked for.
    QCOMPARE(reply.result,
             QJsonObject({{"path", path}, {"error", "Record path must stay inside the data folder"}}));
    QCOMPARE(snapshot(outsideFolder()), outside);
    QCOMPARE(snapshot(QDir::homePath()), home);
    // Nor does the listing name a record with a file that leads outside, but it names the others.
    QVERIFY(writeFile(rig.dataFolder() + "mixed.edf", "edf") && writeFile(rig.dataFolder() + "plain.edf", "edf"));
    // mixed.edf is an ordinary file, but one linked file is enough to drop the whole record, so
    // "plain" remains as the single name.
    QVERIFY(QFile::link(outsideFolder() + "/canary.log", rig.dataFolder() + "mixed.log"));
    const ApiRecordsRig::Reply listing = rig.run("records", {{"action", "files"}});
    QVERIFY(listing.ok);
    QStringList listed;
    for (const QJsonValue &record : listing.result["files"].toArray())
        listed << record["path"].toString();
    QCOMPARE(listed, QStringList{"plain"});
}

// The rule these rows fix: .xml at the top of the data folder and whatever lies in http/ are
// refused in any letter case, while .xml in a sub-folder and other files at the top are accepted.
void RecordFileCommandsTest::programFilesAreKept_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("refused");
    QTest::newRow("settings") << "Settings" << "xml" << true;
    QTest::newRow("settings in other letters") << "SETTINGS" << "Xml" << true;
    QTest::newRow("virtual devices") << "VirtualDevices" << "xml" << true;
    QTest::newRow("mental-state actions") << "MentalStateActions" << "xml" << true;
    // No Other.xml exists, so the refusal goes by extension and place and not by a list of known
    // settings files.
    QTest::newRow("new settings file") << "Other" << "xml" << true;
    // "$data/" stands for the data folder, whose path is not known here; the test puts it in
    // before the call.
    QTest::newRow("full path") << "$data/Settings" << "xml" << true;
    QTest::newRow("web page") << "http/index" << "html" << true;
    QTest::newRow("new web file") << "http/js/extra" << "js" << true;
    QTest::newRow("web folder in other letters") << "HTTP/index" << "html" << true;
    QTest::newRow("xml in a sub-folder") << "sub/Settings" << "xml" << false;
    // This writes http.txt beside the folder http, not into it, so a comparison with the folder's
    // name must not stop at its letters.
    QTest::newRow("named like the web folder") << "http" << "txt" << false;
    QTest::newRow("beside a settings file") << "MentalStateActions" << "txt" << false;
}

// Any web page open in a browser on this computer can send these commands: the settings files and
// the web page stay the program's.
void RecordFileCommandsTest::programFilesAreKept()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(bool, refused);
    ApiRecordsRig rig;
    QVERIFY(writeFile(rig.dataFolder() + "MentalStateActions.xml", "<kept/>")
            && writeFile(rig.dataFolder() + "http/index.html", "kept") && writeFile(rig.dataFolder() + "sub/keep", ""));
    // replace() changes the string it is called on, so it works on a copy; the row's own path is
    // needed again below to find the written file.
    const QString name = QString(path).replace("$data/", rig.dataFolder());
    const QMap<QString, QByteArray> before = snapshot(rig.dataFolder());
    const ApiRecordsRig::Reply reply =
        rig.run("records", {{"action", "set"}, {"path", name}, {"extension", extension}, {"data", "replaced"}});
    QCOMPARE(reply.ok, !refused);
    if (refused) {
        // http/js does not exist, so for "http/js/extra" this text also shows that the refusal
        // comes before any attempt to write.
        QCOMPARE(reply.result.value("error").toString(), RecordPaths::ProgramFileError);
        QCOMPARE(snapshot(rig.dataFolder()), before);
    } else {
        QCOMPARE(fileBytes(rig.dataFolder() + path + "." + extension), QByteArray("replaced"));
    }
}

void RecordFileCommandsTest::recordBeingWritten()
{
    ApiRecordsRig rig;
    QVERIFY(rig.startDevice());
    // Starting a record creates the missing folder sub, which a "set" would not do. The device has
    // to run first, or the command is refused.
    QVERIFY(rig.run("startrecord", {{"path", "sub/live"}}).ok);
    rig.feed(1.2);
    // Paused, the files hold what was fed and take nothing more while they are compared.
    QVERIFY(rig.core()->pauseRecord());
    const QString base = rig.dataFolder() + "sub/live";
    const QMap<QString, QByteArray> before = snapshot(rig.dataFolder());
    // "./sub//live" names the same record as "sub/live", so the comparison with the running record
    // must be made on the cleaned path and not on the text sent.
    for (const QString &path : {QStringLiteral("sub/live"), QStringLiteral("./sub//live"), QStringLiteral("sub/x/../live")}) {
        for (const QString &action : {QStringLiteral("delete"), QStringLiteral("remove"), QStringLiteral("set")}) {
            // One set of arguments fits the three actions: delete and remove would take live.log,
            // and set would overwrite it with "lost".
            const ApiRecordsRig::Reply reply =
                rig.run("records", {{"action", action}, {"path", path}, {"extension", "log"}, {"data", "lost"}});
            // For these calls the reply is not examined; what counts is the snapshot after the
            // loops.
            if (path.contains(".."))
                continue; // refused as a path already
            QVERIFY(!reply.ok);
            QCOMPARE(reply.result.value("error").toString(), QStringLiteral("Record is being written"));
        }
    }
    QCOMPARE(snapshot(rig.dataFolder()), before);
    // A get returns what is written so far.
    const ApiRecordsRig::Reply get = rig.run("records", {{"action", "get"}, {"path", "sub/live"}, {"extension", "log"}});
    QVERIFY(get.ok);
    // Comparing the reply with the file is possible because the record is still paused, so the log
    // does not grow between the two reads.
    QCOMPARE(get.result["files"]["log"].toString(), b64(fileBytes(base + ".log")));
    // Once stopped, the record is the client's to remove.
    QVERIFY(rig.run("stoprecord").ok);
    QVERIFY(rig.run("records", {{"action", "delete"}, {"path", "sub/live"}}).ok);
    QVERIFY(!QFile::exists(base + ".edf"));
}

void RecordFileCommandsTest::getFollowsTheReplyLimit()
{
    ApiRecordsRig rig;
    // 100 bytes against a limit of 50 leave out the EDF file, while the 3 bytes of the log fit.
    // One file sent is enough for success, with the missing one named in "error".
    QVERIFY(writeFile(rig.dataFolder() + "big.edf", QByteArray(100, 'e')) && writeFile(rig.dataFolder() + "big.log", "log"));
    RecordFilesReply::setLimitBytes(50);
    const ApiRecordsRig::Reply reply = rig.run("records", {{"action", "get"}, {"path", "big"}});
    QVERIFY(reply.ok);
    QCOMPARE(text(reply.result), "{\"error\":\"edf is too large to send (100 bytes). \",\"files\":{\"log\":\""
                                     + b64("log").toLatin1() + "\"},\"path\":\"big\"}");
    const ApiRecordsRig::Reply none = rig.run("records", {{"action", "get"}, {"path", "big"}, {"extension", "edf"}});
    QVERIFY(!none.ok);
    // With nothing left to send the call fails. The message ends in a space because the messages
    // of several files are strung together.
    QCOMPARE(none.result.value("error").toString(), QStringLiteral("edf is too large to send (100 bytes). "));

    // Beyond what one reply can carry, a file is too large whatever limit is set (a sparse file:
    // its size costs no disk).
    QFile huge(rig.dataFolder() + "huge.edf");
    // 2200000000 bytes is more than a signed 32-bit size can hold (2147483647), and Base64 would
    // add another third.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(2200000000));
    huge.close();
    // Well above the file's size, so the refusal below cannot come from this limit and must come
    // from the bound on the reply itself.
    RecordFilesReply::setLimitBytes(6000000000);
    const ApiRecordsRig::Reply beyond = rig.run("records", {{"action", "get"}, {"path", "huge"}, {"extension", "edf"}});
    QVERIFY(!beyond.ok);
    QCOMPARE(beyond.result.value("error").toString(), QStringLiteral("edf is too large to send (2200000000 bytes). "));
    QFile::remove(huge.fileName());

    // The bound is what a WebSocket reply can carry (ReplyText's limit, lowered here so that
    // 3000 file bytes are the most), less room for the reply's other members.
    const qint64 replyTextLimit = ReplyText::limit();
    // That is 1048576 + 4000. With 1 MiB kept for the other members, 4000 characters remain for
    // Base64: 3000 bytes take exactly 4000, while 3001 bytes need 4004 and are refused.
    ReplyText::setLimit((1 << 20) + 4000);
    QVERIFY(writeFile(rig.dataFolder() + "fits.edf", QByteArray(3000, 'f')));
    QVERIFY(writeFile(rig.dataFolder() + "over.edf", QByteArray(3001, 'o')));
    const ApiRecordsRig::Reply fits = rig.run("records", {{"action", "get"}, {"path", "fits"}, {"extension", "edf"}});
    const ApiRecordsRig::Reply over = rig.run("records", {{"action", "get"}, {"path", "over"}, {"extension", "edf"}});
    // Put back before the first check, because a failing check leaves the function at once and
    // init does not reset this limit.
    ReplyText::setLimit(replyTextLimit);
    QVERIFY(fits.ok);
    QCOMPARE(fits.result.value("files").toObject().value("edf").toString(), b64(QByteArray(3000, 'f')));
    QVERIFY(!over.ok);
    QCOMPARE(over.result.value("error").toString(), QStringLiteral("edf is too large to send (3001 bytes). "));
}

// A record is listed when its log gives all five values: Date, Device, GUID, Timestamp and User.
// Of the four records laid out, r1 and r4 do.
void RecordFileCommandsTest::userRecords()
{
    ApiRecordsRig rig;
    const QString folder = rig.dataFolder();
    QCOMPARE(text(rig.run("getuserrecords").result), QByteArray("{\"files\":[]}"));
    // Any order and letter case; the values end their lines with "\r\n".
    QVERIFY(writeFile(folder + "r1.edf", "x"));
    // The names are matched without regard to letter case and returned in one fixed spelling, so
    // "user" becomes "User" and "DEVICE" becomes "Device". "Other" is passed over.
    QVERIFY(writeFile(folder + "r1.log", "1\ttimestamp\t1700\r\n2\tOther\tGUID\r\n3\tuser\tann\r\n"
                                         "4\tDEVICE\tHeadset\r\n5\tGuid\tg-1\r\n6\tDate\td1\r\n"));
    QVERIFY(writeFile(folder + "r2.edf", "x"));
    // No Device and no User, so r2 is left out whole and not returned with gaps. r3 below has no
    // log at all and is left out too.
    QVERIFY(writeFile(folder + "r2.log", "1\tGUID\tg\r\n2\tDate\td\r\n3\tTimestamp\t1\r\n"));
    QVERIFY(writeFile(folder + "r3.edf", "x"));
    // A record made through the commands, with GUID and User from log items.
    QVERIFY(rig.startDevice());
    QVERIFY(rig.run("startrecord", {{"path", "r4"}}).ok);
    // Log items go to the running record, so both calls have to stand between startrecord and
    // stoprecord. Date, Device and Timestamp are not added here and still turn up in the reply.
    QVERIFY(rig.core()->addLogItem(QStringLiteral("g-4"), QStringLiteral("GUID")));
    QVERIFY(rig.core()->addLogItem(QStringLiteral("bob"), QStringLiteral("User")));
    rig.feed(1.2);
    QVERIFY(rig.run("stoprecord").ok);

    const ApiRecordsRig::Reply reply = rig.run("getuserrecords");
    QVERIFY(reply.ok);
    const QJsonArray files = reply.result["files"].toArray();
    // r1 comes first and r4 second, which the two indexes below rely on.
    QCOMPARE(files.size(), 2);
    QCOMPARE(text(files[0].toObject()),
             QByteArray("{\"Date\":\"d1\",\"Device\":\"Headset\",\"GUID\":\"g-1\",\"Timestamp\":\"1700\",\"User\":\"ann\"}"));
    const QJsonObject made = files[1].toObject();
    QCOMPARE(made.keys(), QStringList({"Date", "Device", "GUID", "Timestamp", "User"}));
    QCOMPARE(made["GUID"].toString(), QStringLiteral("g-4"));
    QCOMPARE(made["User"].toString(), QStringLiteral("bob"));
    QCOMPARE(made["Device"].toString(), QStringLiteral("GeneratorDevice"));
    // The log's lines end with "\r\n", so splitting at "\n" alone would leave a "\r" at the end of
    // each value.
    for (const QString &key : made.keys())
        QVERIFY(!made[key].toString().contains('\r'));
}

void RecordFileCommandsTest::existingFiles()
{
    ApiRecordsRig rig;
    // Nothing has been put into http/files yet, and the answer is an empty list and not an error.
    QCOMPARE(text(rig.run("existingfiles").result), QByteArray("{\"files\":[]}"));
    const QString files = rig.dataFolder() + "http/files/";
    // The pair fixes the size bound: a file of 10 bytes is left out and one of 11 is listed.
    QVERIFY(writeFile(files + "ten.txt", "0123456789"));
    QVERIFY(writeFile(files + "eleven.txt", "0123456789A"));
    QVERIFY(writeFile(files + "img/logo.png", "0123456789AB"));
    QVERIFY(writeFile(files + ".hidden", "0123456789AB"));
    // Folders are searched but not listed themselves, so the empty ones leave no trace. The hidden
    // file counts like any other, and logo.png is named by its path below http/files.
    QVERIFY(QDir().mkpath(files + "empty/deeper"));
    const ApiRecordsRig::Reply reply = rig.run("existingfiles");
    QVERIFY(reply.ok);
    QCOMPARE(text(reply.result), QByteArray("{\"files\":[\".hidden\",\"eleven.txt\",\"img/logo.png\"]}"));
}

int runRecordFileCommandsTests(int argc, char **argv)
{
    RecordFileCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record_file_commands.moc"

/*
 * Seeds a web folder, lets AppConfig install, update or repair it, and then compares the files on
 * disk, the requests logged by a local server and the lines sent to the console. One stub server
 * lives for the whole run; before each test its modes and requests are cleared, a new AppConfig is
 * made and the http folder is removed, so no test builds on another's files. Paths such as
 * http/index.html are relative while other checks go through dataPath(), so the current directory
 * must be the data folder. The repair test starts a second server, because it needs files of exact
 * sizes.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

#include "common/TestSupport.h"
#include "stubs/MakerServicesStub.h"
#include "app/startup/AppConfig.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/net/ServiceConfig.h"

// Installation and update of the web interface against the stand-in of the update service, and
// the replacement of an installed interface by an archive.
class WebInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartInstallsBuiltInThenUpdate();
    void installedVersionIsSentAndKept();
    void archiveSizeRule_data();
    void archiveSizeRule();
    void failedUpdateReplyIsIgnored();
    void badArchiveKeepsOldInterface_data();
    void badArchiveKeepsOldInterface();
    void newArchiveReplacesInterfaceOnly();
    void repairFetchesMissingAndShortFiles();
    void repairRefusesNamesLeavingFolder();
    void hangingServerEndsAtTimeout();

private:
    QByteArray makeZip(const QStringList &entries);
    void seed(const QString &relative, const QByteArray &content);
    QStringList consoleLinesDuring(const std::function<void()> &work);

    // Holds the archives and the fixtures made by the tests, outside the data folder; the folder
    // is deleted with the test object.
    QTemporaryDir m_dir;
    // Created once in initTestCase() and shared, so a mode set by one test lasts until the reset
    // in init().
    std::unique_ptr<MakerServicesStub> m_stub;
    std::unique_ptr<AppConfig> m_config;
    // Numbers the archives, so each call of makeZip() writes a file of its own: archive1.zip, then
    // archive2.zip.
    int m_zips = 0;
};

namespace {

const QString WebUpdate = QString::fromLatin1(ServiceConfig::WebUpdatePath);
const QString WebFiles = QString::fromLatin1(ServiceConfig::WebFilesPath);

// The marker for a file that cannot be opened keeps a missing file from passing as an empty one in
// comparisons.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A stand-in of the update service that serves its extra files from a folder of the test's own.
class ExtraFilesService
{
public:
    // Port 0 lets the system pick a free port, which the script reports on its first output line.
    // If the start, the wait of up to 15 seconds or the parsing fails, m_port stays 0 and
    // isRunning() returns false, so callers must check that first.
    explicit ExtraFilesService(const QString &fixtures)
    {
        // Only the error output is passed on to the test's own; standard output must stay readable
        // here for the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TAVLIX_PYTHON),
                        {TestSupport::sourcePath(QStringLiteral("tests/stubs/maker_services.py")), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--fixtures"), fixtures, QStringLiteral("--log"),
                         fixtures + QStringLiteral("/requests.jsonl")});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(15000)) {
            // For example, "PORT 40123" gives 40123: mid(5) skips the word and the space.
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
        m_log = fixtures + QStringLiteral("/requests.jsonl");
    }
    ~ExtraFilesService()
    {
        // The closed input is the script's cue to end; it is killed if it has not ended within 5
        // seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QString listAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + WebFiles; }
    // The names asked for with "?file=", in order.
    QStringList fetchedNames() const
    {
        QStringList names;
        // The log has one JSON object per line. A piece that does not parse, such as the empty one
        // after the last newline, gives an empty query and is passed over, as is the request for
        // the list itself, which has no "file" item.
        for (const QByteArray &line : readAll(m_log).split('\n')) {
            const QUrlQuery query(QJsonDocument::fromJson(line).object().value(QStringLiteral("query")).toString());
            if (query.hasQueryItem(QStringLiteral("file")))
                names << query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
        }
        return names;
    }
    bool isRunning() const { return m_port > 0; }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

} // namespace

void WebInstallTest::initTestCase()
{
    // The built-in archive lives under the program's name.
    QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
    m_stub = std::make_unique<MakerServicesStub>();
    QVERIFY(m_stub->isRunning());
    // Sets the address for the whole process, so deployWebInterface() reaches the stub in every
    // test without being told.
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Update, m_stub->baseAddress());
}

void WebInstallTest::init()
{
    m_stub->reset();
    m_stub->clearRequests();
    m_config = std::make_unique<AppConfig>();
    m_config->prepareDataFolder();
    // Removing a folder that does not exist also counts as success, so this holds on a first run.
    // Tests that need an installed interface must seed it themselves.
    QVERIFY(QDir(QStringLiteral("http")).removeRecursively());
}

void WebInstallTest::cleanup()
{
    // QtTest calls cleanup() after a failed test as well, so the short timeout of
    // hangingServerEndsAtTimeout() cannot leak into later tests.
    ServiceConfig::setRequestTimeoutMs(ServiceConfig::DefaultRequestTimeoutMs);
    m_config.reset();
}

// Each entry reads "name=content". The script writes the archive to disk and its bytes are read
// back; a failed script gives an empty array, which callers notice because it does not start with
// "PK".
QByteArray WebInstallTest::makeZip(const QStringList &entries)
{
    const QString path = m_dir.filePath(QStringLiteral("archive%1.zip").arg(++m_zips));
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("make_zip.py"), QStringList{path} + entries);
    return result.exitCode == 0 ? readAll(path) : QByteArray();
}

// Takes absolute paths too, as the repair test does. The file is closed when the function ends, so
// its content is complete for the code under test. A failed check marks the test as failed but
// leaves only this helper.
void WebInstallTest::seed(const QString &relative, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(relative).absolutePath()));
    QFile file(relative);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList WebInstallTest::consoleLinesDuring(const std::function<void()> &work)
{
    // The spy exists only inside this function, so lines logged before work() are not counted.
    QSignalSpy lines(GlobalConsole::Instance(), &GlobalConsole::newEntry);
    work();
    QStringList texts;
    for (const QList<QVariant> &line : lines)
        texts << line.first().toString();
    return texts;
}

void WebInstallTest::firstStartInstallsBuiltInThenUpdate()
{
    m_config->deployWebInterface();

    // The built-in interface was installed first: its version is what the update service was told.
    const QList<QJsonObject> updates = m_stub->requests(WebUpdate);
    QCOMPARE(updates.size(), 1);
    const QUrlQuery query(updates.first().value(QStringLiteral("query")).toString());
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), QString::fromUtf8(readAll(TestSupport::sourcePath(QStringLiteral("resources/http/version.txt")))));
    QCOMPARE(query.queryItemValue(QStringLiteral("app")), QStringLiteral("Tavlix"));
    // Checks that version is the first parameter: "version=1.0&app=Tavlix" is cut at the ampersand
    // to "version=1.0" and then at the equals sign to "version".
    QCOMPARE(updates.first().value(QStringLiteral("query")).toString().section('&', 0, 0).section('=', 0, 0),
             QStringLiteral("version"));

    // The service offered 2.0.0, which replaced it; the built-in files the new one lacks are gone.
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("2.0.0"));
    QCOMPARE(readAll(QStringLiteral("http/index.html")),
             readAll(TestSupport::sourcePath(QStringLiteral("tests/stubs/fixtures/webui/index.html"))));
    QVERIFY(!QFile::exists(QStringLiteral("http/css/main.css")));

    // Then the extra files, sub-folders included.
    QCOMPARE(readAll(QStringLiteral("http/files/js/extra.js")),
             readAll(TestSupport::sourcePath(QStringLiteral("tests/stubs/fixtures/localfiles/js/extra.js"))));
    QCOMPARE(readAll(QStringLiteral("http/files/readme.txt")),
             readAll(TestSupport::sourcePath(QStringLiteral("tests/stubs/fixtures/localfiles/readme.txt"))));
    // Nothing is left of the staging.
    QCOMPARE(QDir(m_config->dataPath()).entryList(QStringList{QStringLiteral("http.*"), QStringLiteral(".http.*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void WebInstallTest::installedVersionIsSentAndKept()
{
    // Newer than the 2.0.0 that the stub offers, so neither that nor the built-in interface may
    // replace the seeded files.
    seed(QStringLiteral("http/version.txt"), "3.0.0");
    seed(QStringLiteral("http/index.html"), "mine");
    m_config->deployWebInterface();
    const QUrlQuery query(m_stub->requests(WebUpdate).first().value(QStringLiteral("query")).toString());
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), QStringLiteral("3.0.0"));
    QCOMPARE(readAll(QStringLiteral("http/index.html")), QByteArray("mine"));
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("3.0.0"));
}

// A reply is taken for an archive if it starts with "PK" and is longer than 16 bytes. The first
// two rows sit on either side of that length; the third has 22 bytes and fails on the prefix
// alone.
void WebInstallTest::archiveSizeRule_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("takenForArchive");
    QTest::newRow("16 bytes") << QStringLiteral("PK345678901234AB") << false;
    QTest::newRow("17 bytes") << QStringLiteral("PK345678901234ABC") << true;
    QTest::newRow("no PK") << QStringLiteral("<html>not found</html>") << false;
}

void WebInstallTest::archiveSizeRule()
{
    QFETCH(QString, reply);
    QFETCH(bool, takenForArchive);
    seed(QStringLiteral("http/version.txt"), "1.0.0");
    seed(QStringLiteral("http/index.html"), "installed");
    m_stub->setMode(WebUpdate, QStringLiteral("body"), {{QStringLiteral("body"), reply}});
    const QStringList lines = consoleLinesDuring([this] { m_config->deployWebInterface(); });
    // An archive that cannot be unpacked is refused; the installed interface stays either way.
    QCOMPARE(lines.filter(QStringLiteral("Web interface not installed")).size(), takenForArchive ? 1 : 0);
    QCOMPARE(readAll(QStringLiteral("http/index.html")), QByteArray("installed"));
}

void WebInstallTest::failedUpdateReplyIsIgnored()
{
    seed(QStringLiteral("http/version.txt"), "1.0.0");
    seed(QStringLiteral("http/index.html"), "installed");
    // An archive that comes with an error status is no update.
    m_stub->setMode(WebUpdate, QStringLiteral("fixture"), {{QStringLiteral("status"), 500}});
    // The seeded 1.0.0 is older than the offered 2.0.0, so it is the error status that has to hold
    // the update back.
    m_config->deployWebInterface();
    QCOMPARE(readAll(QStringLiteral("http/index.html")), QByteArray("installed"));
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("1.0.0"));
}

void WebInstallTest::badArchiveKeepsOldInterface_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("parent entry") << "parent";
    QTest::newRow("absolute entry") << "absolute";
    QTest::newRow("no version") << "noversion";
    QTest::newRow("empty") << "empty";
    QTest::newRow("disk full while unpacking") << "diskfull";
}

void WebInstallTest::badArchiveKeepsOldInterface()
{
    QFETCH(QString, kind);
    seed(QStringLiteral("http/version.txt"), "1.0.0");
    seed(QStringLiteral("http/index.html"), "old page");
    seed(QStringLiteral("http/css/old.css"), "body{}");
    // An absolute path in the test's own folder. It serves as the entry name of the "absolute"
    // archive and must not exist afterwards.
    const QString outside = m_dir.filePath(QStringLiteral("escaped.txt"));

    QByteArray archive;
    if (kind == QLatin1String("truncated")) {
        archive = makeZip({QStringLiteral("version.txt=9.9.9"), QStringLiteral("index.html=") + QString(400, 'x')});
        // Cutting off the last third removes the zip directory, which lies at the end, while the
        // leading "PK" stays.
        archive.chop(archive.size() / 3);
    } else if (kind == QLatin1String("parent")) {
        archive = makeZip({QStringLiteral("version.txt=9.9.9"), QStringLiteral("../../escaped.txt=bad")});
    } else if (kind == QLatin1String("absolute")) {
        archive = makeZip({QStringLiteral("version.txt=9.9.9"), outside + QStringLiteral("=bad")});
    } else if (kind == QLatin1String("noversion")) {
        // The page is fine in itself; the archive must be refused because it brings no
        // version.txt.
        archive = makeZip({QStringLiteral("index.html=new page")});
    } else if (kind == QLatin1String("diskfull")) {
        // The 4000 characters of the page exceed the limit of 2000 set below, while the five bytes
        // of version.txt fit. Unpacking therefore fails part of the way through.
        archive = makeZip({QStringLiteral("version.txt=9.9.9"), QStringLiteral("index.html=") + QString(4000, 'x')});
    } else {
        archive = makeZip({});
    }
    // Catches a makeZip() that failed, whose empty result would be refused for the wrong reason.
    // An archive without entries still starts with "PK".
    QVERIFY(archive.startsWith("PK"));

    {
        // The page does not fit on the disk; the small files do.
        std::unique_ptr<TestSupport::FileSizeLimit> diskFull;
        // The limit starts only after the archive has been written and ends with this block, so it
        // covers the extraction and nothing else.
        if (kind == QLatin1String("diskfull"))
            diskFull = std::make_unique<TestSupport::FileSizeLimit>(2000);
        QVERIFY(!m_config->extractWebInterface(archive));
    }
    QCOMPARE(readAll(QStringLiteral("http/index.html")), QByteArray("old page"));
    QCOMPARE(readAll(QStringLiteral("http/css/old.css")), QByteArray("body{}"));
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("1.0.0"));
    QVERIFY(!QFile::exists(outside));
    // Two levels up from a folder inside the data folder is the data folder's parent, where
    // "../../escaped.txt" would land.
    QVERIFY(!QFile::exists(m_config->dataPath() + QStringLiteral("../escaped.txt")));
    // The patterns need a dot after "http", so they match staging folders beside the web folder
    // but not the web folder itself. The Hidden flag is needed for names that start with a dot.
    QCOMPARE(QDir(m_config->dataPath()).entryList(QStringList{QStringLiteral("http.*"), QStringLiteral(".http.*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void WebInstallTest::newArchiveReplacesInterfaceOnly()
{
    seed(QStringLiteral("http/version.txt"), "1.0.0");
    seed(QStringLiteral("http/index.html"), "old page");
    seed(QStringLiteral("http/favicon.ico"), "icon");
    seed(QStringLiteral("http/css/old.css"), "old");
    seed(QStringLiteral("http/images/old.png"), "old");
    // The next three seeds are not the interface's own: files and games must survive untouched,
    // while custom.txt is overwritten only because the archive brings a file of that name.
    seed(QStringLiteral("http/files/keep.js"), "extra");
    seed(QStringLiteral("http/games/chess/version.txt"), "4");
    seed(QStringLiteral("http/custom.txt"), "user's");
    seed(QStringLiteral("http/js/old.js"), "old");

    // The entry "css/=" is a folder without content, so the archive names css but offers nothing
    // in place of old.css.
    QVERIFY(m_config->extractWebInterface(makeZip({QStringLiteral("version.txt=2.5.0"), QStringLiteral("index.html=new page"),
                                                   QStringLiteral("js/app.js=new"), QStringLiteral("css/="),
                                                   QStringLiteral("custom.txt=replaced")})));
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("2.5.0"));
    QCOMPARE(readAll(QStringLiteral("http/index.html")), QByteArray("new page"));
    QCOMPARE(readAll(QStringLiteral("http/js/app.js")), QByteArray("new"));
    QCOMPARE(readAll(QStringLiteral("http/custom.txt")), QByteArray("replaced"));
    // The interface's own folders and files go; everything else of the web folder stays.
    QVERIFY(!QFile::exists(QStringLiteral("http/js/old.js")));
    QVERIFY(!QFile::exists(QStringLiteral("http/css/old.css")));
    // The archive has neither images nor favicon.ico, so these go because they belong to the
    // interface and not because something replaced them.
    QVERIFY(!QFile::exists(QStringLiteral("http/images")));
    QVERIFY(!QFile::exists(QStringLiteral("http/favicon.ico")));
    QCOMPARE(readAll(QStringLiteral("http/files/keep.js")), QByteArray("extra"));
    QCOMPARE(readAll(QStringLiteral("http/games/chess/version.txt")), QByteArray("4"));
}

void WebInstallTest::repairFetchesMissingAndShortFiles()
{
    const QString fixtures = m_dir.filePath(QStringLiteral("fixtures"));
    const QString source = TestSupport::sourcePath(QStringLiteral("tests/stubs/fixtures"));
    QVERIFY(QDir().mkpath(fixtures + QStringLiteral("/localfiles/deep/er")));
    QVERIFY(QDir().mkpath(fixtures + QStringLiteral("/webui")));
    for (const char *name : {"users.json", "version.json", "coefs.txt", "games.json"})
        QVERIFY(QFile::copy(source + '/' + name, fixtures + '/' + name));
    // Served files are filled with 'a' and local ones with 'b', so the content shows later where a
    // file came from.
    const auto serve = [&](const QString &name, int size) {
        QFile file(fixtures + QStringLiteral("/localfiles/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'a'));
    };
    // The sizes sit on both sides of two limits: a reply needs more than 50 bytes to be stored,
    // and a local file needs at least 50 to be left alone.
    serve(QStringLiteral("fifty.txt"), 50);
    serve(QStringLiteral("fiftyone.txt"), 51);
    serve(QStringLiteral("deep/er/file.js"), 60);
    serve(QStringLiteral("local49.txt"), 60);
    serve(QStringLiteral("local50.txt"), 60);
    ExtraFilesService service(fixtures);
    QVERIFY(service.isRunning());

    const QString folder = m_config->dataPath() + QStringLiteral("http/files");
    seed(folder + QStringLiteral("/local49.txt"), QByteArray(49, 'b'));
    seed(folder + QStringLiteral("/local50.txt"), QByteArray(50, 'b'));
    m_config->repairWebFiles(service.listAddress(), folder);

    // Sorted because the order of the downloads is not part of the check. local50.txt must be
    // absent, since its 50 local bytes are enough, while fifty.txt is asked for and only its reply
    // is dropped.
    QStringList fetched = service.fetchedNames();
    fetched.sort();
    QCOMPARE(fetched, (QStringList{QStringLiteral("deep/er/file.js"), QStringLiteral("fifty.txt"),
                                   QStringLiteral("fiftyone.txt"), QStringLiteral("local49.txt")}));
    QCOMPARE(readAll(folder + QStringLiteral("/local49.txt")), QByteArray(60, 'a'));
    QCOMPARE(readAll(folder + QStringLiteral("/local50.txt")), QByteArray(50, 'b'));
    QCOMPARE(readAll(folder + QStringLiteral("/deep/er/file.js")), QByteArray(60, 'a'));
    QCOMPARE(readAll(folder + QStringLiteral("/fiftyone.txt")), QByteArray(51, 'a'));
    // A reply of 50 bytes is no file.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/fifty.txt")));
}

void WebInstallTest::repairRefusesNamesLeavingFolder()
{
    const QString folder = m_config->dataPath() + QStringLiteral("http/files");
    // The names cover a climb out of the folder, an absolute path, a climb hidden behind a
    // sub-folder, and an empty name. From http/files, "a/../../b.txt" resolves to http/b.txt,
    // which is why that path is checked below.
    m_stub->setMode(WebFiles, QStringLiteral("body"),
                    {{QStringLiteral("body"),
                      QStringLiteral("{\"files\":[{\"file\":\"../../escaped.txt\"},{\"file\":\"/tmp/absolute.txt\"},"
                                     "{\"file\":\"a/../../b.txt\"},{\"file\":\"\"}]}")}});
    const QStringList lines = consoleLinesDuring([&] {
        m_config->repairWebFiles(m_stub->baseAddress() + WebFiles, folder);
    });
    // One line for each of the four names, so none is skipped silently.
    QCOMPARE(lines.filter(QStringLiteral("refused")).size(), 4);
    QCOMPARE(m_stub->requests(WebFiles).size(), 1); // the list only
    QVERIFY(!QFile::exists(m_config->dataPath() + QStringLiteral("escaped.txt")));
    QVERIFY(!QFile::exists(m_config->dataPath() + QStringLiteral("http/b.txt")));
}

void WebInstallTest::hangingServerEndsAtTimeout()
{
    // Has to be set before the deployment starts; it keeps the two expected timeouts short.
    ServiceConfig::setRequestTimeoutMs(400);
    seed(QStringLiteral("http/version.txt"), "1.0.0");
    m_stub->setMode(WebUpdate, QStringLiteral("never"));
    m_stub->setMode(WebFiles, QStringLiteral("never"));
    const QStringList lines = consoleLinesDuring([this] { m_config->deployWebInterface(); });
    // One timeout for the update request and one for the file list, so a silent update service
    // does not stop the step that follows it.
    QCOMPARE(lines.filter(QStringLiteral("timed out")).size(), 2);
    // A single request shows that the list is not asked for again after its timeout.
    QCOMPARE(m_stub->requests(WebFiles).size(), 1);
    QCOMPARE(readAll(QStringLiteral("http/version.txt")), QByteArray("1.0.0"));
}

// Supplies a main() with a QCoreApplication and no GUI. The moc file must be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(WebInstallTest)
#include "tst_webinstall.moc"

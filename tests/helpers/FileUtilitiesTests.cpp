/*
 * Checks the file and folder helpers against real files in temporary folders, plus the pure text
 * helpers for names, suffixes and Base64. A shared tree built once in initTestCase() serves the
 * listing tests, which just read it; tests that write make a temporary folder of their own, some
 * of them by switching the current folder so that relative paths can be tried. Table-driven tests
 * come in pairs: the _data() method fills the rows, and QtTest runs its partner once per row.
 */
#include "HelperTests.h"

#include "common/TestSupport.h"
#include "toolkit/helpers/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Creates or overwrites a file, making missing parent folders first. QVERIFY returns from the
// function it stands in, so a failed open marks the test as failed but leaves just this helper;
// the calling test goes on. That return is also why the helper has to be void.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a temporary folder the current one for the lifetime of the object.
class InTemporaryFolder
{
public:
    // The old folder is stored by the initialiser, before the body switches; the other way round
    // the temporary folder would be remembered as the previous one.
    InTemporaryFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // The destructor body runs before the members are destroyed, so the process has left the
    // folder by the time QTemporaryDir deletes it. Some systems refuse to delete a current folder.
    ~InTemporaryFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace

class FileUtilitiesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;

private slots:
    // QtTest calls this once before the first test. The tree is shared, so tests must leave it as
    // it is: an extra file would change the expected lists of subfolders() and filesOfTypes().
    void initTestCase()
    {
        // a.EDF b.edf c.txt Sub/d.edf Sub/inner/e.EDF Sub/inner/f.txt other/ .hidden/g.edf
        QVERIFY(m_tree.isValid());
        for (const char *name : {"a.EDF", "b.edf", "c.txt", "Sub/d.edf", "Sub/inner/e.EDF", "Sub/inner/f.txt",
                                 ".hidden/g.edf"})
            writeFile(m_tree.filePath(name));
        // writeFile() makes folders just as parents of files, so the empty one needs its own call.
        QVERIFY(QDir(m_tree.path()).mkdir("other"));
    }

    // An empty path stays empty: adding a slash would turn it into "/", the root folder.
    // Backslashes become slashes, and a slash already at the end is not doubled.
    void folderSlash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("backslashes") << "C:\\data" << "C:/data/";
        QTest::newRow("already slashed") << "a/b/" << "a/b/";
        QTest::newRow("plain") << "a" << "a/";
    }
    void folderSlash()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(FileUtilities::FolderSlash(path), expected);
    }

    void createClearAndRemove()
    {
        InTemporaryFolder here;
        QVERIFY(FileUtilities::createIfNotExists("rel/deep/er"));
        QVERIFY(QFileInfo(here.path() + "/rel/deep/er").isDir());
        writeFile(here.path() + "/rel/deep/er/keep.txt");
        // The second call finds the folder in place; it must report success and keep the file
        // inside.
        QVERIFY(FileUtilities::createIfNotExists("rel/deep/er"));
        QVERIFY(QFile::exists("rel/deep/er/keep.txt"));

        QVERIFY(!FileUtilities::clearFolder("missing"));
        // By default the folder itself survives and just its content goes, nested folders
        // included. With true as second argument the folder is removed too, as the next call
        // shows.
        QVERIFY(FileUtilities::clearFolder("rel"));
        QVERIFY(QFileInfo("rel").isDir());
        QVERIFY(QDir("rel").isEmpty());
        QVERIFY(FileUtilities::clearFolder("rel", true));
        QVERIFY(!QFileInfo::exists("rel"));

        QVERIFY(!FileUtilities::removeFile("nothing.txt"));
        writeFile("locked.txt");
        // Read-only on purpose: on Windows that attribute blocks deletion, so a plain remove would
        // fail there. removeFile() has to cope with it.
        QVERIFY(QFile::setPermissions("locked.txt", QFileDevice::ReadOwner));
        QVERIFY(FileUtilities::removeFile("locked.txt"));
        QVERIFY(!QFile::exists("locked.txt"));
    }

    void subfolders_data()
    {
        QTest::addColumn<bool>("fullPath");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        // The order ignores case: "other/" comes before "Sub/", while a plain character comparison
        // would put the capital S first. The hidden folder is left out of the lists, and names end
        // with a slash.
        QTest::newRow("names") << false << false << QStringList{"other/", "Sub/"};
        QTest::newRow("recursive names") << false << true << QStringList{"other/", "Sub/", "Sub/inner/"};
        QTest::newRow("recursive full") << true << true << QStringList{"@/other/", "@/Sub/", "@/Sub/inner/"};
    }
    void subfolders()
    {
        QFETCH(bool, fullPath);
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        // The temporary path is known at run time only, so the rows write "@" for it. "@/Sub/"
        // becomes the tree's path followed by "/Sub/".
        expected.replaceInStrings("@", m_tree.path());
        QCOMPARE(FileUtilities::GetSubfolders(m_tree.path(), fullPath, recursive), expected);
    }

    void filesOfTypes_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<bool>("fullPath");
        QTest::addColumn<QStringList>("expected");
        // A type may be given bare, with a dot or as a wildcard; this row and the next two expect
        // the same list. Case is ignored, so "edf" also finds "a.EDF".
        QTest::newRow("edf, case ignored") << QStringList{"edf"} << false << false << QStringList{"a.EDF", "b.edf"};
        QTest::newRow("dotted type") << QStringList{".edf"} << false << false << QStringList{"a.EDF", "b.edf"};
        QTest::newRow("wildcard type") << QStringList{"*.edf"} << false << false << QStringList{"a.EDF", "b.edf"};
        QTest::newRow("two types") << QStringList{"txt", "edf"} << false << false
                                   << QStringList{"a.EDF", "b.edf", "c.txt"};
        // Files of a folder come before those of its subfolders, and the names stay relative to
        // the starting folder. The hidden g.edf is not found.
        QTest::newRow("recursive") << QStringList{"edf"} << true << false
                                   << QStringList{"a.EDF", "b.edf", "Sub/d.edf", "Sub/inner/e.EDF"};
        QTest::newRow("recursive full") << QStringList{"txt"} << true << true
                                        << QStringList{"@/c.txt", "@/Sub/inner/f.txt"};
        // With no types there is no filter, so folders and even "." and ".." are listed. A caller
        // that wants files only must name a type.
        QTest::newRow("no types lists every entry")
            << QStringList{} << false << false << QStringList{".", "..", "a.EDF", "b.edf", "c.txt", "other", "Sub"};
    }
    void filesOfTypes()
    {
        QFETCH(QStringList, types);
        QFETCH(bool, recursive);
        QFETCH(bool, fullPath);
        QFETCH(QStringList, expected);
        expected.replaceInStrings("@", m_tree.path());
        QCOMPARE(FileUtilities::getFilesOfTypes(m_tree.path(), types, recursive, fullPath), expected);
        // Rows with a single type also hold the one-type function to the same answer.
        if (types.size() == 1)
            QCOMPARE(FileUtilities::getFilesOfType(m_tree.path(), types.first(), recursive, fullPath), expected);
    }

    // A missing folder gives an empty list, also with no types, where an existing empty folder
    // would still show "." and "..".
    void filesOfMissingFolder()
    {
        QVERIFY(FileUtilities::getFilesOfTypes(m_tree.filePath("absent"), {}, true, true).isEmpty());
        QVERIFY(FileUtilities::GetSubfolders(m_tree.filePath("absent"), true, true).isEmpty());
    }

    void copyFolderStructure()
    {
        InTemporaryFolder here;
        // "mydata" contains the source folder's name: the copy must keep it.
        writeFile("data/top.txt", "top");
        writeFile("data/mydata/inner.txt", "inner");
        // The file is there to make writeFile() create the folder; just the folder is checked
        // after the copy.
        writeFile("data/empty/.keep", "");
        // Already in the target with different content, so an overwrite by the copy would be seen.
        writeFile("backup/top.txt", "already here");

        FileUtilities::CopyFolderStructure("data", "backup", true);
        QCOMPARE(readFile("backup/top.txt"), QByteArray("already here"));
        QCOMPARE(readFile("backup/mydata/inner.txt"), QByteArray("inner"));
        QVERIFY(QFileInfo("backup/empty").isDir());
        QVERIFY(!QFileInfo::exists("mybackup"));

        // False copies the folders without their files. Absolute paths are used this time, so both
        // forms of path are covered.
        FileUtilities::CopyFolderStructure(here.path() + "/data", here.path() + "/skeleton", false);
        QVERIFY(QFileInfo("skeleton/mydata").isDir());
        QVERIFY(!QFileInfo::exists("skeleton/top.txt"));
        QVERIFY(!QFileInfo::exists("skeleton/mydata/inner.txt"));
    }

    // Only the last dot of the last path part starts the suffix: "a/b.tar.gz" has type "gz" and
    // becomes "a/b.tar.bdf". Without a suffix there is nothing to replace and the result is empty,
    // not the path unchanged. Rows with the suffix text in the folder or in the name catch a
    // replacement done on the whole string, which would turn "edf/x.edf" into "bdf/x.bdf".
    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("withSuffix");
        QTest::addColumn<QString>("withoutSuffix");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("asBdf");
        QTest::newRow("double suffix") << "a/b.tar.gz" << "b.tar.gz" << "b.tar" << "gz" << "a/b.tar.bdf";
        QTest::newRow("no suffix") << "a/b" << "b" << "b" << "" << "";
        QTest::newRow("plain") << "a/b.txt" << "b.txt" << "b" << "txt" << "a/b.bdf";
        QTest::newRow("suffix text in the folder") << "edf/x.edf" << "x.edf" << "x" << "edf" << "edf/x.bdf";
        QTest::newRow("dot in the folder only") << "v1.2/readme" << "readme" << "readme" << "" << "";
        QTest::newRow("suffix text inside the name") << "/r/edfile.edf" << "edfile.edf" << "edfile" << "edf"
                                                     << "/r/edfile.bdf";
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, withSuffix);
        QFETCH(QString, withoutSuffix);
        QFETCH(QString, type);
        QFETCH(QString, asBdf);
        QCOMPARE(FileUtilities::filename(path), withSuffix);
        QCOMPARE(FileUtilities::filename(path, false), withoutSuffix);
        QCOMPARE(FileUtilities::filetype(path), type);
        QCOMPARE(FileUtilities::replaceFileSuffix(path, "bdf"), asBdf);
    }

    // A unit is left only when its limit is exceeded: 1024 bytes stay bytes and 1048576 bytes
    // still read as 1024.00 KB. Above that, 5767168 / 1048576 gives 5.50 MB. Bytes are shown
    // without decimals, the larger units with two.
    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("nice");
        QTest::newRow("empty") << qint64(0) << "0 B";
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("exactly 1024 stays bytes") << qint64(1024) << "1024 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.50 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1024.00 KB";
        QTest::newRow("megabytes") << qint64(5 * 1048576 + 524288) << "5.50 MB";
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, nice);
        QTemporaryDir dir;
        const QString path = dir.filePath("sized");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize() sets the length without writing content, which is enough for a size test.
        QVERIFY(file.resize(bytes));
        file.close();
        QCOMPARE(FileUtilities::filesize(path), bytes);
        QCOMPARE(FileUtilities::filesizeNice(path), nice);
    }

    // The number alone cannot tell a missing file from an empty one, both being 0, but the text
    // can: the missing file gives an empty string, the empty one "0 B".
    void sizeOfMissingFile()
    {
        QCOMPARE(FileUtilities::filesize(m_tree.filePath("absent")), qint64(0));
        QCOMPARE(FileUtilities::filesizeNice(m_tree.filePath("absent")), QString());
    }

    void acceptableFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("pipe") << "a|b" << true;
        QTest::newRow("cyrillic") << "запись 1.edf" << true;
        // Each name holds one forbidden character and doubles as its row's label, so a failure
        // shows which character slipped through.
        for (const char *bad : {"a:b", "a/b", "a\\b", "a*b", "a?b", "a<b", "a>b", "a\"b"})
            QTest::newRow(bad) << bad << false;
    }
    void acceptableFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, acceptable);
        QCOMPARE(FileUtilities::acceptableFileName(name), acceptable);
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("letter") << "A" << "QQ==";
        QTest::newRow("cyrillic as UTF-8") << "ёж" << "0ZHQtg==";
        // Seven bytes chosen to hit the special characters: ">>>" gives "Pj4+", ">>?" gives
        // "Pj4/", and the single byte left over gives "Pg==".
        QTest::newRow("plus slash and padding") << ">>>>>?>" << "Pj4+Pj4/Pg==";
        QTest::newRow("empty") << "" << "";
    }
    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        // The text overload must encode the UTF-8 bytes, so both calls agree; a Latin-1 conversion
        // would lose the Cyrillic row.
        QCOMPARE(FileUtilities::base64_encode(text), encoded);
        QCOMPARE(FileUtilities::base64_encode(text.toUtf8()), encoded);
        QCOMPARE(FileUtilities::base64_decode(encoded), text);
        QCOMPARE(FileUtilities::base64_decode(encoded.toLatin1()), text.toUtf8());
        QCOMPARE(FileUtilities::base64_decode_as_bytes(encoded), text.toUtf8());

        QString percent = encoded;
        // The order of the replacements does not matter, since no inserted code contains a plus, a
        // slash or an equals sign.
        percent.replace("+", "%2B").replace("/", "%2F").replace("=", "%3D");
        QCOMPARE(FileUtilities::base64_decodeFromPercentEncoding(percent), text);
        QCOMPARE(FileUtilities::base64_decodeFromPercentEncoding(percent.toUtf8()), text);
    }

    // A file replaced whole or not at all: a failed write (the disk full, the folder missing, a
    // folder in the file's place) keeps the earlier content and leaves no temporary file.
    void wholeFileWrites_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("written");
        QTest::newRow("room") << "" << true;
        QTest::newRow("disk full") << "limit" << false;
        QTest::newRow("folder missing") << "missing" << false;
        QTest::newRow("folder in its place") << "folder" << false;
    }
    void wholeFileWrites()
    {
        QFETCH(QString, fault);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("Settings.xml"));
        // Different lengths and letters, so old, new and partly written content cannot be mistaken
        // for one another.
        const QByteArray earlier(3000, 'e');
        const QByteArray later(5000, 'l');
        if (fault == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("gone/Settings.xml"));
        else if (fault == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else
            writeFile(path, earlier);

        // A marker that shows whether the error text was written: success must leave it alone,
        // failure must replace it with a message.
        QString error = QStringLiteral("untouched");
        bool ok = false;
        {
            // Below both sizes, so even a first buffer of the new content cannot reach the disk.
            std::unique_ptr<TestSupport::FileSizeLimit> limit;
            // The pointer lets one row set the limit and the others go without. It dies with this
            // block, so the limit covers the write and not the checks below.
            if (fault == QLatin1String("limit"))
                limit = std::make_unique<TestSupport::FileSizeLimit>(1000);
            ok = FileUtilities::writeWholeFile(path, later, &error);
        }
        QCOMPARE(ok, written);
        if (written) {
            QCOMPARE(error, QStringLiteral("untouched"));
            QCOMPARE(readFile(path), later);
        } else {
            QVERIFY(!error.isEmpty() && error != QLatin1String("untouched"));
        }
        if (fault == QLatin1String("limit")) {
            // Going over the limit fails with EFBIG, and the helper must pass on the system's own
            // text for it.
            QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
            QCOMPARE(readFile(path), earlier);
        }
        if (fault == QLatin1String("folder"))
            QVERIFY(QFileInfo(path).isDir());
        if (fault == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        // Hidden entries are included so that a forgotten temporary file with a leading dot would
        // show up too. In the "missing" row the list is empty, because the absent folder must not
        // be created either.
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, fault == QLatin1String("missing") ? QStringList() : QStringList{QStringLiteral("Settings.xml")});
    }

    void percentCodesAreUpperCaseOnly()
    {
        QCOMPARE(FileUtilities::base64_decodeFromPercentEncoding(QStringLiteral("QQ%3D%3D")), QStringLiteral("A"));
        // %2C becomes a comma, which Base64 skips like any character outside its alphabet.
        QCOMPARE(FileUtilities::base64_decodeFromPercentEncoding(QStringLiteral("Q%2CQ==")), QStringLiteral("A"));
        // The lower-case "%2b" is not translated, so the result equals plain decoding of the same
        // string. There the percent sign is skipped but "2" and "b" count as Base64 letters, which
        // shifts everything after them.
        QCOMPARE(FileUtilities::base64_decodeFromPercentEncoding(QStringLiteral("Pj4%2bPj4/Pg==")),
                 FileUtilities::base64_decode(QStringLiteral("Pj4%2bPj4/Pg==")));
        QVERIFY(FileUtilities::base64_decodeFromPercentEncoding(QStringLiteral("Pj4%2bPj4/Pg=="))
                != QStringLiteral(">>>>>?>"));
    }
};

int runFileUtilitiesTests(int argc, char **argv)
{
    FileUtilitiesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileUtilitiesTests.moc"

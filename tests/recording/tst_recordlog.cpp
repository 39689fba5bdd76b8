// The record's log file and attached files.
#include "core/engine/RecordLog.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A file that cannot be opened gives the same empty array as an empty one, so only a comparison
// with non-empty bytes also proves that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Qt Test does not run a slot ending in _data as a test: it fills the table for the slot without
// the suffix, which then runs once for each row.
class RecordLogTest : public QObject
{
    Q_OBJECT
private slots:
    void linesAreAppendedWhileOpen();
    void lineFieldsStayOnOneLine_data();
    void lineFieldsStayOnOneLine();
    void attachedFiles();
    void plainExtensions_data();
    void plainExtensions();
    void unwritableAttachedFileIsNotListed();
};

void RecordLogTest::linesAreAppendedWhileOpen()
{
    QTemporaryDir dir;
    RecordLog log;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1709296300000LL);
    // Without a begun record the line is refused, not kept for later: the exact comparison of the
    // file below would show "Early" if begin wrote it after all.
    QVERIFY(!log.addItem(1, QStringLiteral("Early"), t));
    const QString base = dir.filePath(QStringLiteral("rec"));
    log.begin(base);
    QCOMPARE(log.logPath(), base + QStringLiteral(".log"));
    QVERIFY(log.addItem(42, QStringLiteral("Marker"), t));
    // The call takes the value first and the name second, while the line holds time, name, value.
    // Five ms after t gives 1709296300005, and the Cyrillic text must reach the file as UTF-8.
    QVERIFY(log.addItem(QStringLiteral("Привет"), QStringLiteral("Annotation"), t.addMSecs(5)));
    // An empty value keeps the tab after its name, so a reader still finds three fields.
    QVERIFY(log.addItem(QString(), QStringLiteral("StopRecord"), t.addMSecs(6)));
    log.end();
    QVERIFY(!log.addItem(1, QStringLiteral("Late"), t));
    QCOMPARE(fileBytes(base + QStringLiteral(".log")),
             QStringLiteral("1709296300000\tMarker\t42\r\n1709296300005\tAnnotation\tПривет\r\n"
                            "1709296300006\tStopRecord\t\r\n")
                 .toUtf8());
    // The console text is reached statically and can hold output from elsewhere, so the line is
    // searched for instead of comparing the whole text.
    QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("1709296300000\tMarker\t42")));
    QCOMPARE(log.baseName(), base); // kept after the end
}

void RecordLogTest::lineFieldsStayOnOneLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "Frequency" << QVariant(125.0f) << "1000\tFrequency\t125";
    QTest::newRow("tab in value") << "Note" << QVariant("a\tb") << "1000\tNote\ta b";
    // Each break character becomes its own blank: "\r\n" in the name gives two, the single "\n"
    // and "\r" in the value one each.
    QTest::newRow("breaks in both") << "Two\r\nlines" << QVariant("x\ny\rz") << "1000\tTwo  lines\tx y z";
    QTest::newRow("empty value") << "RECORD_PAUSE" << QVariant(QString()) << "1000\tRECORD_PAUSE\t";
}

void RecordLogTest::lineFieldsStayOnOneLine()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, line);
    QCOMPARE(RecordLog::lineText(value, name, QDateTime::fromMSecsSinceEpoch(1000)), line);
}

void RecordLogTest::attachedFiles()
{
    QTemporaryDir dir;
    RecordLog log;
    QVERIFY(!log.attachFile(QStringLiteral("json"), "{}")); // no record yet
    const QString base = dir.filePath(QStringLiteral("att"));
    log.begin(base);
    QVERIFY(log.attachFile(QStringLiteral("json"), "{\"a\":1}"));
    QVERIFY(log.attachFile(QStringLiteral("labels.txt"), "x"));
    // The refusal must leave no trace: the list below and the count of files in the folder would
    // both show an extra entry.
    QVERIFY(!log.attachFile(QStringLiteral("../escape"), "x"));
    QCOMPARE(log.attachedFiles(),
             QStringList({base + QStringLiteral(".json"), base + QStringLiteral(".labels.txt")}));
    QCOMPARE(fileBytes(base + QStringLiteral(".json")), QByteArray("{\"a\":1}"));
    // The two files are the attachments alone. No line was added to this record, so begin by
    // itself leaves no .log file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // After the record files still go beside it; a new record starts its own list.
    log.end();
    // The base name outlives end, which is what lets a late file still find its place; only the
    // next begin replaces it.
    QVERIFY(log.attachFile(QStringLiteral("late"), "y"));
    QCOMPARE(fileBytes(base + QStringLiteral(".late")), QByteArray("y"));
    log.begin(dir.filePath(QStringLiteral("next")));
    QVERIFY(log.attachedFiles().isEmpty());
}

void RecordLogTest::plainExtensions_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "json" << true;
    QTest::newRow("dotted") << "labels.v2_final-1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../../escape" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("double dot") << "a..b" << false;
    QTest::newRow("leading dot") << ".json" << false;
    QTest::newRow("trailing dot") << "json." << false;
    QTest::newRow("blank") << "js on" << false;
    QTest::newRow("line break") << "js\non" << false;
    // The rows show 17 characters in one segment and five segments refused, and two segments
    // accepted; they do not pin the exact limits between.
    QTest::newRow("long segment") << QString(17, QLatin1Char('x')) << false;
    QTest::newRow("many segments") << "a.b.c.d.e" << false;
}

void RecordLogTest::plainExtensions()
{
    QFETCH(QString, extension);
    QFETCH(bool, accepted);
    QCOMPARE(RecordLog::isPlainExtension(extension), accepted);
}

void RecordLogTest::unwritableAttachedFileIsNotListed()
{
    QTemporaryDir dir;
    RecordLog log;
    // Neither begin nor the writes create the folder, so begin goes through and the failure shows
    // only when a file is opened.
    const QString base = dir.filePath(QStringLiteral("missing/rec")); // folder does not exist
    log.begin(base);
    QVERIFY(!log.attachFile(QStringLiteral("json"), "{}"));
    // A path enters the list only after a successful write; otherwise the list would name a file
    // that is not on disk.
    QVERIFY(log.attachedFiles().isEmpty());
    QVERIFY(GlobalConsole::currentText().contains(
        QStringLiteral("Record file could not be written: ") + base + QStringLiteral(".json")));
    // A begun record is not enough for addItem to succeed: the log lies in the same absent folder,
    // so the line is reported as not written.
    QVERIFY(!log.addItem(1, QStringLiteral("x"), QDateTime::currentDateTime()));
}

// Returns what qExec returns, the number of failed tests, so 0 means that all passed.
int runRecordLogTests(int argc, char **argv)
{
    RecordLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordlog.moc"

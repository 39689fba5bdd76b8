/*
 * Checks the console's text store, type filter, averages, statuses and signals, the log file
 * behind it, and its use from several threads. The console is one object for the whole process, so
 * every test starts with an empty debug capture and ends by freeing the console. The log file is
 * different: its path stays fixed for the run, so tests remember its size and read what was added
 * after it. Lines are written with a fixed time, which makes their text predictable.
 */
#include "common/TestSupport.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/console/NLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using TestSupport::capturedDebug;
using TestSupport::captureDebugOutput;
using TestSupport::clearCapturedDebug;

namespace {

// Every console signal, in the order it was emitted.
class SignalRecorder : public QObject
{
public:
    // The connections have the recorder as their context and end with it. Console and recorder
    // share a thread in these tests, so slots run during the emission and events keeps the true
    // order, even between different signals.
    explicit SignalRecorder(GlobalConsole *console)
    {
        auto record = [this](const QString &event) { events.append(event); };
        connect(console, &GlobalConsole::newEntry, this, [=](QString e) { record("newEntry:" + e); });
        connect(console, &GlobalConsole::newAverageName, this, [=](QString n) { record("newAverageName:" + n); });
        connect(console, &GlobalConsole::newStatusName, this, [=](QString n) { record("newStatusName:" + n); });
        connect(console, &GlobalConsole::updatedAverage, this,
                [=](QString n, double v) { record("updatedAverage:" + n + "=" + QString::number(v)); });
        connect(console, &GlobalConsole::updatedStatus, this,
                [=](QString n, QString v) { record("updatedStatus:" + n + "=" + v); });
        connect(console, &GlobalConsole::statusCleared, this, [=](QString n) { record("statusCleared:" + n); });
    }
    QStringList events;
};

// Appears in each line as 14:03:07.215.
const QDateTime At(QDate(2024, 3, 1), QTime(14, 3, 7, 215));

// Returns what was appended after offset, so lines of earlier tests in the same log file do not
// count. A file that cannot be opened gives an empty array, just like one with nothing new.
QByteArray readFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(offset);
    return file.readAll();
}

} // namespace

class ConsoleTest : public QObject
{
    Q_OBJECT

    // The log file's path is fixed for the process by the first line written to any log file;
    // the first test that needs it switches logging on with the standard path and finds the file.
    QString m_logFile;

    // Finds the log file by comparing the *.log files in the documents folder before and after one
    // logged line. Unless exactly one file is new the result stays empty, which callers have to
    // check. A found path is kept, because a second attempt would create no new file. Logging is
    // off again afterwards.
    QString latchedLogFile()
    {
        if (!m_logFile.isEmpty())
            return m_logFile;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QStringList before = QDir(documents).entryList({"*.log"}, QDir::Files);
        GlobalConsole::enableLogging(true);
        GlobalConsole::writeLine(QStringLiteral("latching"), At);
        GlobalConsole::enableLogging(false);
        QStringList created = QDir(documents).entryList({"*.log"}, QDir::Files);
        for (const QString &name : before)
            created.removeAll(name);
        if (created.size() == 1)
            m_logFile = documents + "/" + created.first();
        return m_logFile;
    }

private slots:
    // The handler stays installed for the whole run, and passing nullptr at the end gives Qt its
    // default handler back.
    void initTestCase() { captureDebugOutput(); }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }
    void init() { clearCapturedDebug(); }
    // Removes lines, statuses and averages between tests and data rows, so a pointer from
    // Instance() must not be kept from one test to the next.
    void cleanup() { GlobalConsole::freeData(); }

    void linesCarryTimeTypeAndText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("untyped") << "START DEVICE SEARCH" << "" << "14:03:07.215 START DEVICE SEARCH";
        QTest::newRow("typed") << "Connected" << "BLE" << "14:03:07.215 BLE Connected";
        QTest::newRow("cyrillic") << "Устройство найдено" << "" << "14:03:07.215 Устройство найдено";
        // An empty text still gets the space after the time.
        QTest::newRow("empty text") << "" << "" << "14:03:07.215 ";
    }
    void linesCarryTimeTypeAndText()
    {
        QFETCH(QString, message);
        QFETCH(QString, type);
        QFETCH(QString, line);
        QSignalSpy spy(GlobalConsole::Instance(), &GlobalConsole::newEntry);
        if (type.isEmpty())
            GlobalConsole::writeLine(message, At);
        else
            GlobalConsole::writeItem(message, type, At);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), line);
        // The store ends each line with \r\n, while the signal and the debug echo carry the bare
        // line.
        QCOMPARE(GlobalConsole::currentText(), line + "\r\n");
        QCOMPARE(capturedDebug(), QStringList{line});
    }

    // Looks from inside the newEntry slot at which places already hold the line. Store and file
    // must have it by then, the debug output must not, and after writeLine returns the echo must
    // be there as well.
    void storeFileSignalThenDebugEcho()
    {
        const QString logFile = latchedLogFile();
        QVERIFY(!logFile.isEmpty());
        GlobalConsole::enableLogging(true, logFile);
        const qint64 offset = QFileInfo(logFile).size();
        // The first call of latchedLogFile writes a line of its own, whose echo would spoil the
        // comparison at the end.
        clearCapturedDebug();

        const QString line = QStringLiteral("14:03:07.215 ORDER CHECK");
        QStringList seenAtSignal;
        // The slot refers to local variables, which is possible because cleanup frees the console,
        // and the connection with it, before another test writes.
        connect(GlobalConsole::Instance(), &GlobalConsole::newEntry, this, [&](const QString &entry) {
            if (GlobalConsole::currentText().contains(entry + "\r\n"))
                seenAtSignal << "store";
            if (readFrom(logFile, offset).contains(entry.toUtf8()))
                seenAtSignal << "file";
            if (capturedDebug().contains(entry))
                seenAtSignal << "debug";
        });
        GlobalConsole::writeLine(QStringLiteral("ORDER CHECK"), At);
        QCOMPARE(seenAtSignal, (QStringList{"store", "file"}));
        QCOMPARE(capturedDebug(), QStringList{line});
    }

    // Writes through every route, the console with and without a type and NLogger directly, and
    // then compares all the bytes added with a single pattern.
    void logFileBytes()
    {
        const QString logFile = latchedLogFile();
        QVERIFY(!logFile.isEmpty());
        // Standard path: <Documents>/<application>_<yyyy.MM.dd-hh.mm.ss.zzz>.log
        QVERIFY2(QFileInfo(logFile).fileName().contains(QRegularExpression(
                     "^" + QCoreApplication::applicationName()
                     + R"(_\d{4}\.\d\d\.\d\d-\d\d\.\d\d\.\d\d\.\d{3}\.log$)")),
                 qPrintable(logFile));

        QTemporaryDir other;
        const QString otherPath = other.filePath("other.log");
        // Logging on with another path: lines still go to the first file.
        GlobalConsole::enableLogging(true, otherPath);
        const qint64 offset = QFileInfo(logFile).size();
        GlobalConsole::writeLine(QStringLiteral("START DEVICE SEARCH"), At);
        GlobalConsole::writeItem(QStringLiteral("Connected"), QStringLiteral("BLE"), At);
        GlobalConsole::writeLine(QStringLiteral("Заряд"), At);
        GlobalConsole::enableLogging(false, otherPath);
        GlobalConsole::writeLine(QStringLiteral("not logged"), At);
        // These two go to NLogger itself, so the console's switch, off by now, does not hold them
        // back. Their lines must still land in the first file, whatever path they are given.
        NLogger("", nullptr).log(QStringLiteral("from object"), QStringLiteral("OBJ"));
        NLogger::LogTo(QStringLiteral("T"), QStringLiteral("dated"), other.filePath("prefix"));

        QVERIFY(!QFile::exists(otherPath));
        const QByteArray written = readFrom(logFile, offset);
        // The file puts its own time of writing before each entry. That time comes from the clock
        // and can be matched by form alone, unlike the fixed time inside the console's lines.
        const QByteArray stamp = R"(\d\d:\d\d:\d\d\.\d{3})";
        // A typed console line shows its type twice, first as a field between tabs and then inside
        // the line. The pattern is anchored at both ends, so an extra entry such as "not logged"
        // would make it fail.
        const QRegularExpression expected(QString::fromUtf8(
            "^" + stamp + "\t14:03:07\\.215 START DEVICE SEARCH\r\n"
            + stamp + "\tBLE\t14:03:07\\.215 BLE Connected\r\n"
            + stamp + "\t14:03:07\\.215 Заряд\r\n"
            + stamp + "\tOBJ\tfrom object\r\n"
            + stamp + "\tT\tdated\r\n$"));
        QVERIFY2(expected.match(QString::fromUtf8(written)).hasMatch(), written.constData());
        // Looks for the raw bytes, which pins the file's encoding to UTF-8.
        QVERIFY(written.contains(QStringLiteral("Заряд").toUtf8()));
    }

    void standardLogFilePathFormat()
    {
        const QString path = NLogger::standardLogFilePath();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(path.startsWith(documents + "/" + QCoreApplication::applicationName() + "_"));
        QVERIFY(path.endsWith(".log"));
        // The two paths are made at different moments and may differ in their time, but every
        // field of it has a fixed width, so the lengths must agree.
        QCOMPARE(NLogger(QString()).path().size(), path.size());
        QCOMPARE(NLogger(QStringLiteral("/x/y.log")).path(), QStringLiteral("/x/y.log"));
    }

    // A type is dropped whatever its case, but admitting it again needs the exact spelling: after
    // +BLE, -ble changes nothing. Disabling twice leaves one entry, so a single -BLE lifts it.
    void typeFilter_data()
    {
        QTest::addColumn<QStringList>("operations"); // "+TYPE" disables, "-TYPE" admits again
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("untyped never dropped") << QStringList{"+"} << "" << false;
        QTest::newRow("same case") << QStringList{"+BLE"} << "BLE" << true;
        QTest::newRow("other case") << QStringList{"+BLE"} << "ble" << true;
        QTest::newRow("other type") << QStringList{"+BLE"} << "HTTP" << false;
        QTest::newRow("admitted again") << QStringList{"+BLE", "-BLE"} << "BLE" << false;
        QTest::newRow("twice disabled keeps one entry") << QStringList{"+BLE", "+BLE", "-BLE"} << "BLE" << false;
        QTest::newRow("admitting a never disabled type") << QStringList{"-X"} << "X" << false;
        QTest::newRow("admitting is exact") << QStringList{"+BLE", "-ble"} << "BLE" << true;
    }
    void typeFilter()
    {
        QFETCH(QStringList, operations);
        QFETCH(QString, type);
        QFETCH(bool, dropped);
        // The first character picks the operation and the rest is the type, so "+" alone disables
        // the empty type, which must have no effect on untyped lines.
        for (const QString &op : operations)
            GlobalConsole::disableType(op.mid(1), op.startsWith('+'));
        QSignalSpy spy(GlobalConsole::Instance(), &GlobalConsole::newEntry);
        GlobalConsole::writeItem(QStringLiteral("text"), type, At);
        // A dropped item must leave no trace in any of the three places: signal, store and debug
        // echo.
        QCOMPARE(spy.count(), dropped ? 0 : 1);
        QCOMPARE(GlobalConsole::currentText().isEmpty(), dropped);
        QCOMPARE(capturedDebug().isEmpty(), dropped);
    }

    // Each sample moves the average by (sample - average) / n, where n counts the samples but
    // stops at the window. With window 2 this gives 10, then 10 + 10/2 = 15, 15 + 15/2 = 22.5 and
    // 22.5 + 17.5/2 = 31.25. A window of 1 or less leaves just the newest sample.
    void runningAverage_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QVector<double>>("samples");
        QTest::addColumn<QVector<double>>("averages");
        QTest::newRow("window 5") << 5 << QVector<double>{10, 20, 30} << QVector<double>{10, 15, 20};
        QTest::newRow("window 2 weighs the newest half")
            << 2 << QVector<double>{10, 20, 30, 40} << QVector<double>{10, 15, 22.5, 31.25};
        QTest::newRow("window 1") << 1 << QVector<double>{10, 20, 30} << QVector<double>{10, 20, 30};
        QTest::newRow("window 0") << 0 << QVector<double>{10, 20} << QVector<double>{10, 20};
        QTest::newRow("negative window") << -3 << QVector<double>{10, 20} << QVector<double>{10, 20};
    }
    void runningAverage()
    {
        QFETCH(int, window);
        QFETCH(QVector<double>, samples);
        QFETCH(QVector<double>, averages);
        SignalRecorder recorder(GlobalConsole::Instance());
        QStringList expectedEvents;
        for (int i = 0; i < samples.size(); ++i) {
            QCOMPARE(GlobalConsole::countAverage("a", samples[i], window), averages[i]);
            // The value is announced before the name, and the name just once, with the first
            // sample. A listener therefore gets an update for a name it has not yet been told of.
            expectedEvents << "updatedAverage:a=" + QString::number(averages[i]);
            if (i == 0)
                expectedEvents << "newAverageName:a";
        }
        QCOMPARE(recorder.events, expectedEvents);
        QCOMPARE(GlobalConsole::getAverage("a"), averages.last());
    }

    void averageNamesAndAbsentNames()
    {
        GlobalConsole::countAverage("zeta", 1, 3);
        GlobalConsole::countAverage("Alpha", 2, 3);
        GlobalConsole::countAverage("beta", 3, 3);
        // An unknown name gives 0, which cannot be told apart from an average that really is 0.
        QCOMPARE(GlobalConsole::getAverage("missing"), 0.0);
        QCOMPARE(GlobalConsole::getAverageNames(), (QStringList{"Alpha", "beta", "zeta"}));
    }

    void statuses()
    {
        SignalRecorder recorder(GlobalConsole::Instance());
        GlobalConsole::setStatus("cpu", "fast");
        GlobalConsole::setStatus("Gpu", "none");
        GlobalConsole::setStatus("cpu", "slow");
        QCOMPARE(GlobalConsole::getStatus("cpu"), QStringLiteral("slow"));
        QCOMPARE(GlobalConsole::getStatus("absent"), QString());
        // Capitals sort before small letters, so Gpu comes first; an order blind to case would put
        // cpu in front.
        QCOMPARE(GlobalConsole::getStatusNames(), (QStringList{"Gpu", "cpu"}));
        GlobalConsole::clearStatus("Gpu");
        QCOMPARE(GlobalConsole::getStatusNames(), QStringList{"cpu"});
        GlobalConsole::setStatus("disk", "ok");
        // An empty name clears every status at once and is announced by one signal with an empty
        // name, not by one signal for each status.
        GlobalConsole::clearStatus("");
        QVERIFY(GlobalConsole::getStatusNames().isEmpty());
        // As with averages, the update precedes the new name, and setting cpu a second time sends
        // the update alone.
        QCOMPARE(recorder.events, (QStringList{"updatedStatus:cpu=fast", "newStatusName:cpu",
                                               "updatedStatus:Gpu=none", "newStatusName:Gpu",
                                               "updatedStatus:cpu=slow", "statusCleared:Gpu",
                                               "updatedStatus:disk=ok", "newStatusName:disk",
                                               "statusCleared:"}));
    }

    // Lines of one type are joined newest first with an extra \n on top of the \r\n each line
    // already has. The blocks of different types follow each other with nothing in between.
    void currentTextJoinsNewestFirst()
    {
        GlobalConsole::writeLine("one", At);
        GlobalConsole::writeLine("two", At);
        GlobalConsole::writeItem("x", "T", At);
        const QString untyped = "14:03:07.215 two\r\n\n14:03:07.215 one\r\n";
        const QString typed = "14:03:07.215 T x\r\n";
        const QString text = GlobalConsole::currentText();
        // Types follow the hash's order, which is not fixed.
        QVERIFY2(text == untyped + typed || text == typed + untyped, qPrintable(text));
    }

    void freeDataStartsAnEmptyConsole()
    {
        GlobalConsole::writeLine("old", At);
        GlobalConsole::setStatus("s", "v");
        GlobalConsole::freeData();
        GlobalConsole::writeLine("new", At);
        QCOMPARE(GlobalConsole::currentText(), QStringLiteral("14:03:07.215 new\r\n"));
        QVERIFY(GlobalConsole::getStatusNames().isEmpty());
    }

    // Every << makes its own console line. char and short are written as numbers, so 'A' becomes
    // 65, and floating-point values keep six significant digits, so 1234567.0 becomes 1.23457e+06.
    void streamWriterWritesOneLinePerValue()
    {
        QSignalSpy spy(GlobalConsole::Instance(), &GlobalConsole::newEntry);
        wvDebug() << "Battery" << 80 << char('A') << short(-7) << 1.5 << 0.1f << 1234567.0
                  << QStringLiteral("Заряд");
        QStringList texts;
        // Iterating through a const reference keeps the spy's list from detaching, that is from
        // being copied.
        for (const QList<QVariant> &arguments : qAsConst(spy))
            texts << arguments.at(0).toString().mid(13); // after "hh:mm:ss.zzz "
        QCOMPARE(texts, (QStringList{"Battery", "80", "65", "-7", "1.5", "0.1", "1.23457e+06", "Заряд"}));
    }

    // Writes five lines more than one type may keep. The oldest, 0 to 4, must be gone, which
    // leaves total - 1 in front and 5 at the end.
    void keptLinesAreBounded()
    {
        const int total = GlobalConsole::MaxLinesPerType + 5;
        for (int i = 0; i < total; ++i)
            GlobalConsole::writeItem(QString::number(i), "T", At);
        // Splitting at \r\n\n removes the line ends between entries, so the last entry alone still
        // has its \r\n.
        const QStringList lines = GlobalConsole::currentText().split("\r\n\n");
        QCOMPARE(lines.size(), GlobalConsole::MaxLinesPerType);
        QCOMPARE(lines.first(), QStringLiteral("14:03:07.215 T %1").arg(total - 1));
        QCOMPARE(lines.last(), QStringLiteral("14:03:07.215 T 5\r\n"));
    }

    void receiverMayWriteFromItsSlot()
    {
        // Signals leave the console's lock first, so a directly connected slot may write again.
        bool echoed = false;
        connect(GlobalConsole::Instance(), &GlobalConsole::newEntry, this, [&](const QString &) {
            // The inner writeLine emits newEntry again and re-enters this slot; without the flag
            // it would recurse without end.
            if (!echoed) {
                echoed = true;
                GlobalConsole::writeLine("echo", At);
                GlobalConsole::setStatus("s", GlobalConsole::getStatus("s") + "x");
            }
        });
        GlobalConsole::writeLine("first", At);
        QVERIFY(echoed);
        // "first" was stored before its signal went out, so the echo is the newer line and stands
        // in front.
        QCOMPARE(GlobalConsole::currentText(), QStringLiteral("14:03:07.215 echo\r\n\n14:03:07.215 first\r\n"));
    }

    // The calls are posted in order and take effect when events are processed. The filter sits
    // between two items of type Q, so the first is kept and the second dropped, which shows that
    // the order is preserved.
    void slotsRunQueued()
    {
        GlobalConsole *console = GlobalConsole::Instance();
        // The slots are looked up by name and argument types at run time, so renaming one still
        // compiles; invokeMethod then returns false.
        QVERIFY(QMetaObject::invokeMethod(console, "_writeItem", Qt::QueuedConnection,
                                          Q_ARG(QString, "queued"), Q_ARG(QString, "Q"), Q_ARG(QDateTime, At)));
        QVERIFY(QMetaObject::invokeMethod(console, "_disableType", Qt::QueuedConnection, Q_ARG(QString, "Q")));
        QVERIFY(QMetaObject::invokeMethod(console, "_writeLine", Qt::QueuedConnection,
                                          Q_ARG(QString, "second"), Q_ARG(QDateTime, At)));
        QVERIFY(QMetaObject::invokeMethod(console, "_writeItem", Qt::QueuedConnection,
                                          Q_ARG(QString, "dropped"), Q_ARG(QString, "Q"), Q_ARG(QDateTime, At)));
        // Still empty, because nothing has run the queued calls yet.
        QVERIFY(GlobalConsole::currentText().isEmpty());
        QCoreApplication::processEvents();
        const QString text = GlobalConsole::currentText();
        QVERIFY(text.contains("14:03:07.215 Q queued\r\n"));
        QVERIFY(text.contains("14:03:07.215 second\r\n"));
        QVERIFY(!text.contains("dropped"));
    }

    // Creates the console on a thread that then ends. Had it stayed with that thread, a queued
    // call would find no event loop to deliver it, so it has to belong to the application's
    // thread.
    void createdOnAWorkerTheConsoleBelongsToTheMainThread()
    {
        // Without a console left over, the worker's Instance() is the call that creates it.
        GlobalConsole::freeData();
        GlobalConsole *created = nullptr;
        std::thread worker([&] { created = GlobalConsole::Instance(); });
        // join makes the worker's write to created visible here.
        worker.join();
        QCOMPARE(created->thread(), QCoreApplication::instance()->thread());
        QMetaObject::invokeMethod(created, "_writeLine", Qt::QueuedConnection, Q_ARG(QString, "late"),
                                  Q_ARG(QDateTime, At));
        QCoreApplication::processEvents();
        QCOMPARE(GlobalConsole::currentText(), QStringLiteral("14:03:07.215 late\r\n"));
    }

    // Four threads mix writes, averages, statuses and reads. Afterwards the totals must show no
    // line lost or doubled: 4 * 500 = 2000.
    void fourWritersAtOnce()
    {
        // Starts without a console, so the four threads also race to create it.
        GlobalConsole::freeData();
        constexpr int Threads = 4;
        constexpr int LinesPerThread = 500;
        // Holds the threads back until all have been created, so that their first calls, including
        // the creation of the console, overlap as much as possible.
        std::atomic<bool> go{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t) {
            writers.emplace_back([&, t] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < LinesPerThread; ++i) {
                    const QString text = QStringLiteral("w%1 %2").arg(t).arg(i);
                    // Odd numbers go to the thread's own type and even ones to the shared untyped
                    // list. That makes 250 lines per type and 4 * 250 = 1000 untyped ones, so
                    // MaxLinesPerType must be at least 1000 for none to be discarded.
                    if (i % 2)
                        GlobalConsole::writeItem(text, QStringLiteral("T%1").arg(t), At);
                    else
                        GlobalConsole::writeLine(text, At);
                    // The window is far larger than the 2000 samples, so the average stays a plain
                    // mean and does not depend on the order in which the threads add.
                    GlobalConsole::countAverage("mean", t + 1, 1000000);
                    GlobalConsole::setStatus(QStringLiteral("s%1").arg(t), QString::number(i));
                    // Now and then the whole text is read while others write.
                    if (i % 50 == 0)
                        GlobalConsole::currentText();
                }
            });
        }
        go = true;
        for (std::thread &writer : writers)
            writer.join();

        const QStringList lines = GlobalConsole::currentText().split("\r\n", Qt::SkipEmptyParts);
        QSet<QString> distinct;
        // After the split at \r\n, entries still begin with the \n used for joining, hence the
        // trimming.
        for (const QString &line : lines)
            distinct.insert(line.trimmed());
        // The distinct count finds lost or damaged lines, and the plain count below finds doubled
        // ones.
        QCOMPARE(distinct.size(), Threads * LinesPerThread);
        QCOMPARE(lines.size(), Threads * LinesPerThread);
        QVERIFY(distinct.contains("14:03:07.215 T3 w3 499"));
        QVERIFY(distinct.contains("14:03:07.215 w0 0"));
        // Every thread added as many samples: the plain mean of 1, 2, 3 and 4.
        QVERIFY(qAbs(GlobalConsole::getAverage("mean") - 2.5) < 1e-9);
        QCOMPARE(GlobalConsole::getStatusNames(), (QStringList{"s0", "s1", "s2", "s3"}));
        // Each thread writes a status of its own, so the last value must be that of its last
        // round, 499.
        QCOMPARE(GlobalConsole::getStatus("s2"), QString::number(LinesPerThread - 1));
        QCOMPARE(capturedDebug().size(), Threads * LinesPerThread);
    }
};

// Runs with a QCoreApplication and no GUI, which is enough for the queued calls and the
// application name used above.
QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_console.moc"

// Interrupted records: a recording child killed with SIGKILL at random moments, completed at the
// next start and read back with MNE, Python's csv and struct readers and the program's own
// reader; part files that cannot be completed; the KVD table written as the record runs.
#include "RecordedSignal.h"

#include "common/TestSupport.h"
#include "core/engine/CortexCore.h"
#include "core/engine/RecordLog.h"
#include "records/EDFReader.h"
#include "records/EDFWriter.h"
#include "records/NumericTableCSV.h"
#include "records/EDFLayout.h"
#include "records/RecordRecovery.h"
#include "records/SpectrumFile.h"
#include "toolkit/console/GlobalConsole.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace RecordedSignal;

namespace {

// One EDF step is (32767 + 32767) / 65535 uV.
constexpr double SampleTolerance = 1.0001;

// Every wait of the test draws on one budget, well inside CTest's limit: a step that hangs fails
// with its name instead of the whole test being killed without a word.
constexpr int BudgetMs = 480000;

// What a wait may take: its own cap, or less when the budget is nearly spent.
int waitMs(const QDeadlineTimer &budget, int capMs)
{
    return int(qBound<qint64>(0, budget.remainingTime(), capMs));
}

struct ChildRun {
    qint64 fed = 0;     // samples fed before the last report
    qint64 clockMs = 0; // the engine's clock at that report
    // The engine's clock at the last whole second reported: its annotation waited for the
    // record's writer, so everything fed up to there was in the files when the child went on.
    qint64 writtenClockMs = 0;
    QMap<QString, qint64> annotations; // text -> onset ms
    QMap<QString, qint64> filterMarks; // text -> onset ms, in both files
    QString problem;    // the wait that failed, if one did
};

// The samples the child reports fed so far in `output` (its "fed" lines).
qint64 reportedFed(const QByteArray &output)
{
    const int line = output.lastIndexOf("\nfed ");
    return line < 0 ? 0 : output.mid(line + 5, output.indexOf(' ', line + 5) - line - 5).toLongLong();
}

// Starts the child, lets it record until it reports `samples` fed and kills it with SIGKILL; the
// kill falls anywhere in the child's work on the following block.
ChildRun recordAndKill(const QString &base, qint64 samples, const QDeadlineTimer &budget)
{
    QProcess child;
    child.start(QStringLiteral(RECOVERY_CHILD), {base});
    ChildRun run;
    if (!child.waitForStarted(waitMs(budget, 10000))) {
        run.problem = QStringLiteral("the child did not start");
        return run;
    }
    // Waits on whole lines; anything else the child writes does not extend the wait.
    const QDeadlineTimer fed(waitMs(budget, 60000));
    QByteArray output;
    while (!output.contains("started\n") || reportedFed(output) < samples) {
        if (fed.hasExpired() || !child.waitForReadyRead(int(fed.remainingTime()))) {
            run.problem = QStringLiteral("the child did not report %1 samples fed").arg(samples);
            break;
        }
        output += child.readAllStandardOutput();
    }
    child.kill(); // SIGKILL
    if (!child.waitForFinished(waitMs(budget, 10000)) && run.problem.isEmpty())
        run.problem = QStringLiteral("the killed child did not end");
    output += child.readAllStandardOutput();
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "fed" && words.size() == 3) {
            run.fed = words[1].toLongLong();
            run.clockMs = words[2].toLongLong();
            // The line of the pause's second comes after the pause, which moved the clock on.
            if (run.fed % Rate == 0)
                run.writtenClockMs = run.clockMs - (run.fed == PauseAfterSamples ? PauseMs : 0);
        } else if ((words.value(0) == "annotation" || words.value(0) == "filters") && words.size() >= 3) {
            const QString text = QString::fromUtf8(words.mid(2).join(' '));
            run.annotations.insert(text, words[1].toLongLong());
            if (words[0] == "filters")
                run.filterMarks.insert(text, words[1].toLongLong());
        }
    }
    return run;
}

QJsonValue runReference(const QString &script, const QStringList &arguments, const QDeadlineTimer &budget)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(script, arguments, {}, waitMs(budget, 60000));
    if (result.exitCode != 0)
        qWarning().noquote() << script << result.err;
    const QJsonDocument document = QJsonDocument::fromJson(result.out);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QString consoleText()
{
    return GlobalConsole::currentText();
}

using TestSupport::fileBytes;
using TestSupport::writeFileBytes;

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void killedRecordsAreRecovered();
    void unrecoverablePartsAreLeftAlone_data();
    void unrecoverablePartsAreLeftAlone();
    void emptyPartsAreRemovedOnce_data();
    void emptyPartsAreRemovedOnce();
    void partsInSubFoldersAreRecovered();
    void unwrittenRecordsAreCut_data();
    void unwrittenRecordsAreCut();
    void finishedPartsAreOnlyRenamed_data();
    void finishedPartsAreOnlyRenamed();
    void damagedLogTimesAreLeftOut_data();
    void damagedLogTimesAreLeftOut();
    void kvdAppendedAsTheRecordRuns();
    void killedRecordAtARateThatIsNotAWholeNumber();
    void sideFilesAreCutToTheRecord_data();
    void sideFilesAreCutToTheRecord();
};

void RecoveryTest::killedRecordsAreRecovered()
{
    QRandomGenerator random(18);
    const QDeadlineTimer budget(BudgetMs);
    for (int run = 0; run < 10; ++run) {
        QVERIFY2(!budget.hasExpired(), qPrintable(QStringLiteral("the time for the test ran out before run %1").arg(run)));
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("record"));
        const qint64 killAfterSamples = Rate + random.bounded(40 * Rate);
        const ChildRun child = recordAndKill(base, killAfterSamples, budget);
        const QString where = QStringLiteral("run %1, killed after %2 samples reported, %3 fed")
                                  .arg(run).arg(killAfterSamples).arg(child.fed);
        QVERIFY2(child.problem.isEmpty(), qPrintable(where + ": " + child.problem));
        QVERIFY2(child.fed >= Rate, qPrintable(where));
        QVERIFY2(QFile::exists(base + ".edf.part"), qPrintable(where));

        // The next start completes the files.
        CortexCore engine;
        engine.setDataFolder(dir.path() + QLatin1Char('/'));
        for (const char *suffix : {".edf", ".raw.bdf", ".spectrum"}) {
            QVERIFY2(QFile::exists(base + suffix), qPrintable(where + " " + suffix));
            QVERIFY2(!QFile::exists(base + suffix + QStringLiteral(".part")), qPrintable(where));
            QVERIFY(consoleText().contains("Interrupted record recovered: " + base + suffix));
        }
        QVERIFY(fileBytes(base + ".log").contains("\tRecovered\trecord.edf ("));

        // Every whole second fed is there, with its values; the program's own reader agrees.
        const qint64 wholeSeconds = child.fed / Rate;
        for (const char *suffix : {".edf", ".raw.bdf"}) {
            EDFReader reader(base + suffix);
            QVERIFY2(reader.open(), qPrintable(where + " " + reader.errorText()));
            QVERIFY2(reader.lengthSamples() >= wholeSeconds * Rate, qPrintable(where));
            QVERIFY2(reader.lengthSamples() % Rate == 0, qPrintable(where));
            for (int c = 0; c < Channels; ++c) {
                const QVector<float> samples = reader.getChannelDataFloat(uint(c), 0, reader.lengthSamples());
                for (int i = 0; i < samples.size(); ++i)
                    QVERIFY2(std::fabs(samples[i] - value(c, i)) <= SampleTolerance,
                             qPrintable(where + QStringLiteral(" channel %1 sample %2").arg(c).arg(i)));
            }
        }

        // MNE reads both files; the annotations made before the kill are in the EDF+ file, and
        // the filter change in the raw BDF+ file too.
        const QJsonArray files = runReference("record_read.py", {base + ".edf", base + ".raw.bdf"}, budget).toArray();
        QCOMPARE(files.size(), 2);
        for (const QJsonValue &file : files) {
            const QJsonArray data = file["data"].toArray();
            QCOMPARE(data.size(), Channels);
            const int length = data[0].toArray().size();
            QVERIFY2(length >= wholeSeconds * Rate, qPrintable(where));
            for (int c = 0; c < Channels; ++c) {
                const QJsonArray channel = data[c].toArray();
                for (int i = 0; i < length; ++i)
                    QVERIFY2(std::fabs(channel[i].toDouble() + value(c, i)) <= SampleTolerance,
                             qPrintable(where + QStringLiteral(" MNE channel %1 sample %2").arg(c).arg(i)));
            }
        }
        QMap<QString, qint64> expected = child.annotations;
        if (child.fed >= PauseAfterSamples)
            expected.insert(QStringLiteral("PAUSED 2.0s"), PauseAfterSamples * 1000 / Rate);
        const auto annotationsOf = [](const QJsonValue &file) {
            QMap<QString, qint64> found;
            for (const QJsonValue &annotation : file["annotations"].toArray())
                found.insert(annotation["description"].toString(), qRound64(annotation["onset"].toDouble() * 1000));
            return found;
        };
        const QMap<QString, qint64> found = annotationsOf(files[0]);
        for (auto entry = expected.cbegin(); entry != expected.cend(); ++entry)
            QVERIFY2(found.value(entry.key(), -1) == entry.value(),
                     qPrintable(where + QStringLiteral(" annotation %1 at %2, expected at %3")
                                            .arg(entry.key()).arg(found.value(entry.key(), -1)).arg(entry.value())));
        QCOMPARE(annotationsOf(files[1]), child.filterMarks);

        // The KVD table holds every row up to the last whole second the EDF file handed over
        // before the last wait for the writer (its rows go with each whole second; one block,
        // 200 ms, of margin), each of them whole. (Beyond that wait the writer's thread may lag
        // behind the feeding on a busy machine, and what it had not taken is lost.)
        const QJsonObject kvd = runReference("kvd_csv.py", {base + ".kvd"}, budget).toObject();
        const int columns = kvd["headers"].toArray().size();
        const QJsonArray rows = kvd["rows"].toArray();
        QVERIFY2(!rows.isEmpty(), qPrintable(where));
        QVERIFY(kvd["ends_with_newline"].toBool());
        for (const QJsonValue &row : rows)
            QCOMPARE(row.toArray().size(), columns);
        const qint64 lastRow = rows.last().toArray().first().toString().toLongLong();
        QVERIFY2(lastRow >= child.writtenClockMs - 200,
                 qPrintable(where + QStringLiteral(" last KVD row at %1").arg(lastRow)));
        // And none after the end of the EDF+ file as MNE reads it: a row's time on the record's
        // clock (the child's clock runs with the samples; the pause left out) lies inside it.
        const qint64 edfEndMs = qint64(files[0]["data"].toArray()[0].toArray().size()) * 1000 / Rate;
        const auto recordedMs = [](qint64 time) {
            const qint64 sinceStart = time - StartMs;
            return sinceStart > PauseAfterSamples * 1000 / Rate ? sinceStart - PauseMs : sinceStart;
        };
        QVERIFY2(recordedMs(lastRow) <= edfEndMs,
                 qPrintable(where + QStringLiteral(" last KVD row at %1 ms of the %2 ms file").arg(recordedMs(lastRow)).arg(edfEndMs)));

        // The spectrum file holds whole records, counts them and holds the last one due before
        // the last wait for the writer (one a second).
        const QJsonObject spectrum = runReference("spectrum_struct.py", {base + ".spectrum"}, budget).toObject();
        const QJsonArray records = spectrum["data"].toArray();
        QCOMPARE(spectrum["records"].toInt(), records.size());
        QCOMPARE(spectrum["trailing_bytes"].toInt(), 0);
        QVERIFY2(qint64(records.last()["time"].toDouble()) >= child.writtenClockMs - 1000, qPrintable(where));
        const qint64 lastSpectrum = recordedMs(qint64(records.last()["time"].toDouble()));
        QVERIFY2(lastSpectrum <= edfEndMs,
                 qPrintable(where + QStringLiteral(" last spectrum at %1 ms of the %2 ms file").arg(lastSpectrum).arg(edfEndMs)));
    }
}

void RecoveryTest::unrecoverablePartsAreLeftAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not EDF") << "c.raw.bdf.part" << QByteArray("hello\n") << "not an EDF or BDF file";
    QTest::newRow("final file exists") << "e.edf.part" << QByteArray("x") << "e.edf exists already";
}

void RecoveryTest::unrecoverablePartsAreLeftAlone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString part = dir.filePath(name);
    if (name.startsWith('e'))
        QVERIFY(QFile(dir.filePath("e.edf")).open(QIODevice::WriteOnly));
    QVERIFY(writeFileBytes(part, content));

    QVERIFY(RecordRecovery::recoverFolder(dir.path()).isEmpty());
    QCOMPARE(fileBytes(part), content);
    QVERIFY(!QFile::exists(dir.filePath(name.chopped(5))) || name.startsWith('e'));
    QVERIFY2(consoleText().contains("Interrupted record not recovered, left as it is: " + part + " (")
                 && consoleText().contains(reason),
             qPrintable(reason));
}

void RecoveryTest::emptyPartsAreRemovedOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("log");   // the record's log before the start, if any
    QTest::addColumn<QString>("whole");    // what the part never held whole

    // What a writer leaves when it is killed before its first whole record reached the disk.
    const auto killedWriter = [](int channels, int bytes) {
        QTemporaryDir dir;
        QStringList labels;
        for (int c = 0; c < channels; ++c)
            labels << QString::number(c);
        EDFWriter writer(dir.filePath("x.edf"), labels, 10, {});
        writer.writeData(QVector<QVector<float>>(channels, QVector<float>(10, 1.0f)));
        QFile source(dir.filePath("x.edf.part"));
        source.open(QIODevice::ReadOnly);
        const QByteArray content = source.read(bytes);
        writer.close();
        return content;
    };
    const int header = 256 * (2 + EDFWriter::AnnotationSignals);
    QTest::newRow("empty EDF") << "a.edf.part" << QByteArray() << QByteArray() << "second";
    QTest::newRow("empty raw BDF") << "a.raw.bdf.part" << QByteArray() << QByteArray() << "second";
    QTest::newRow("header only") << "b.edf.part" << killedWriter(1, header) << QByteArray() << "second";
    QTest::newRow("header and part of a record")
        << "b.edf.part" << killedWriter(1, header + 7) << QByteArray() << "second";
    QTest::newRow("wide header cut short") << "c.edf.part" << killedWriter(64, 4096) << QByteArray() << "second";
    QTest::newRow("empty spectrum") << "d.spectrum.part" << QByteArray() << QByteArray() << "record";
    QTest::newRow("spectrum without records")
        << "d.spectrum.part" << QByteArray("KSPX\xff\xff\xff\xff\0\0\0\x01\0\0\0\0\0\0\0\0", 20)
        << QByteArray() << "record";
    // A device whose rate is not a whole number is written in longer data records: the log of
    // the record's start gives the rate and the channels.
    const auto startLog = [](float rate) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1797505847000);
        QByteArray log;
        for (const auto &item : {std::pair<QVariant, QString>{start.toMSecsSinceEpoch(), "Timestamp"},
                                 {rate, "Frequency"}, {4, "ChannelCount"}})
            log += RecordLog::lineText(item.first, item.second, start).toUtf8() + "\r\n";
        return log;
    };
    QTest::newRow("empty EDF at 250.5 Hz") << "e.edf.part" << QByteArray() << startLog(250.5f) << "data record (2 s)";
    QTest::newRow("empty raw BDF at 1000/3 Hz")
        << "e.raw.bdf.part" << QByteArray() << startLog(float(1000.0 / 3)) << "data record (3 s)";
    QTest::newRow("empty EDF at 250 Hz") << "e.edf.part" << QByteArray() << startLog(250.0f) << "second";
}

// A record killed in its first second leaves parts without a whole record: they are removed at
// the next start with one line on the console and in the record's log; the record's other files
// stay, and the start after that has nothing to say.
void RecoveryTest::emptyPartsAreRemovedOnce()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, log);
    QFETCH(QString, whole);

    QTemporaryDir dir;
    const QString part = dir.filePath(name);
    const QString base = dir.filePath(name.section('.', 0, 0));
    QVERIFY(writeFileBytes(part, content));
    if (!log.isEmpty())
        QVERIFY(writeFileBytes(base + ".log", log));
    const QByteArray table("timestamp;\n1;\n");
    QFile kvd(base + ".kvd");
    QVERIFY(kvd.open(QIODevice::WriteOnly));
    kvd.write(table);
    kvd.close();

    const QString line = name + " removed: the record was interrupted before its first whole " + whole;
    const int before = consoleText().count(line);
    QVERIFY(RecordRecovery::recoverFolder(dir.path()).isEmpty());
    QVERIFY(!QFile::exists(part));
    QVERIFY(!QFile::exists(part.chopped(5)));
    QCOMPARE(consoleText().count(line), before + 1);
    QVERIFY(!consoleText().contains("not recovered, left as it is: " + part));
    QCOMPARE(fileBytes(base + ".kvd"), table);
    QVERIFY(fileBytes(base + ".log").contains(("\tRecovered\t" + line).toUtf8()));

    QVERIFY(RecordRecovery::recoverFolder(dir.path()).isEmpty());
    QCOMPARE(consoleText().count(line), before + 1);
}

// Records may be written into sub-folders of the data folder: their parts are completed there.
// A hidden folder (a mental-state recording in progress) and a link to another folder are not
// entered, and a linked part is not completed.
void RecoveryTest::partsInSubFoldersAreRecovered()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QByteArray killed;
    {
        EDFWriter writer(outside.filePath("x.edf"), QStringList{"A", "B"}, 10, {});
        for (int second = 0; second < 3; ++second)
            writer.writeData(QVector<QVector<float>>(2, QVector<float>(10, float(second))));
        killed = fileBytes(outside.filePath("x.edf.part")); // as a kill leaves it
        writer.close();
        QVERIFY(QFile::remove(outside.filePath("x.edf")));
    }
    const auto place = [&killed](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(killed) == killed.size();
    };
    const QString deep = dir.filePath("sub/deep/x.edf.part");
    const QString hidden = dir.filePath("MentalStates/.recording/1.edf.part");
    const QString beyondLink = outside.filePath("y.edf.part");
    QVERIFY(place(deep));
    QVERIFY(place(hidden));
    QVERIFY(place(beyondLink));
    QVERIFY(QFile::link(outside.path(), dir.filePath("linked")));
    const QString linkedTarget = outside.filePath("z.edf.part");
    QVERIFY(place(linkedTarget));
    QVERIFY(QFile::link(linkedTarget, dir.filePath("z.edf.part")));

    const QStringList recovered = RecordRecovery::recoverFolder(dir.path());
    QCOMPARE(recovered, QStringList{QFileInfo(deep.chopped(5)).absoluteFilePath()});
    EDFReader reader(deep.chopped(5));
    QVERIFY2(reader.open(), qPrintable(reader.errorText()));
    QCOMPARE(reader.lengthSamples(), 30);
    QVERIFY(QFile::exists(hidden));
    QVERIFY(QFile::exists(beyondLink));
    QCOMPARE(fileBytes(linkedTarget), killed);
    QVERIFY(!QFile::exists(dir.filePath("z.edf")));
}

void RecoveryTest::unwrittenRecordsAreCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("zeroRecords"); // appended after the three written ones
    QTest::addColumn<int>("zeroBytes");   // then part of one more
    QTest::addColumn<QString>("damage");  // done to the three written ones
    QTest::addColumn<QString>("line");

    const QString recovered = "Interrupted record recovered: ";
    const QString left = "Interrupted record not recovered, left unfinished: ";
    QTest::newRow("EDF, one record of zeros")
        << "a.edf.part" << 1 << 0 << "" << recovered + "@/a.edf (3 s, 1 annotation(s) restored, 1 data record(s) never written out dropped)";
    QTest::newRow("EDF, two records and a part of zeros")
        << "a.edf.part" << 2 << 7 << "" << recovered + "@/a.edf (3 s, 1 annotation(s) restored, 2 data record(s) never written out dropped)";
    QTest::newRow("raw BDF, one record of zeros")
        << "a.raw.bdf.part" << 1 << 0 << "" << recovered + "@/a.raw.bdf (3 s, 1 data record(s) never written out dropped)";
    QTest::newRow("spectrum, two records of zeros")
        << "a.spectrum.part" << 2 << 0 << "" << recovered + "@/a.spectrum (3 record(s), 2 record(s) never written out dropped)";
    QTest::newRow("spectrum, its first record's time lost")
        << "a.spectrum.part" << 0 << 0 << "first time" << recovered + "@/a.spectrum (3 record(s))";
    // An annotation the writer never wrote is garbage: the slots are laid out again from the log.
    QTest::newRow("EDF, a garbled annotation")
        << "a.edf.part" << 0 << 0 << "garbled annotation" << recovered + "@/a.edf (3 s, 1 annotation(s) restored)";
    // Zeros inside the file are damage, not room left unwritten: nothing after them is dropped.
    QTest::newRow("EDF, its first record zeroed")
        << "a.edf.part" << 1 << 0 << "first record" << left + "@/a.edf.part (it cannot be read even when completed: ";
    QTest::newRow("EDF, its middle record zeroed")
        << "a.edf.part" << 0 << 0 << "middle record" << left + "@/a.edf.part (it cannot be read even when completed: ";
}

// A power loss can leave the room of records the system never wrote out, read back as zeros at the
// end of a file: the record ends before them, and it opens. A part whose completion still cannot
// be read is left unfinished, with the console saying why, instead of being called recovered, and
// the next start finds it as it was.
void RecoveryTest::unwrittenRecordsAreCut()
{
    QFETCH(QString, name);
    QFETCH(int, zeroRecords);
    QFETCH(int, zeroBytes);
    QFETCH(QString, damage);
    QFETCH(QString, line);

    QTemporaryDir dir;
    const QString part = dir.filePath(name);
    const QString finalPath = part.chopped(5);
    const bool spectrumFile = name.endsWith(".spectrum.part");
    QByteArray written;
    if (spectrumFile) {
        SpectrumFile spectrum(finalPath);
        spectrum.setWriteSettings({"A", "B"}, 250, 1, 4, 1, 10);
        QVERIFY(spectrum.startRecord());
        for (int second = 0; second < 3; ++second)
            QVERIFY(spectrum.addData(QVector<QVector<float>>(2, QVector<float>(5, float(second))), 1000 * (second + 1)));
        written = fileBytes(part); // as a kill leaves it
        QVERIFY(spectrum.stopRecord());
    } else {
        EDFWriter writer(finalPath, QStringList{"A", "B"}, 10, {});
        for (int second = 0; second < 3; ++second)
            writer.writeData(QVector<QVector<float>>(2, QVector<float>(10, float(second))));
        written = fileBytes(part);
        writer.close();
    }
    QVERIFY(QFile::remove(finalPath));
    // The record's log: its start and one annotation at 1.5 s.
    QFile log(dir.filePath("a.log"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("1000000\tTimestamp\t1000000\r\n1001500\tAnnotation\tmark\r\n");
    log.close();

    EDFLayout layout;
    qint64 recordBytes = 8 + 2 * 5 * 2; // a spectrum record: its time and two channels of five words
    if (!spectrumFile) {
        QFile copy(dir.filePath("layout.edf"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(written);
        copy.close();
        QCOMPARE(EDFLayout::read(copy.fileName(), layout), QString());
        QVERIFY(copy.remove());
        recordBytes = layout.recordBytes;
    }
    const qint64 header = written.size() - 3 * recordBytes;
    QVERIFY(header > 0);
    if (damage == "garbled annotation") // an annotation whose onset is no number, after the second record's time
        written.replace(int(header + recordBytes + layout.signalOffset(2) + 5), 6, QByteArray("+x\x14y\x14\0", 6));
    else if (damage == "first record" || damage == "middle record")
        written.replace(int(header + (damage == "first record" ? 0 : recordBytes)), int(recordBytes),
                        QByteArray(int(recordBytes), '\0'));
    else if (damage == "first time")
        written.replace(int(header), 8, QByteArray(8, '\0'));
    written += QByteArray(int(zeroRecords * recordBytes + zeroBytes), '\0');
    QVERIFY(writeFileBytes(part, written));

    line.replace("@", dir.path());
    const QStringList recovered = RecordRecovery::recoverFolder(dir.path());
    QVERIFY2(consoleText().contains(line), qPrintable(consoleText().right(600)));
    if (line.contains("not recovered")) {
        // Left unfinished, the whole records and their data as they were; a second start changes
        // nothing more.
        QVERIFY(recovered.isEmpty());
        const QByteArray after = fileBytes(part);
        QCOMPARE(after.mid(EDFLayout::RecordCountOffset, 8), QByteArray("-1      "));
        QCOMPARE(after.size(), int(header + 3 * recordBytes));
        // The zeroed record stays zeros: no annotation stands where its time was.
        const qint64 zeroed = header + (damage == "first record" ? 0 : recordBytes);
        QCOMPARE(after.mid(int(zeroed), int(recordBytes)), QByteArray(int(recordBytes), '\0'));
        QVERIFY(RecordRecovery::recoverFolder(dir.path()).isEmpty());
        QCOMPARE(fileBytes(part), after);
        return;
    }
    QCOMPARE(recovered, QStringList{finalPath});
    if (spectrumFile) {
        QCOMPARE(fileBytes(finalPath), written.left(int(header + 3 * recordBytes)).replace(4, 4, QByteArray("\0\0\0\3", 4)));
        return;
    }
    EDFReader reader(finalPath);
    QVERIFY2(reader.open(), qPrintable(reader.errorText()));
    QCOMPARE(reader.lengthSamples(), 30u);
    // The samples as written; the annotation from the log in its place.
    for (int c = 0; c < 2; ++c) {
        const QVector<float> samples = reader.getChannelDataFloat(uint(c), 0, 30);
        for (int i = 0; i < 30; ++i)
            QVERIFY2(std::fabs(samples.at(i) - float(i / 10)) <= SampleTolerance, qPrintable(QString::number(i)));
    }
    QList<edf_annotation_struct> annotations;
    reader.getAnnotationList(annotations);
    const bool raw = name.contains(".raw.");
    QCOMPARE(annotations.size(), raw ? 0 : 1);
    if (!raw) {
        QCOMPARE(QByteArray(annotations.first().annotation), QByteArray("mark"));
        QCOMPARE(annotations.first().onset, qint64(15000000));
    }
}

void RecoveryTest::finishedPartsAreOnlyRenamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("extraBytes"); // after the finished file
    QTest::addColumn<bool>("loggedAnnotation"); // the record's log holds one the file lacks
    QTest::addColumn<QString>("line");

    const QString recovered = "Interrupted record recovered: ";
    const QString left = "Interrupted record not recovered, left as it is: ";
    QTest::newRow("EDF") << "a.edf.part" << 0 << false << recovered + "@/a.edf (3 s, finished already)";
    QTest::newRow("raw BDF") << "a.raw.bdf.part" << 0 << false << recovered + "@/a.raw.bdf (3 s, finished already)";
    QTest::newRow("spectrum") << "a.spectrum.part" << 0 << false
                              << recovered + "@/a.spectrum (3 record(s), finished already)";
    // The library counts the records before it writes the annotations as it closes a file.
    QTest::newRow("EDF, ended before its annotations were written")
        << "a.edf.part" << 0 << true << recovered + "@/a.edf (3 s, 1 annotation(s) restored)";
    QTest::newRow("EDF, bytes after its records")
        << "a.edf.part" << 5 << false << left + "@/a.edf.part (its header gives 3 data records, not -1";
    QTest::newRow("spectrum, bytes after its records")
        << "a.spectrum.part" << 5 << false << left + "@/a.spectrum.part (its header gives 3 records, not -1)";
}

// A record finished but never given its name (its folder refused the rename, or the program ended
// in between) gets its name at the next start, byte for byte as it was; one whose size does not
// match its header stays as it is.
void RecoveryTest::finishedPartsAreOnlyRenamed()
{
    QFETCH(QString, name);
    QFETCH(int, extraBytes);
    QFETCH(bool, loggedAnnotation);
    QFETCH(QString, line);

    QTemporaryDir dir;
    const QString part = dir.filePath(name);
    if (loggedAnnotation) {
        QFile log(dir.filePath("a.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("1000000\tTimestamp\t1000000\r\n1001500\tAnnotation\tmark\r\n");
    }
    const QString finalPath = part.chopped(5);
    if (name.endsWith(".spectrum.part")) {
        SpectrumFile spectrum(finalPath);
        spectrum.setWriteSettings({"A", "B"}, 250, 1, 4, 1, 10);
        QVERIFY(spectrum.startRecord());
        for (int second = 0; second < 3; ++second)
            QVERIFY(spectrum.addData(QVector<QVector<float>>(2, QVector<float>(5, float(second))), 1000 * (second + 1)));
        QVERIFY(spectrum.stopRecord());
    } else {
        EDFWriter writer(finalPath, QStringList{"A", "B"}, 10, {});
        for (int second = 0; second < 3; ++second)
            writer.writeData(QVector<QVector<float>>(2, QVector<float>(10, float(second))));
        QVERIFY(writer.close());
    }
    const QByteArray finished = fileBytes(finalPath) + QByteArray(extraBytes, '\0');
    QVERIFY(QFile::remove(finalPath));
    QVERIFY(writeFileBytes(part, finished));

    line.replace("@", dir.path());
    const QStringList recovered = RecordRecovery::recoverFolder(dir.path());
    QVERIFY2(consoleText().contains(line), qPrintable(consoleText().right(600)));
    if (extraBytes > 0) {
        QVERIFY(recovered.isEmpty());
        QCOMPARE(fileBytes(part), finished);
        return;
    }
    QCOMPARE(recovered, QStringList{finalPath});
    QVERIFY(!QFile::exists(part));
    if (!loggedAnnotation) {
        QCOMPARE(fileBytes(finalPath), finished);
        return;
    }
    QList<edf_annotation_struct> annotations;
    EDFReader reader(finalPath);
    QVERIFY2(reader.open(), qPrintable(reader.errorText()));
    reader.getAnnotationList(annotations);
    QCOMPARE(annotations.size(), 1);
    QCOMPARE(QByteArray(annotations.first().annotation), QByteArray("mark"));
}

void RecoveryTest::damagedLogTimesAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("log");
    const QByteArray earliest = QByteArray::number(std::numeric_limits<qint64>::min());
    const QByteArray latest = QByteArray::number(std::numeric_limits<qint64>::max());
    QTest::newRow("annotation before the epoch")
        << "1000\tTimestamp\t1000\r\n" + earliest + "\tAnnotation\tlow\r\n2000\tAnnotation\tkept\r\n";
    QTest::newRow("start at the end of time, pause before the epoch")
        << "1000\tTimestamp\t" + latest + "\r\n" + earliest + "\tRECORD_PAUSE\t\r\n2000\tAnnotation\tkept\r\n";
    QTest::newRow("annotation at the end of time")
        << "0\tTimestamp\t0\r\n" + latest + "\tAnnotation\tlate\r\n1000\tAnnotation\tkept\r\n";
}

// A hand-edited or damaged log must not spoil the samples: its impossible times are left out,
// and the recovered file stays readable with the annotations of the sound lines.
void RecoveryTest::damagedLogTimesAreLeftOut()
{
    QFETCH(QByteArray, log);
    QTemporaryDir dir;
    {
        EDFWriter writer(dir.filePath("r.edf"), QStringList{"A"}, 10, {});
        for (int second = 0; second < 3; ++second)
            writer.writeData(QVector<QVector<float>>(1, QVector<float>(10, float(second))));
        const QByteArray killed = fileBytes(dir.filePath("r.edf.part")); // as a kill leaves it
        writer.close();
        QVERIFY(QFile::remove(dir.filePath("r.edf")));
        QFile part(dir.filePath("r.edf.part"));
        QVERIFY(part.open(QIODevice::WriteOnly) && part.write(killed) == killed.size());
    }
    QFile logFile(dir.filePath("r.log"));
    QVERIFY(logFile.open(QIODevice::WriteOnly) && logFile.write(log) == log.size());
    logFile.close();

    QCOMPARE(RecordRecovery::recoverFolder(dir.path()), QStringList{QFileInfo(dir.filePath("r.edf")).absoluteFilePath()});
    EDFReader reader(dir.filePath("r.edf"));
    QVERIFY2(reader.open(), qPrintable(reader.errorText()));
    QCOMPARE(reader.lengthSamples(), 30);
    QList<edf_annotation_struct> annotations;
    reader.getAnnotationList(annotations);
    QCOMPARE(annotations.size(), 1);
    QCOMPARE(QByteArray(annotations.first().annotation), QByteArray("kept"));
    QCOMPARE(annotations.first().onset, qint64(1) * EDFLIB_TIME_DIMENSION); // one second
}

void RecoveryTest::kvdAppendedAsTheRecordRuns()
{
    QTemporaryDir dir;
    NumericTableCSV table;
    table.setHeaders({"timestamp", "a", "b"});
    table.formats.insert(0, NumericTableCSV::CellNumberFormat_Int64);
    table.formats.insert(1, NumericTableCSV::CellNumberFormat_Double_2precision);

    // Without a row no file is left, as save leaves none.
    const QString empty = dir.filePath("sub/empty.kvd");
    QVERIFY(table.beginAppending(empty));
    QVERIFY(QFile::exists(empty));
    QVERIFY(!table.finishAppending());
    QVERIFY(!QFile::exists(empty));

    const QString appended = dir.filePath("appended.kvd");
    QVERIFY(table.beginAppending(appended));
    QCOMPARE(fileBytes(appended), QByteArray("timestamp;a;b;\n"));
    for (int row = 0; row < 7; ++row) {
        table.setValue(row, 0, 1596554201796.0 + row);
        table.setValue(row, 1, row / 3.0);
        table.setValue(row, 2, -row * 1e-7);
        if (row % 3 == 0) {
            QVERIFY(table.appendRows());
            // On disk at once, each row whole.
            QVERIFY(fileBytes(appended).endsWith(QString("%1;\n").arg(-row * 1e-7, 0, 'g', 6).toUtf8()));
        }
    }
    QVERIFY(table.finishAppending());
    // The rows on disk are not held any longer; the file is what save writes of the same rows.
    QCOMPARE(table.rowCount(), 7);
    QCOMPARE(table.rowsHeld(), 0);
    NumericTableCSV whole;
    whole.setHeaders(table.headers());
    whole.formats = table.formats;
    for (int row = 0; row < 7; ++row) {
        whole.setValue(row, 0, 1596554201796.0 + row);
        whole.setValue(row, 1, row / 3.0);
        whole.setValue(row, 2, -row * 1e-7);
    }
    const QString saved = dir.filePath("saved.kvd");
    QVERIFY(whole.save(saved));
    QCOMPARE(fileBytes(appended), fileBytes(saved));
}

// A record of 250.5 Hz (two-second data records of 501 samples) killed in the middle of a data
// record: the next start keeps its whole records with the header's rate, every sample in its
// place, and puts the annotations of its log at the times of their samples.
void RecoveryTest::killedRecordAtARateThatIsNotAWholeNumber()
{
    constexpr float FractionalRate = 250.5f;
    constexpr int PerRecord = 501;
    QTemporaryDir live, killed;
    const QString base = live.filePath(QStringLiteral("record"));
    qint64 now = StartMs;
    CortexCore engine;
    engine.setClock([&now] { return now; });
    engine.createDevice(Channels, FractionalRate);
    engine.setFilters(0, 0, 0, 0);
    engine.enableRecordRawEDF(true);
    engine.startRecord(base, true);
    QVERIFY(engine.isRecording());

    // Blocks of 50 samples on a clock that keeps their pace; a mark after every tenth block.
    const qint64 total = 11 * PerRecord + 200;
    QMap<QString, qint64> marks; // text -> samples before it
    for (qint64 fed = 0; fed < total;) {
        const int length = int(std::min<qint64>(50, total - fed));
        QVector<QVector<float>> block(Channels, QVector<float>(length));
        for (int c = 0; c < Channels; ++c)
            for (int i = 0; i < length; ++i)
                block[c][i] = value(c, fed + i);
        engine.addDataChannelWise(block);
        fed += length;
        now = StartMs + qRound64(fed * 1000.0 / double(FractionalRate));
        if (fed % 500 == 0) {
            const QString text = QStringLiteral("mark %1").arg(fed / 500);
            engine.addAnnotation(text, -1, -1); // waits for the record's writer
            marks.insert(text, fed);
        }
    }
    engine.addAnnotation(QStringLiteral("last"), -1, -1);
    marks.insert(QStringLiteral("last"), total);

    // What a kill now leaves: the parts as they are on disk (every whole data record handed to
    // the system), the EDF part cut inside the record it was writing, and the log.
    for (const char *suffix : {".edf.part", ".raw.bdf.part", ".log"})
        QVERIFY(QFile::copy(base + suffix, killed.filePath(QStringLiteral("record") + suffix)));
    const QString killedBase = killed.filePath(QStringLiteral("record"));
    QByteArray edfPart = fileBytes(killedBase + ".edf.part");
    QVERIFY(edfPart.contains("-1      "));
    QVERIFY(writeFileBytes(killedBase + ".edf.part", edfPart + QByteArray(333, '\x11')));
    engine.stopRecord();

    const QStringList recovered = RecordRecovery::recoverFolder(killed.path());
    QCOMPARE(recovered.size(), 2);
    QVERIFY2(consoleText().contains(QStringLiteral("Interrupted record recovered: %1.edf (22 s, %2 annotation(s) restored)")
                                        .arg(killedBase).arg(marks.size())),
             qPrintable(consoleText().right(600)));

    const QJsonArray files = runReference("edf_records_read.py", {killedBase + ".edf", killedBase + ".raw.bdf"},
                                          QDeadlineTimer(60000)).toArray();
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &file : files) {
        QCOMPARE(float(file["rate"].toDouble()), FractionalRate);
        QCOMPARE(file["record_duration"].toDouble(), 2.0);
        QCOMPARE(file["records"].toInt(), 11);
        QCOMPARE(file["trailing_bytes"].toInt(), 0);
        const QJsonArray data = file["data"].toArray();
        QCOMPARE(data.size(), Channels);
        for (int c = 0; c < Channels; ++c) {
            const QJsonArray channel = data[c].toArray();
            QCOMPARE(channel.size(), 11 * PerRecord);
            for (int i = 0; i < channel.size(); ++i)
                QVERIFY2(std::fabs(channel[i].toDouble() + value(c, i)) <= SampleTolerance,
                         qPrintable(QStringLiteral("channel %1 sample %2").arg(c).arg(i)));
        }
    }
    // The log's times on a clock at the samples' pace: each mark within a ms or two of its
    // samples' time (the log keeps whole ms, and so do the onsets).
    const QJsonObject edf = files[0].toObject();
    const double firstOnset = edf["record_onsets"].toArray()[0].toDouble();
    QMap<QString, double> found;
    for (const QJsonValue &annotation : edf["annotations"].toArray())
        found.insert(annotation["text"].toString(), annotation["onset"].toDouble() - firstOnset);
    QCOMPARE(found.keys(), marks.keys());
    for (auto mark = marks.cbegin(); mark != marks.cend(); ++mark) {
        const double sampleTime = mark.value() / double(FractionalRate);
        QVERIFY2(std::fabs(found.value(mark.key()) - sampleTime) <= 0.002,
                 qPrintable(QStringLiteral("%1 at %2 s, its samples end at %3 s").arg(mark.key()).arg(found.value(mark.key())).arg(sampleTime)));
    }

    EDFReader reader(killedBase + ".edf");
    QVERIFY2(reader.open(), qPrintable(reader.errorText()));
    QCOMPARE(reader.samplingRate(), FractionalRate);
    QCOMPARE(reader.getSeconds(), 22.0);
}

QTEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"

void RecoveryTest::sideFilesAreCutToTheRecord_data()
{
    QTest::addColumn<int>("seconds"); // whole data records in the EDF part
    QTest::addColumn<QList<qint64>>("keptRows");
    QTest::addColumn<QString>("kvdLine");
    QTest::addColumn<QList<qint64>>("keptSpectra");

    // The log's start is 1000000 and the record paused from 1001500 to 1004500: the rows and
    // spectra at 1006000 lie 3 s into the record, at the end of a three-second file.
    QTest::newRow("three seconds") << 3 << QList<qint64>{1000200, 1001500, 1004600, 1006000}
                                   << "a.kvd (4 row(s), 3 after the end of the record's data cut)"
                                   << QList<qint64>{1000200, 1004600, 1006000};
    QTest::newRow("one second") << 1 << QList<qint64>{1000200}
                                << "a.kvd (1 row(s), 6 after the end of the record's data cut)"
                                << QList<qint64>{1000200};
}

// The side files of a killed record are cut to the end of its completed EDF+ file, on the record's
// clock with its pauses left out (from the log): each row and spectrum belongs to a second the
// file holds. A last line the kill cut short goes too.
void RecoveryTest::sideFilesAreCutToTheRecord()
{
    QFETCH(int, seconds);
    QFETCH(QList<qint64>, keptRows);
    QFETCH(QString, kvdLine);
    QFETCH(QList<qint64>, keptSpectra);
    const QDeadlineTimer budget(BudgetMs);
    QTemporaryDir dir;
    const QString base = dir.filePath("a");
    {
        EDFWriter writer(base + ".edf", QStringList{"A", "B"}, 10, {});
        for (int second = 0; second < seconds; ++second)
            writer.writeData(QVector<QVector<float>>(2, QVector<float>(10, float(second))));
        const QByteArray part = fileBytes(base + ".edf.part"); // as a kill leaves it
        writer.close();
        QFile::remove(base + ".edf");
        QVERIFY(writeFileBytes(base + ".edf.part", part));
    }
    QVERIFY(writeFileBytes(base + ".log", "1000000\tTimestamp\t1000000\r\n1001500\tRECORD_PAUSE\t\r\n"
                                          "1004500\tPAUSED\t3.0s\r\n1004500\tRECORD_CONTINUE\t\r\n"));
    const QList<qint64> rowTimes{1000200, 1001500, 1004600, 1006000, 1006100, 1007000};
    QByteArray kvd = "timestamp;a;\n";
    for (qint64 time : rowTimes)
        kvd += QByteArray::number(time) + ";0.50;\n";
    kvd += "1007200;0.5"; // cut short by the kill
    QVERIFY(writeFileBytes(base + ".kvd", kvd));
    {
        SpectrumFile spectrum(base + ".spectrum");
        spectrum.setWriteSettings({"A", "B"}, 10, 1, 1, 1, 10);
        QVERIFY(spectrum.startRecord());
        for (qint64 time : {1000200, 1004600, 1006000, 1006100})
            QVERIFY(spectrum.addData(QVector<QVector<float>>(2, QVector<float>(3, 1.5f)), time));
        const QByteArray part = fileBytes(base + ".spectrum.part");
        QVERIFY(spectrum.stopRecord());
        QFile::remove(base + ".spectrum");
        QVERIFY(writeFileBytes(base + ".spectrum.part", part));
    }

    RecordRecovery::recoverFolder(dir.path());
    QVERIFY2(consoleText().contains(kvdLine), qPrintable(consoleText().right(800)));
    QVERIFY(fileBytes(base + ".log").contains("\tRecovered\t" + kvdLine.toUtf8()));
    // MNE reads the file's length; csv and struct the side files.
    const QJsonArray edf = runReference("record_read.py", {base + ".edf"}, budget).toArray();
    QCOMPARE(edf.size(), 1);
    QCOMPARE(edf[0]["n_times"].toInt(), seconds * 10);
    const QJsonObject table = runReference("kvd_csv.py", {base + ".kvd"}, budget).toObject();
    QList<qint64> rows;
    for (const QJsonValue &row : table["rows"].toArray())
        rows << row.toArray().first().toString().toLongLong();
    QCOMPARE(rows, keptRows);
    QVERIFY(table["ends_with_newline"].toBool());
    const QJsonObject spectrum = runReference("spectrum_struct.py", {base + ".spectrum"}, budget).toObject();
    QList<qint64> spectra;
    for (const QJsonValue &record : spectrum["data"].toArray())
        spectra << qint64(record["time"].toDouble());
    QCOMPARE(spectra, keptSpectra);
    QCOMPARE(spectrum["records"].toInt(), keptSpectra.size());
    QCOMPARE(spectrum["trailing_bytes"].toInt(), 0);
}

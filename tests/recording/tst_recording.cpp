// Recording: the record's file set, its log and attached files, pause and continue, and a
// record of the signal generator read back with an independent reader.
#include "common/TestSupport.h"
#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/engine/CortexCore.h"
#include "devices/KorvantisDevice.h"
#include "devices/ble/backend/BleBackend.h"
#include "devices/ble/backend/sim/SimulatedWorld.h"
#include "devices/virtual/VirtualDevicesSettings.h"
#include "records/EDFRecordLength.h"
#include "records/SpectrumFile.h"
#include "toolkit/console/GlobalConsole.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>
#include <QtTest>

namespace {

// An engine running a made-up device on a clock that follows the samples fed.
struct RecordRig {
    // The engine's clock reads nowMs from this object, so time stands still unless feed or a test
    // moves it. That makes log stamps and pause lengths exact.
    CortexCore engine;
    float rate;
    qint64 nowMs = 1709296205123LL; // 2024-03-01 12:30:05.123 UTC
    // Samples fed per channel so far. It carries the sines' phase from one feed call to the next,
    // so the signal has no jump between calls.
    qint64 fed = 0;

    RecordRig(const QStringList &channels, float sampleRate) : rate(sampleRate)
    {
        // The lambda refers to this rig; the engine is its member and so cannot outlive it.
        engine.setClock([this] { return nowMs; });
        engine.createDevice(channels, sampleRate);
    }
    // `seconds` of sines (10 Hz + channel, 20 uV) in blocks of rate / 5 samples.
    ChannelDataVector feed(double seconds)
    {
        // At 125 Hz a block is 25 samples, or 200 ms. Both divisions round down: at 250.5 Hz a
        // block is 50 samples and not 50.1, so a "second" fed is 250 samples.
        const int blockLength = int(rate / 5);
        const int blocks = int(seconds * 5);
        ChannelDataVector all(engine.getCurrentMontage().size());
        for (int b = 0; b < blocks; ++b) {
            ChannelDataVector block(all.size(), QVector<float>(blockLength));
            for (int c = 0; c < block.size(); ++c)
                for (int i = 0; i < blockLength; ++i)
                    block[c][i] = float(20.0 * std::sin(2 * M_PI * (10 + c) * (fed + i) / rate));
            fed += blockLength;
            // The clock moves before the engine gets the block, so the engine sees the time at the
            // block's end. Whole milliseconds only: 50 samples at 250.5 Hz count as 199.
            nowMs += qint64(blockLength * 1000 / rate);
            const CortexDataResult result = engine.addDataChannelWise(block);
            // What comes back is the filtered data, the same samples an EDF file should hold.
            // value(c) yields an empty vector for a channel the result lacks.
            for (int c = 0; c < all.size(); ++c)
                all[c] += result.data.value(c);
        }
        return all;
    }
};

// Hands the paths to an external script and returns its JSON, one object per path in the order
// given. A failing script leaves a warning in the test output, and its error text is the place to
// look first.
QJsonArray readRecords(const QStringList &paths)
{
    const TestSupport::ProcessResult result = TestSupport::runReference("record_read.py", paths);
    if (result.exitCode != 0)
        qWarning() << result.err;
    return QJsonDocument::fromJson(result.out).array();
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the run.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The console belongs to the whole process, so the text looked for should be one that only the
// calling test writes.
bool consoleHas(const QString &text)
{
    return GlobalConsole::currentText().contains(text);
}

} // namespace

// Each test makes its own temporary folder and its own engine, with the folder declared first so
// that the engine is destroyed while the folder still exists. Shared between tests are the
// simulated radio world and the global console. QTest runs the slots in the order declared, with
// initTestCase first and cleanupTestCase last, and feeds each test from the slot of the same name
// ending in _data where there is one.
class RecordingTest : public QObject
{
    Q_OBJECT
private slots:
    // Searches run in an empty simulated radio neighbourhood.
    void initTestCase();
    void cleanupTestCase();
    void logLinesAreExact();
    void logItemsNeedAnOpenRecord();
    void attachedFiles();
    void refusedExtensionWritesNothing();
    void fileListInOrderAndKvdColumns();
    void customAlgorithmsKeepTheirOwnKvdColumns();
    void spectrumRecordsHoldTheEngineSpectra();
    void shortRecordListsNoDataFiles();
    void unwritableFolderGivesNoRecord();
    void noRecordWithoutSampleRate();
    void pauseLeavesGapAndAnnotates();
    void annotationsAreTransliteratedInTheEdfOnly();
    void filterChangeIsAnnotatedWhereTheSamplesEnd();
    void headersTellWhenTheRecordBegan();
    void headersNameTheFiltersTheSamplesWentThrough_data();
    void headersNameTheFiltersTheSamplesWentThrough();
    void writeFailureStopsTheRecordAndNothingFollows();
    void filesLeftUnfinishedFailTheStop();
    void annotationInTheLastPartOfASecondIsKept_data();
    void annotationInTheLastPartOfASecondIsKept();
    void removedFolderIsWrittenBack_data();
    void removedFolderIsWrittenBack();
    void wallClockStepsLeaveTheRecordClockAlone();
    void generatorRecordHoldsEveryBlock();
    void recordsKeepARateThatIsNotAWholeNumber_data();
    void recordsKeepARateThatIsNotAWholeNumber();
    void recordAtARateNoDataRecordHoldsIsRefused_data();
    void recordAtARateNoDataRecordHoldsIsRefused();

private:
    // Made in initTestCase and deleted in cleanupTestCase; in between the BLE backend works on it.
    SimulatedWorld *world = nullptr;
};

void RecordingTest::initTestCase()
{
    world = new SimulatedWorld;
    BleBackend::useSimulation(world);
}

void RecordingTest::cleanupTestCase()
{
    // Reset comes first, so that the backend no longer refers to the world when it is deleted.
    BleBackend::reset();
    delete world;
}

void RecordingTest::logLinesAreExact()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    // The folder "sub" does not exist yet; starting the record has to create it.
    const QString base = dir.filePath(QStringLiteral("sub/one"));
    rig.engine.startRecord(base, true);
    QVERIFY(rig.engine.isRecording());
    QCOMPARE(rig.engine.lastRecordFileName(), base);
    // The caller's own time stamps the two added lines. It differs from the engine's clock, so the
    // expected text shows which of the two was used.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1709296300000LL);
    QVERIFY(rig.engine.addLogItem(42, QStringLiteral("Marker"), t));
    // Tabs and line breaks would break the log's layout, so each such character becomes one space:
    // the CR LF pair in the value leaves two, and the name's LF leaves one.
    QVERIFY(rig.engine.addLogItem(QStringLiteral("a\tb\r\nc"), QStringLiteral("Two\nlines"), t));
    rig.engine.stopRecord();

    const QString start = QStringLiteral("1709296205123");
    // Formatted in local time, so the expected text follows the time zone of the machine running
    // the test.
    const QString date = QDateTime::fromMSecsSinceEpoch(1709296205123LL).toString(Qt::ISODateWithMs);
    // No samples are fed, so the clock never moves and StopRecord carries the same stamp as the
    // opening lines. The filter lines hold the values the engine has when none were set.
    const QByteArray expected = QStringLiteral(
        "%1\tDate\t%2\r\n%1\tTimestamp\t%1\r\n%1\tFrequency\t125\r\n%1\tChannels\tO1,O2\r\n"
        "%1\tChannelCount\t2\r\n%1\tHPF\t2\r\n%1\tLPF\t40\r\n%1\tBSF\t50\r\n%1\tBSF2\t0\r\n"
        "1709296300000\tMarker\t42\r\n1709296300000\tTwo lines\ta b  c\r\n%1\tStopRecord\t\r\n")
                                   .arg(start, date)
                                   .toUtf8();
    QCOMPARE(fileBytes(base + QStringLiteral(".log")), expected);
    // The line goes to the console as well as to the file.
    QVERIFY(consoleHas(QStringLiteral("1709296300000\tMarker\t42")));
}

void RecordingTest::logItemsNeedAnOpenRecord()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    QVERIFY(!rig.engine.addLogItem(1, QStringLiteral("Early"), QDateTime::currentDateTime()));
    const QString base = dir.filePath(QStringLiteral("r"));
    rig.engine.startRecord(base, true);
    rig.engine.stopRecord();
    // The finished log is kept as bytes, since the refused line must leave it exactly as it was.
    const QByteArray before = fileBytes(base + QStringLiteral(".log"));
    QVERIFY(!rig.engine.addLogItem(1, QStringLiteral("Late"), QDateTime::currentDateTime()));
    QCOMPARE(fileBytes(base + QStringLiteral(".log")), before);
    // A paused record still takes lines.
    rig.engine.startRecord(base, true);
    QVERIFY(rig.engine.pauseRecord());
    QVERIFY(rig.engine.addLogItem(1, QStringLiteral("WhilePaused"), QDateTime::currentDateTime()));
}

void RecordingTest::attachedFiles()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    QVERIFY(!rig.engine.addFileToRecord(QStringLiteral("json"), "{}")); // no record yet
    const QString base = dir.filePath(QStringLiteral("att"));
    rig.engine.startRecord(base, true);
    rig.feed(2);
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("json"), "{\"a\":1}"));
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("labels.txt"), "x"));
    const QStringList files = rig.engine.stopRecord();
    // Attached files come last in the list, in the order they were added. An extension may itself
    // contain a dot, as in labels.txt.
    QCOMPARE(files.mid(files.size() - 2),
             QStringList({base + QStringLiteral(".json"), base + QStringLiteral(".labels.txt")}));
    QCOMPARE(fileBytes(base + QStringLiteral(".json")), QByteArray("{\"a\":1}"));
    // After the stop files still go beside the last record.
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("late"), "y"));
    QCOMPARE(fileBytes(base + QStringLiteral(".late")), QByteArray("y"));
}

void RecordingTest::refusedExtensionWritesNothing()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    // The record lies in "sub", so the folder above must stay free of files; that is what the
    // checks below look at.
    rig.engine.startRecord(dir.filePath(QStringLiteral("sub/rec")), true);
    // An extension with path separators is refused as a whole, and the record itself goes on and
    // stops normally.
    QVERIFY(!rig.engine.addFileToRecord(QStringLiteral("../../escape"), "data"));
    const QStringList files = rig.engine.stopRecord();
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escape"))));
    QCOMPARE(files.filter(QStringLiteral("escape")).size(), 0);
}

void RecordingTest::fileListInOrderAndKvdColumns()
{
    QTemporaryDir dir;
    const QStringList channels{QStringLiteral("O1"), QStringLiteral("T3"), QStringLiteral("Fp1"),
                               QStringLiteral("Fp2")};
    RecordRig rig(channels, 125);
    // Spectra and the raw file are both switched on before the start so that the full set of files
    // is made.
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    rig.engine.enableRecordRawEDF(true);
    const QString base = dir.filePath(QStringLiteral("full"));
    rig.engine.startRecord(base, true);
    rig.feed(4);
    QVERIFY(rig.engine.addFileToRecord(QStringLiteral("json"), "{}"));
    // The signal carries the same list as the return value, plus the recorded length in seconds.
    QSignalSpy stopped(&rig.engine, &CortexCore::recordStopped);
    const QStringList files = rig.engine.stopRecord();
    // The order is fixed, whichever file was opened or finished first: the data files, then log
    // and table, then attached files.
    const QStringList expected{base + ".edf", base + ".raw.bdf", base + ".spectrum", base + ".log",
                               base + ".kvd", base + ".json"};
    QCOMPARE(files, expected);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped[0][0].toStringList(), expected);
    QCOMPARE(stopped[0][1].toFloat(), 4.0f);

    const TestSupport::ProcessResult kvd =
        TestSupport::runReference("kvd_csv.py", {base + ".kvd"});
    QCOMPARE(kvd.exitCode, 0);
    const QJsonObject table = QJsonDocument::fromJson(kvd.out).object();
    QStringList headers;
    for (const QJsonValue &h : table["headers"].toArray())
        headers.append(h.toString());
    headers.removeAll(QString()); // the cell after the last ";"
    // One timestamp, six columns for each of the four channels and seven for the whole montage: 1
    // + 24 + 7 = 32.
    QCOMPARE(headers.size(), 1 + 6 * channels.size() + 7);
    QCOMPARE(headers.mid(0, 7), QStringList({"timestamp", "alpha_O1", "beta_O1", "gamma_O1",
                                             "delta_O1", "theta_O1", "spectrum_power_O1"}));
    QCOMPARE(headers.mid(headers.size() - 7),
             QStringList({"meditation", "meditation_thr_min", "meditation_thr_max", "concentration",
                          "concentration_thr_min", "concentration_thr_max", "spectrum_power"}));
    const QJsonArray rows = table["rows"].toArray();
    QVERIFY(rows.size() >= 10);
    // Timestamps are whole milliseconds, other cells two decimals.
    QVERIFY(!rows[0].toArray()[0].toString().contains('.'));
    QVERIFY(rows[0].toArray()[1].toString().contains(QRegularExpression("^-?\\d+\\.\\d\\d$")));
}

// Names in the table are the user's (channels, custom algorithms, or the algorithm service's):
// an algorithm named like a column of the table, or holding the table's separator or a line
// break, gets a column of its own and leaves the others' values alone; two channels of one name
// each keep their own values; algorithms of one name share one column.
void RecordingTest::customAlgorithmsKeepTheirOwnKvdColumns()
{
    QTemporaryDir dir;
    // Two channels of one name, so the heading alpha_O1 appears twice among the fixed columns and
    // the values must be told apart by position.
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O1")}, 125);
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    const QList<QPair<QString, QString>> algorithms{{QStringLiteral("meditation"), QStringLiteral("42")},
                                                    {QStringLiteral("alpha_O1"), QStringLiteral("43")},
                                                    {QStringLiteral("semi;colon"), QStringLiteral("44")},
                                                    {QStringLiteral("new\nline"), QStringLiteral("45")},
                                                    {QStringLiteral("after"), QStringLiteral("46")}};
    // "after" is added twice with the same formula; the expected headings hold it once.
    for (const auto &[name, formula] : algorithms + QList<QPair<QString, QString>>{{QStringLiteral("after"), QStringLiteral("46")}}) {
        const QJsonObject line{{"type", "Math"}, {"name", name}, {"color", "#fff"}, {"func", formula}};
        CustomMathAlgorithm *algorithm =
            CustomMathAlgorithm::fromJson(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        QVERIFY(algorithm);
        rig.engine.addCustomBCIAlgorithm(algorithm);
    }
    const QString base = dir.filePath(QStringLiteral("named"));
    rig.engine.startRecord(base, true);
    rig.feed(4);
    rig.engine.stopRecord();

    const TestSupport::ProcessResult kvd = TestSupport::runReference("kvd_csv.py", {base + ".kvd"});
    QCOMPARE(kvd.exitCode, 0);
    const QJsonObject table = QJsonDocument::fromJson(kvd.out).object();
    QStringList headers;
    for (const QJsonValue &h : table["headers"].toArray())
        headers.append(h.toString());
    // The columns before the algorithms: the timestamp, six for each of two channels, and seven
    // common ones, 20 in all.
    const int fixed = 1 + 6 * 2 + 7;
    // The separator and the line break in the names become underscores, so neither can split the
    // heading line. The empty last cell follows the final separator.
    QCOMPARE(headers.mid(fixed), QStringList({"meditation", "alpha_O1", "semi_colon", "new_line", "after", ""}));
    const QJsonArray rows = table["rows"].toArray();
    QVERIFY(rows.size() >= 10);
    // indexOf finds the first match, which is the built-in column, not the algorithm of the same
    // name further right.
    const int meditation = headers.indexOf("meditation");
    const int alpha = headers.indexOf("alpha_O1");
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toArray();
        // A row as long as the heading shows that no name or value added or removed a cell.
        QCOMPARE(cells.size(), headers.size());
        // 42.00 and 43.00 are the constant results of the two algorithms named like built-in
        // columns; seen here they would have overwritten the built-in value.
        QVERIFY2(cells[meditation].toString() != "42.00" && cells[alpha].toString() != "43.00",
                 qPrintable(cells[meditation].toString() + " " + cells[alpha].toString()));
    }
    // From the first row whose formulas have run, each algorithm's value is in its own column.
    const QJsonArray last = rows.last().toArray();
    // Each channel's alpha (10 and 11 Hz sines) under its own heading.
    QVERIFY2(last[1].toString().toDouble() > 50.0 && last[7].toString().toDouble() > 50.0,
             qPrintable(last[1].toString() + " " + last[7].toString()));
    // The algorithms' columns follow the fixed ones in the order they were added, so algorithm k
    // stands at fixed + k. Constant formulas make the expected cell the formula's own text with
    // two decimals.
    for (int k = 0; k < algorithms.size(); ++k)
        QCOMPARE(last[fixed + k].toString(), algorithms[k].second + QStringLiteral(".00"));
}

// Every spectrum record holds, channel by channel, the spectra of the block it was written at:
// a fed-as-fast-as-possible record spans several of the writer's batches.
void RecordingTest::spectrumRecordsHoldTheEngineSpectra()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("T3"), QStringLiteral("Fp1")}, 125);
    rig.engine.setClock([&rig] { return rig.nowMs; }, [&rig] { return rig.nowMs; }); // one record a second of data
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    const QString base = dir.filePath(QStringLiteral("spectra"));
    rig.engine.startRecord(base, true);
    // The engine's spectra by the clock time of their block. The file's records carry that time,
    // so each can be looked up here.
    QMap<qint64, ChannelDataVector> spectraAt;
    const int blockLength = 25;
    // 60 blocks of 25 samples at 125 Hz make 12 seconds, enough for the ten records asked for
    // below at one a second.
    for (int b = 0; b < 60; ++b) {
        ChannelDataVector block(3, QVector<float>(blockLength));
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < blockLength; ++i)
                block[c][i] = float((10 + 20 * c) * std::sin(2 * M_PI * (8 + 5 * c) * double(rig.fed + i) / 125.0));
        rig.fed += blockLength;
        // Moved before the block goes in, as in feed, so that the key used below equals the time
        // the engine saw.
        rig.nowMs += blockLength * 1000 / 125;
        const CortexDataResult result = rig.engine.addDataChannelWise(block);
        // The engine gives no spectrum for some blocks; those are left out, and a file record
        // stamped with such a time would fail the look-up below.
        if (!result.spectrum.isEmpty() && !result.spectrum[0].isEmpty())
            spectraAt.insert(rig.nowMs, result.spectrum);
    }
    rig.engine.stopRecord();

    const TestSupport::ProcessResult read = TestSupport::runReference("spectrum_struct.py", {base + ".spectrum"});
    QCOMPARE(read.exitCode, 0);
    const QJsonArray records = QJsonDocument::fromJson(read.out).object()["data"].toArray();
    QVERIFY2(records.size() >= 10, QByteArray::number(records.size()));
    for (const QJsonValue &record : records) {
        // JSON numbers are doubles, which hold a millisecond time exactly.
        const qint64 time = qint64(record["time"].toDouble());
        QVERIFY2(spectraAt.contains(time), QByteArray::number(time));
        const ChannelDataVector &expected = spectraAt[time];
        const QJsonArray channels = record["values"].toArray();
        QCOMPARE(channels.size(), expected.size());
        for (int c = 0; c < channels.size(); ++c) {
            const QJsonArray values = channels[c].toArray();
            // Equal lengths first; the loop below then runs over the file's values and may index
            // the expected ones.
            QCOMPARE(values.size(), expected[c].size());
            for (int k = 0; k < values.size(); ++k)
                QVERIFY2(qRound(values[k].toDouble() * 1000) == SpectrumFile::toWord(expected[c][k]),
                         qPrintable(QStringLiteral("record at %1 channel %2 value %3").arg(time).arg(c).arg(k)));
        }
    }
}

void RecordingTest::shortRecordListsNoDataFiles()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    const QString base = dir.filePath(QStringLiteral("short"));
    rig.engine.startRecord(base, true);
    QSignalSpy stopped(&rig.engine, &CortexCore::recordStopped);
    // Nothing was fed, so the duration is 0 and the data files have nothing to hold.
    const QStringList files = rig.engine.stopRecord();
    // Less than one data record: no EDF file, no KVD rows; only the log exists.
    QCOMPARE(files, QStringList({base + ".log"}));
    for (const char *suffix : {".edf", ".kvd", ".spectrum"})
        QVERIFY2(!QFile::exists(base + QLatin1String(suffix)), suffix);
    QCOMPARE(stopped[0][1].toFloat(), 0.0f);
    QVERIFY(!rig.engine.isRecording());
    // A second stop is harmless and returns an empty list.
    QCOMPARE(rig.engine.stopRecord(), QStringList());
}

void RecordingTest::unwritableFolderGivesNoRecord()
{
    QTemporaryDir dir;
    // A plain file takes the place of a folder in the path, which makes creating the folder fail
    // without depending on the user's permissions.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordRig rig({QStringLiteral("O1")}, 125);
    // Both spies stay empty: a refused start must not show as a record that began and ended at
    // once.
    QSignalSpy started(&rig.engine, &CortexCore::recordStarted);
    QSignalSpy recordingChanged(&rig.engine, &CortexCore::isRecordingChanged);
    // The folder would have to be made below a plain file.
    const QString base = dir.filePath(QStringLiteral("file/sub/rec"));
    rig.engine.startRecord(base, true);
    QVERIFY(!rig.engine.isRecording());
    QCOMPARE(started.size(), 0);
    QCOMPARE(recordingChanged.size(), 0);
    QVERIFY(consoleHas(QStringLiteral("Record not started: cannot write ") + base + ".edf"));
    // Samples go on through the engine as usual after the refused start and must not bring a
    // record to life.
    rig.feed(1);
    QCOMPARE(rig.engine.stopRecord(), QStringList());
    QVERIFY(!rig.engine.addLogItem(1, QStringLiteral("x"), QDateTime::currentDateTime()));
}

void RecordingTest::noRecordWithoutSampleRate()
{
    QTemporaryDir dir;
    // No device was created, so the engine has no sampling rate to write into a header, and
    // startRecord must leave no file, not even a log.
    CortexCore engine;
    engine.startRecord(dir.filePath(QStringLiteral("none")), true);
    QVERIFY(!engine.isRecording());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void RecordingTest::pauseLeavesGapAndAnnotates()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    const QString base = dir.filePath(QStringLiteral("pause"));
    QSignalSpy annotations(&rig.engine, &CortexCore::newAnnotation);
    rig.engine.startRecord(base, true);
    const ChannelDataVector first = rig.feed(2);
    // A pause or continue that changes nothing returns false, so a caller can tell that it had no
    // effect.
    QVERIFY(rig.engine.pauseRecord());
    QVERIFY(!rig.engine.pauseRecord());
    // Made after the pause, so it counts only changes during it; the recorded length must stand
    // still while samples keep coming.
    QSignalSpy duration(&rig.engine, &CortexCore::recordDurationChanged);
    rig.feed(1); // not recorded
    QCOMPARE(duration.size(), 0);
    // feed(1) already moved the clock by 1000 ms, so the pause lasts 12340 ms in all and is
    // written as 12.3 s.
    rig.nowMs += 12340 - 1000;
    QVERIFY(rig.engine.continueRecord(QString()));
    QVERIFY(!rig.engine.continueRecord(QString()));
    const ChannelDataVector second = rig.feed(2);
    rig.engine.stopRecord();

    // The pause leaves four traces in the log: the two state lines, the length, and the annotation
    // that also goes into the EDF file.
    const QString log = QString::fromUtf8(fileBytes(base + ".log"));
    QVERIFY(log.contains(QStringLiteral("\tRECORD_PAUSE\t\r\n")));
    QVERIFY(log.contains(QStringLiteral("\tPAUSED\t12.3s\r\n")));
    QVERIFY(log.contains(QStringLiteral("\tRECORD_CONTINUE\t\r\n")));
    QVERIFY(log.contains(QStringLiteral("\tAnnotation\tPAUSED 12.3s\r\n")));
    QCOMPARE(annotations.size(), 1);
    QCOMPARE(annotations[0][0].toString(), QStringLiteral("PAUSED 12.3s"));
    // The onset counts recorded time only: 2000 ms, where the pause began and where the samples
    // after it go on.
    QCOMPARE(annotations[0][1].toInt(), 2000);

    const QJsonObject edf = readRecords({base + ".edf"})[0].toObject();
    // Four of the five seconds fed. The second fed during the pause is missing and no filler takes
    // its place.
    QCOMPARE(edf["n_times"].toInt(), 4 * 125);
    const QJsonArray o1 = edf["data"].toArray()[0].toArray();
    // Adding the vectors joins them end to end, so sample 250 is the first one after the pause.
    const QVector<float> expected = first[0] + second[0];
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(-o1[i].toDouble() - expected[i]) <= 1.01, qPrintable(QString::number(i)));
    bool found = false;
    for (const QJsonValue &a : edf["annotations"].toArray()) {
        if (a["description"].toString() == QStringLiteral("PAUSED 12.3s")) {
            found = true;
            QCOMPARE(a["onset"].toDouble(), 2.0);
        }
    }
    QVERIFY(found);
}

void RecordingTest::wallClockStepsLeaveTheRecordClockAlone()
{
    // The wall clock is set back an hour and then forward two, while the steady clock follows
    // the samples: onsets and the pause's length come from the steady one.
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    qint64 wallOffsetMs = 0;
    // The first function is the wall clock, with the offset the test changes, and the second the
    // steady clock, which only moves forward.
    rig.engine.setClock([&rig, &wallOffsetMs] { return rig.nowMs + wallOffsetMs; }, [&rig] { return rig.nowMs; });
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f)); // for the KVD table's rows
    const QString base = dir.filePath(QStringLiteral("steps"));
    rig.engine.startRecord(base, true);
    rig.feed(2);
    // An hour back. The onset that follows is still 2000, the length of the samples recorded.
    wallOffsetMs = -3600000;
    QCOMPARE(rig.engine.addAnnotation(QStringLiteral("back")), 2000);
    rig.feed(1);
    QVERIFY(rig.engine.pauseRecord());
    // From an hour behind to an hour ahead, a step of two hours inside the pause. Only the 5000 ms
    // on the steady clock may count as its length.
    wallOffsetMs = 3600000;
    rig.nowMs += 5000;
    QVERIFY(rig.engine.continueRecord(QString()));
    rig.feed(1);
    // 2 s, 1 s and 1 s recorded make 4000 ms; neither the pause nor the wall clock's steps are in
    // it.
    QCOMPARE(rig.engine.addAnnotation(QStringLiteral("forward")), 4000);
    rig.engine.stopRecord();

    const QString log = QString::fromUtf8(fileBytes(base + ".log"));
    QVERIFY2(log.contains(QStringLiteral("\tPAUSED\t5.0s\r\n")), qPrintable(log));
    const QJsonObject edf = readRecords({base + ".edf"})[0].toObject();
    QCOMPARE(edf["n_times"].toInt(), 4 * 125);
    QMap<QString, double> onsets;
    // Collected by text so that each can be looked up; the default -1 below makes a missing
    // annotation fail, as no onset is negative.
    for (const QJsonValue &a : edf["annotations"].toArray())
        onsets.insert(a["description"].toString(), a["onset"].toDouble());
    QCOMPARE(onsets.value(QStringLiteral("back"), -1), 2.0);
    QCOMPARE(onsets.value(QStringLiteral("PAUSED 5.0s"), -1), 3.0);
    QCOMPARE(onsets.value(QStringLiteral("forward"), -1), 4.0);
    // The times written into the record rise with it: the log's last line is stamped the 4 s
    // recorded and the 5 s paused after its first, and the KVD table's rows never step back.
    const auto stamps = [](const QByteArray &text, char separator, int skip) {
        // Takes the first cell of each line as a time, leaving out the first "skip" lines: none
        // for the log, the heading for the table. Trimming removes the last line end, which would
        // otherwise give an empty line read as time 0 and spoil the order.
        QVector<qint64> found;
        for (const QByteArray &line : text.trimmed().split('\n').mid(skip))
            found.append(line.split(separator).value(0).toLongLong());
        return found;
    };
    const QVector<qint64> logStamps = stamps(log.toUtf8(), '\t', 0);
    QCOMPARE(logStamps.first(), qint64(1709296205123LL));
    // The log starts at the wall clock's time and advances by the steady clock from there: 4 s
    // recorded and 5 s paused.
    QCOMPARE(logStamps.last() - logStamps.first(), qint64(4000 + 5000));
    QVERIFY(std::is_sorted(logStamps.cbegin(), logStamps.cend()));
    const QByteArray kvd = fileBytes(base + ".kvd");
    const QVector<qint64> rows = stamps(kvd, ';', 1);
    QVERIFY(rows.size() >= 3);
    // 9000 ms is the whole span of the record, pause included, so a row stamped from the stepped
    // wall clock would lie far outside it.
    QVERIFY2(std::is_sorted(rows.cbegin(), rows.cend()) && rows.last() - rows.first() <= 9000,
             kvd.left(2000).constData());
}

void RecordingTest::annotationsAreTransliteratedInTheEdfOnly()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    // -1 is the answer when there is no record. A real onset is 0 or more, so callers can test the
    // sign.
    QCOMPARE(rig.engine.addAnnotation(QStringLiteral("x"), -1, 0), -1); // no record
    const QString base = dir.filePath(QStringLiteral("ann"));
    QSignalSpy annotations(&rig.engine, &CortexCore::newAnnotation);
    rig.engine.startRecord(base, true);
    rig.feed(1.4);
    const QString text = QStringLiteral("Привет");
    // Seven blocks of 200 ms are recorded, and with -1 passed the onset returned is that position,
    // 1400 ms.
    const int onset = rig.engine.addAnnotation(text, -1, 0);
    QCOMPARE(onset, 1400);
    // Completes three whole seconds, so the annotation does not lie in a part-filled data record.
    rig.feed(1.6);
    rig.engine.stopRecord();
    QCOMPARE(annotations.size(), 1);
    // The signal and the log keep the text as the user typed it; only the copy in the EDF file is
    // put into Latin letters.
    QCOMPARE(annotations[0][0].toString(), text);
    QCOMPARE(annotations[0][1].toInt(), onset);
    QVERIFY(QString::fromUtf8(fileBytes(base + ".log")).contains("\tAnnotation\t" + text + "\r\n"));
    const QJsonArray found = readRecords({base + ".edf"})[0].toObject()["annotations"].toArray();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]["description"].toString(), QStringLiteral("Privet"));
    QCOMPARE(found[0]["onset"].toDouble(), 1.4);
}

void RecordingTest::filterChangeIsAnnotatedWhereTheSamplesEnd()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    const QString base = dir.filePath(QStringLiteral("filters"));
    rig.engine.startRecord(base, true);
    rig.feed(1.4);
    // Called after 175 samples, in the middle of the second data record. The mark has to lie at
    // 1.4 s and not at a data record's edge.
    rig.engine.setLPF(30.0f, true);
    rig.feed(1.6);
    rig.engine.stopRecord();
    const QJsonObject edf = readRecords({base + ".edf"})[0].toObject();
    QCOMPARE(edf["n_times"].toInt(), 3 * 125);
    const QJsonArray found = edf["annotations"].toArray();
    QCOMPARE(found.size(), 1);
    // The second notch is off (0) and so is not named; HP and BS are listed although only LP
    // changed.
    QCOMPARE(found[0]["description"].toString(), QStringLiteral("LP:30.0;HP:2.0;BS:50.0;"));
    QCOMPARE(found[0]["onset"].toDouble(), 1.4);
}

// Both data files' headers give the moment the record began, to the millisecond (the header's
// second and the first data record's fraction), not the moment their first second was written.
void RecordingTest::headersTellWhenTheRecordBegan()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1")}, 125);
    rig.engine.enableRecordRawEDF(true);
    const QString base = dir.filePath(QStringLiteral("start"));
    // Taken before feeding, because feed moves nowMs on.
    const QDateTime began = QDateTime::fromMSecsSinceEpoch(rig.nowMs);
    rig.engine.startRecord(base, true);
    rig.feed(2.0);
    rig.engine.stopRecord();
    const QJsonArray files = readRecords({base + ".edf", base + ".raw.bdf"});
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &file : files) {
        // The header's date has whole seconds, compared in local time; the missing .123 s is in
        // the first data record's onset.
        QCOMPARE(file["meas_date"].toString(), began.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        QCOMPARE(file["first_record_onset"].toDouble(), began.time().msec() / 1000.0);
    }
}

// A filter the rate cannot carry (at or above half of it) passes the samples unfiltered, so the
// headers do not name it.
void RecordingTest::headersNameTheFiltersTheSamplesWentThrough_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<QString>("prefilter");
    // Half the rate is 125 Hz, above all four filters, so each is named.
    QTest::newRow("250 Hz: all four") << 250.0f << "BS:50.0Hz BS2:60.0Hz HP:2.0Hz LP:40.0Hz";
    // Half the rate is 50 Hz: the 50 Hz notch lies exactly on it and the 60 Hz one above, while
    // the 40 Hz low-pass still fits.
    QTest::newRow("100 Hz: the notches at and above half the rate left out") << 100.0f << "HP:2.0Hz LP:40.0Hz";
    // Half the rate is 32 Hz, so the 40 Hz low-pass drops out together with both notches.
    QTest::newRow("64 Hz: the high-pass alone") << 64.0f << "HP:2.0Hz";
}

void RecordingTest::headersNameTheFiltersTheSamplesWentThrough()
{
    QFETCH(float, rate);
    QFETCH(QString, prefilter);
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, rate);
    // In order: low-pass, high-pass, first notch, second notch. The header lists them in another
    // order, notches first.
    rig.engine.setFilters(40.0f, 2.0f, 50.0f, 60.0f);
    rig.engine.enableRecordRawEDF(true);
    const QString base = dir.filePath(QStringLiteral("filters"));
    rig.engine.startRecord(base, true);
    rig.feed(3.0);
    rig.engine.stopRecord();
    const QJsonArray files = readRecords({base + ".edf", base + ".raw.bdf"});
    QCOMPARE(files.size(), 2);
    // One field for each channel; the filters are the engine's, so both channels show the same
    // text.
    const QJsonArray filtered = files[0]["prefilters"].toArray();
    QCOMPARE(filtered.size(), 2);
    for (const QJsonValue &field : filtered)
        QCOMPARE(field.toString(), prefilter);
}

// A file the disk no longer takes stops the record with the reason; what the engine fed after
// the failure reaches none of the files.
void RecordingTest::writeFailureStopsTheRecordAndNothingFollows()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    const QString base = dir.filePath(QStringLiteral("full"));
    // Kept from before the first sample; the file's whole seconds are turned into clock times from
    // here.
    const qint64 startMs = rig.nowMs;
    rig.engine.startRecord(base, true);
    QVERIFY(rig.engine.isRecording());
    QString reason;
    {
        // The EDF file reaches the limit in its fifth second; the other files stay below it.
        // Blocks come a second at a time, faster than the writer takes them.
        TestSupport::FileSizeLimit diskFull(6000);
        // The record should end by itself within a few passes; 60 is only a bound, so that a
        // record that never stops fails the test instead of hanging it.
        for (int second = 0; second < 60 && rig.engine.isRecording(); ++second) {
            rig.feed(1.0);
            // Signals and calls queued for this thread are delivered only while events are
            // processed, so the loop gives them a turn after each second fed.
            QCoreApplication::processEvents();
        }
        // The limit ends with this block, before the external readers are started on the files.
        reason = rig.engine.recordStopReason();
        QVERIFY(!rig.engine.isRecording());
    }
    // Compared by its beginning, since more text may follow the system's message.
    QVERIFY2(reason.startsWith("Record stopped: cannot write " + base + ".edf: File too large"),
             qPrintable(reason));
    // The record ended by itself, so the later stop finds none open and lists nothing.
    QCOMPARE(rig.engine.stopRecord(), QStringList());

    const QJsonObject edf = readRecords({base + ".edf"})[0].toObject();
    // Only whole data records count: the file still has to open in the reader although its writing
    // was cut off.
    const int seconds = edf["n_times"].toInt() / 125;
    QVERIFY2(seconds >= 3 && seconds <= 5, qPrintable(QString::number(seconds)));
    // The block that failed ended at most a second after the last whole one the file kept.
    const qint64 failedByMs = startMs + (seconds + 1) * 1000;

    const TestSupport::ProcessResult kvd = TestSupport::runReference("kvd_csv.py", {base + ".kvd"});
    QCOMPARE(kvd.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(kvd.out).object()["rows"].toArray();
    QVERIFY(!rows.isEmpty());
    const qint64 lastRowMs = rows.last().toArray().first().toString().toLongLong();
    QVERIFY2(lastRowMs <= failedByMs, qPrintable(QStringLiteral("%1 > %2").arg(lastRowMs).arg(failedByMs)));

    const TestSupport::ProcessResult spectrum = TestSupport::runReference("spectrum_struct.py", {base + ".spectrum"});
    QCOMPARE(spectrum.exitCode, 0);
    const QJsonArray records = QJsonDocument::fromJson(spectrum.out).object()["data"].toArray();
    QVERIFY(!records.isEmpty());
    const qint64 lastRecordMs = qint64(records.last()["time"].toDouble());
    QVERIFY2(lastRecordMs <= failedByMs, qPrintable(QStringLiteral("%1 > %2").arg(lastRecordMs).arg(failedByMs)));
}

// A file that cannot be put in place at the stop (here a folder took its name meanwhile) is not
// listed, and the stop says which and where it was kept, instead of looking like a record that
// kept no such file.
void RecordingTest::filesLeftUnfinishedFailTheStop()
{
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    rig.engine.enableRecordRawEDF(true);
    const QString base = dir.filePath(QStringLiteral("blocked"));
    rig.engine.startRecord(base, true);
    rig.feed(3.0);
    // Makes a folder with another folder inside at the final name. Being non-empty, it cannot
    // simply be replaced when the finished file is to take that name.
    for (const QString &suffix : {QStringLiteral(".edf"), QStringLiteral(".spectrum")})
        QVERIFY(QDir().mkpath(base + suffix + QStringLiteral("/in the way")));

    const QStringList files = rig.engine.stopRecord();
    // The files that could be finished are listed in their usual order, without gaps or
    // placeholders for the other two.
    QCOMPARE(files, (QStringList{base + ".raw.bdf", base + ".log", base + ".kvd"}));
    const QString reason = rig.engine.recordStopReason();
    // The text between the brackets comes from the system and varies, so the reason is checked by
    // its beginning and by the fixed part after it.
    QVERIFY2(reason.startsWith("Record not finished: the record could not be moved to " + base + ".edf (")
                 && reason.contains("; it is kept as " + base + ".edf.part; the record could not be completed at "
                                    + base + ".spectrum; what was written is kept as " + base + ".spectrum.part"),
             qPrintable(reason));
    // While recording, the data is under a .part name; after the failed move it stays there and
    // nothing recorded is lost.
    QVERIFY(QFile::exists(base + ".edf.part"));
    QVERIFY(QFile::exists(base + ".spectrum.part"));
}

void RecordingTest::annotationInTheLastPartOfASecondIsKept_data()
{
    QTest::addColumn<bool>("paused"); // as for a device gone silent: the mark ends the samples
    QTest::newRow("made 0.3 s before the stop") << false;
    QTest::newRow("end mark of a paused record") << true;
}

void RecordingTest::annotationInTheLastPartOfASecondIsKept()
{
    // Made after the last whole data record: the part-filled record is written with the stop,
    // so the annotation lies on the file's signal. A record without one keeps whole seconds.
    QFETCH(bool, paused);
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    const QString late = dir.filePath(QStringLiteral("late"));
    rig.engine.startRecord(late, true);
    rig.feed(4.4);
    if (paused)
        QVERIFY(rig.engine.pauseRecord());
    // 22 blocks of 200 ms were recorded, and the mark is accepted during the pause as well, at the
    // point where the samples ended.
    QCOMPARE(rig.engine.addAnnotation(QStringLiteral("late")), 4400);
    // In the paused row these samples are not recorded, so the mark is at the very end of the
    // signal.
    rig.feed(0.4); // 0.3 s and the rest of a block
    rig.engine.stopRecord();
    // The comparison record, of the same 4.8 s but without an annotation, made by the same engine.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    rig.engine.startRecord(plain, true);
    rig.feed(4.8);
    rig.engine.stopRecord();

    const QJsonArray read = readRecords({late + ".edf", plain + ".edf"});
    const QJsonObject edf = read[0].toObject();
    // 4.4 or 4.8 s of samples are filled up to 5 whole data records, so an onset of 4.4 s lies
    // inside the file.
    QCOMPARE(edf["n_times"].toInt(), 5 * 125);
    const QJsonArray found = edf["annotations"].toArray();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]["description"].toString(), QStringLiteral("late"));
    QCOMPARE(found[0]["onset"].toDouble(), 4.4);
    // The samples after the last one recorded are zeros (within the half step the file keeps).
    const int recorded = paused ? 4 * 125 + 50 : 4 * 125 + 100;
    const QJsonArray first = edf["data"].toArray()[0].toArray();
    // The sample just before the filler is still signal, which shows that the filler starts at the
    // right place and overwrote nothing.
    QVERIFY(std::abs(first[recorded - 1].toDouble()) > 1.0);
    for (int i = recorded; i < 5 * 125; ++i)
        QVERIFY(std::abs(first[i].toDouble()) <= 0.5);
    // Without an annotation the last 0.8 s is dropped and not filled up.
    QCOMPARE(read[1].toObject()["n_times"].toInt(), 4 * 125);
}

void RecordingTest::removedFolderIsWrittenBack_data()
{
    QTest::addColumn<bool>("watched"); // noticed by the engine, or first seen by a stop
    QTest::addColumn<bool>("blocked"); // a file where the folder was: it cannot be made again
    QTest::newRow("noticed within seconds") << true << false;
    QTest::newRow("stopped before it was noticed") << false << false;
    QTest::newRow("folder cannot be made again") << true << true;
}

void RecordingTest::removedFolderIsWrittenBack()
{
    QFETCH(bool, watched);
    QFETCH(bool, blocked);
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, 125);
    QVERIFY(rig.engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f));
    rig.engine.enableRecordRawEDF(true);
    const QString folder = dir.filePath(QStringLiteral("sub"));
    const QString base = folder + QStringLiteral("/rec");
    rig.engine.startRecord(base, true);
    rig.feed(2.0);
    // Made before the folder goes, so that the files written back have to contain what came
    // earlier, not just what follows.
    QVERIFY(rig.engine.addAnnotation(QStringLiteral("before")) >= 0);
    QVERIFY(QDir(folder).removeRecursively());
    // The plain file made here takes the folder's own name, so the folder cannot be created again
    // until the file is removed.
    if (blocked) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Fed after the removal and still part of the record: the files checked at the end hold 3 s,
    // not 2.
    rig.feed(1.0);

    const QString reason = QStringLiteral("Record stopped: the record's folder %1 was removed").arg(folder);
    QStringList files;
    if (watched) {
        // The engine looks at the folder from its event loop, which QTRY keeps running; three
        // watch intervals leave time for it to notice.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.isRecording(), 3 * CortexCore::RecordWatchMs);
        // The engine has stopped the record itself, so this stop returns nothing and the list
        // comes from recordStoppedFiles.
        QVERIFY(rig.engine.stopRecord().isEmpty());
        files = rig.engine.recordStoppedFiles();
    } else {
        // Here the stop itself finds the folder gone, writes the files again and returns them.
        files = rig.engine.stopRecord();
    }
    QVERIFY2(rig.engine.recordStopReason().startsWith(reason), qPrintable(rig.engine.recordStopReason()));
    // The reason is given once, even when a stop follows the engine's own.
    QCOMPARE(rig.engine.recordStopReason().count(QStringLiteral("Record stopped")), 1);
    for (const QString &file : files)
        QVERIFY2(QFile::exists(file), qPrintable(file));
    // No leftover is to be mentioned, because the files are either written back complete or named
    // as waiting.
    QVERIFY2(!rig.engine.recordStopReason().contains(QStringLiteral(".part")), qPrintable(rig.engine.recordStopReason()));
    const QStringList written{base + ".edf", base + ".raw.bdf", base + ".spectrum", base + ".log", base + ".kvd"};
    if (blocked) {
        // Named as not written back yet; written once the folder can be made again.
        QCOMPARE(files, QStringList());
        // One mention for each of the five files of the record: EDF, raw BDF, spectrum, log and
        // table.
        QCOMPARE(rig.engine.recordStopReason().count(QStringLiteral("cannot be written back yet (the folder %1 cannot be made)").arg(folder)),
                 5);
        // Clears the way; the engine tries again without another call from the test, and all files
        // have to appear within three watch intervals.
        QVERIFY(QFile::remove(folder));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(written.cbegin(), written.cend(), [](const QString &path) { return QFile::exists(path); }),
                                 3 * CortexCore::RecordWatchMs);
    } else {
        QCOMPARE(files, written);
    }
    const QJsonArray read = readRecords({base + ".edf", base + ".raw.bdf"});
    // Both data files hold all three seconds, with the samples from before and after the removal.
    for (const QJsonValue &record : read)
        QCOMPARE(record["n_times"].toInt(), 3 * 125);
    QCOMPARE(read[0]["annotations"].toArray().size(), 1);
    const QStringList log = QString::fromUtf8(fileBytes(base + ".log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(log.join('\n').contains(QStringLiteral("\tChannels\tO1,O2")));
    // The reason stands in the log just before the closing StopRecord line, so the file alone
    // explains why the record ended.
    QVERIFY2(log.last().endsWith(QStringLiteral("\tStopRecord\t")) && log.at(log.size() - 2).contains("\tStopReason\tthe record's folder"),
             qPrintable(log.join('\n')));
    const QByteArray spectrum = fileBytes(base + ".spectrum");
    // The four letters are followed by a 32-bit number in big-endian order, read explicitly so
    // that the machine's own byte order does not matter.
    QVERIFY(spectrum.startsWith("KSPX") && qFromBigEndian<qint32>(spectrum.constData() + 4) >= 2);
    // The temporary names must be gone once the files are in place.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

void RecordingTest::generatorRecordHoldsEveryBlock()
{
    QTemporaryDir dir;
    // The settings file is in the temporary folder, so the user's own settings are neither read
    // nor changed.
    VirtualDevicesSettings settings(dir.filePath(QStringLiteral("VirtualDevices.xml")));
    settings.setIsEnabled(true);
    settings.setGeneratorChannelNames(QStringLiteral("O1,T3,Fp1,Fp2,T4,O2"));
    settings.setGeneratorSamplingRate(125);
    CortexCore engine;
    engine.setVirtualDeviceSettings(&settings);
    QSignalSpy found(&engine, &CortexCore::deviceFound);
    QVERIFY(engine.startDeviceSearch());
    QVERIFY(!found.isEmpty());
    // The simulated radio world is empty, so the first device found is the generator.
    const DeviceInfo generator = found[0][0].value<DeviceInfo>();
    QCOMPARE(generator.name, QStringLiteral("GeneratorDevice"));
    QCOMPARE(generator.model, QStringLiteral("Virtual"));
    QCOMPARE(generator.channelCount, 6);

    QVERIFY(engine.startSpectrumCalculation(1.0f, 0.25f, 10.0f));
    QSignalSpy results(&engine, &CortexCore::newCortexDataResult);
    QVERIFY(engine.startDevice(generator, {}, -1));
    QVERIFY(!engine.startDevice(generator, {}, -1)); // already running
    QCOMPARE(engine.getCurrentDeviceFrequency(), 125.0f);
    // Accepted with the device running as well as before its start.
    QVERIFY(engine.startSpectrumCalculation(1.0f, 0.25f, 10.0f));
    // This test runs on the generator's own time, so it waits for events instead of moving a
    // clock. The first spectrum shows that the engine has got going.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty()
                                 && results.last()[0].value<CortexDataResult>().hasSpectrum,
                             20000);

    // Every filtered block the engine handles while the record runs unpaused.
    ChannelDataVector written(6);
    bool collecting = false;
    // The direct connection runs the lambda while the engine is handling the block. Queued, a
    // block could arrive after the flag had changed and be counted on the wrong side of a pause.
    connect(&engine, &CortexCore::newDataByChannel, &engine,
            [&](ChannelDataVector block) {
                if (collecting)
                    for (int c = 0; c < 6; ++c)
                        written[c] += block[c];
            },
            Qt::DirectConnection);
    const QString base = dir.filePath(QStringLiteral("gen"));
    engine.startRecord(base, true);
    // Switched right beside the engine's own change of state, with no event processing between, so
    // that flag and record cover the same blocks.
    collecting = true;
    QVERIFY(engine.isRecording());
    // The filters are set while recording, which has to leave the annotation looked for at the
    // end.
    engine.setFilters(40.0f, 2.0f, 50.0f, 0.0f);
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= 2.0f, 30000);
    QVERIFY(engine.pauseRecord());
    collecting = false;
    const int before = results.size();
    // Waits until three more results have come during the pause, so that there really are blocks
    // the record must leave out.
    QTRY_VERIFY_WITH_TIMEOUT(results.size() >= before + 3, 30000);
    QVERIFY(engine.continueRecord(QString()));
    collecting = true;
    QTRY_VERIFY_WITH_TIMEOUT(engine.currentRecordDuration() >= 4.0f, 30000);
    collecting = false;
    const QStringList files = engine.stopRecord();
    // No raw file was asked for, so the spectrum follows the EDF file directly.
    QCOMPARE(files.mid(0, 2), QStringList({base + ".edf", base + ".spectrum"}));

    const QJsonObject edf = readRecords({base + ".edf"})[0].toObject();
    QStringList labels;
    for (const QJsonValue &l : edf["ch_names"].toArray())
        labels.append(l.toString());
    QCOMPARE(labels, QStringList({"O1", "T3", "Fp1", "Fp2", "T4", "O2"}));
    QCOMPARE(edf["sfreq"].toDouble(), 125.0);
    // The second notch was set to 0 and is not named.
    QCOMPARE(edf["prefilters"].toArray()[0].toString(), QStringLiteral("BS:50.0Hz HP:2.0Hz LP:40.0Hz"));
    QCOMPARE(edf["highpass"].toDouble(), 2.0);
    QCOMPARE(edf["lowpass"].toDouble(), 40.0);
    // Whole data records of exactly the blocks handled while recording: none lost or repeated.
    const int n = edf["n_times"].toInt();
    // The whole-number division rounds down to full data records: 525 samples collected would
    // leave 500 in the file.
    QCOMPARE(n, written[0].size() / 125 * 125);
    QVERIFY(n >= 4 * 125);
    const QJsonArray data = edf["data"].toArray();
    for (int c = 0; c < 6; ++c) {
        const QJsonArray channel = data[c].toArray();
        // Compared sample by sample over the pause as well: a lost or repeated block would shift
        // all the samples after it.
        for (int i = 0; i < n; ++i) {
            if (std::abs(-channel[i].toDouble() - written[c][i]) > 1.01)
                QFAIL(qPrintable(QStringLiteral("channel %1 sample %2: %3 vs %4")
                                     .arg(c).arg(i).arg(-channel[i].toDouble()).arg(written[c][i])));
        }
    }
    QStringList descriptions;
    for (const QJsonValue &a : edf["annotations"].toArray())
        descriptions.append(a["description"].toString());
    QVERIFY2(descriptions.contains(QStringLiteral("LP:40.0;HP:2.0;BS:50.0;")), qPrintable(descriptions.join('|')));
    // The pause ran in real time, so its length is matched by pattern; exactly one such annotation
    // may exist.
    QVERIFY2(descriptions.filter(QRegularExpression("^PAUSED \\d+\\.\\ds$")).size() == 1,
             qPrintable(descriptions.join('|')));
    // Ends the flow of blocks while the variables the lambda refers to still exist.
    engine.stopDevice();
}

// Called by main, which owns the application object; that is why no QTEST macro provides a main
// here.
int runRecordingTests(int argc, char **argv)
{
    RecordingTest test;
    return QTest::qExec(&test, argc, argv);
}

// A device whose rate is not a whole number (an EDF player file's) is recorded at that rate:
// both files' headers give it (samples per data record over the record's duration, as an
// independent reader takes them), every sample fed is there in its order, an annotation lands at
// the time of the samples before it, and the record's length is the time its whole data records
// cover.
void RecordingTest::recordsKeepARateThatIsNotAWholeNumber_data()
{
    QTest::addColumn<float>("rate");
    QTest::newRow("250 Hz") << 250.0f;
    // Half a sample a second needs a data record of an even number of seconds: 501 samples in 2 s,
    // for example.
    QTest::newRow("250.5 Hz") << 250.5f;
    QTest::newRow("12.5 Hz") << 12.5f;
    // A third of a hertz fits a multiple of 3 s, such as 1000 samples in 3 s. The float is only
    // near that fraction, so the record length must be found in spite of rounding.
    QTest::newRow("1000/3 Hz") << float(1000.0 / 3.0);
}

void RecordingTest::recordsKeepARateThatIsNotAWholeNumber()
{
    QFETCH(float, rate);
    QTemporaryDir dir;
    RecordRig rig({QStringLiteral("O1"), QStringLiteral("O2")}, rate);
    rig.engine.enableRecordRawEDF(true);
    const QString base = dir.filePath(QStringLiteral("rate"));
    QSignalSpy durations(&rig.engine, &CortexCore::recordDurationChanged);
    rig.engine.startRecord(base, true);
    QVERIFY(rig.engine.isRecording());
    // The same calculation gives the expected sizes, while the files themselves are read by a
    // separate script.
    const EDFRecordLength record = EDFRecordLength::forRate(rate);
    const double headerRate = double(record.samples) / record.seconds();
    // Samples over seconds, narrowed to float, has to give the device's rate again.
    QCOMPARE(float(headerRate), rate);

    // 1.6 data records, so the annotation falls inside one and not on its edge.
    const ChannelDataVector first = rig.feed(1.6 * record.seconds());
    const qint64 before = first[0].size();
    const int onset = rig.engine.addAnnotation(QStringLiteral("mark"));
    // The onset is the time of the samples before it, rounded down to milliseconds: 800 samples at
    // 250.5 Hz last 3193.61 ms, giving 3193. The small addition keeps a whole number that came out
    // a hair too low from losing a millisecond.
    QCOMPARE(onset, int(std::floor(before * 1000.0 / headerRate + 1e-6)));
    const ChannelDataVector second = rig.feed(3.0 * record.seconds());
    const qint64 fed = before + second[0].size();
    // Rounds down to full data records: 2300 samples in records of 501 make 4, and the rest is not
    // in the file.
    const qint64 records = fed / record.samples;
    QVERIFY(records >= 3);
    // Whole seconds the EDF file holds: its whole data records.
    const float holds = float(std::floor(records * record.seconds() + 1e-9));
    // The engine's length while still recording already counts only the full data records, and the
    // signal carries the same figure.
    QCOMPARE(rig.engine.currentRecordDuration(), holds);
    QCOMPARE(durations.last().at(0).toFloat(), holds);
    rig.engine.stopRecord();

    const TestSupport::ProcessResult result =
        TestSupport::runReference("edf_records_read.py", {base + ".edf", base + ".raw.bdf"});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QJsonArray files = QJsonDocument::fromJson(result.out).array();
    QCOMPARE(files.size(), 2);
    const QVector<float> filtered = first[0] + second[0];
    for (int f = 0; f < 2; ++f) {
        const QJsonObject file = files[f].toObject();
        QCOMPARE(float(file["rate"].toDouble()), rate);
        QCOMPARE(file["records"].toInt(), int(records));
        const QJsonArray o1 = file["data"].toArray()[0].toArray();
        QCOMPARE(o1.size(), int(records * record.samples));
        for (int i = 0; i < o1.size(); ++i) {
            // The EDF file holds the filtered samples, the raw BDF file those fed (both to a
            // step of the 16-bit range).
            const double expected = f == 0 ? double(filtered[i]) : 20.0 * std::sin(2 * M_PI * 10 * i / rate);
            QVERIFY2(std::abs(-o1[i].toDouble() - expected) <= 1.01,
                     qPrintable(QStringLiteral("file %1 sample %2: %3, not %4").arg(f).arg(i).arg(-o1[i].toDouble()).arg(expected)));
        }
        const QJsonArray starts = file["record_onsets"].toArray();
        QCOMPARE(starts.size(), int(records));
        // Each data record starts a fixed number of seconds after the one before, counted from the
        // first onset.
        for (int r = 0; r < starts.size(); ++r)
            QVERIFY(std::abs(starts[r].toDouble() - starts[0].toDouble() - r * record.seconds()) < 1e-6);
    }
    // At the time of the sample the annotation followed (the onsets count from the first data
    // record's own, the fraction of a second the record began at).
    const QJsonObject edf = files[0].toObject();
    const QJsonArray annotations = edf["annotations"].toArray();
    QCOMPARE(annotations.size(), 1);
    QCOMPARE(annotations[0]["text"].toString(), QStringLiteral("mark"));
    // The record began at a fraction of a second (.123), which the file adds to its onsets;
    // subtracting the first one leaves the time since the start.
    const double at = annotations[0]["onset"].toDouble() - edf["record_onsets"].toArray()[0].toDouble();
    const double sampleTime = before / headerRate;
    // The onset was rounded down to milliseconds, so it may lie up to 1 ms before the sample's
    // time, but not after it.
    QVERIFY2(at <= sampleTime + 1e-6 && at > sampleTime - 0.001, qPrintable(QStringLiteral("%1 s, not %2 s").arg(at).arg(sampleTime)));
}

// A rate no data record of whole seconds holds, or a data record larger than EDFlib writes, is
// refused with the reason: no file whose header gives another rate, none that fails at its first
// write.
void RecordingTest::recordAtARateNoDataRecordHoldsIsRefused_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("reason");
    // 333.33 samples a second come to a whole number only after 100 seconds, far beyond the 10
    // allowed.
    QTest::newRow("333.33 Hz") << 333.33f << 2
                               << "no data record of 1 to 10 whole seconds holds a whole number of samples at 333.33 Hz";
    // 10 s hold 333333 samples for each channel, so a fitting length exists; with 64 channels that
    // makes over 21 million samples in one data record, and its size is the reason given.
    QTest::newRow("33333.3 Hz, 64 channels") << 33333.3f << 64
                                             << "a data record of 64 channels at 33333.3 Hz is larger than the EDF library writes";
}

void RecordingTest::recordAtARateNoDataRecordHoldsIsRefused()
{
    QFETCH(float, rate);
    QFETCH(int, channels);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QStringList names;
    // Builds the names C1, C2 and so on, as many as the row asks for.
    for (int c = 0; c < channels; ++c)
        names << QStringLiteral("C%1").arg(c + 1);
    RecordRig rig(names, rate);
    rig.engine.startRecord(dir.filePath(QStringLiteral("refused")), true);
    QVERIFY(!rig.engine.isRecording());
    // The reason is kept by the engine for the caller to show, and the folder must not hold even a
    // log.
    QCOMPARE(rig.engine.recordProblem(), reason);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

#include "tst_recording.moc"

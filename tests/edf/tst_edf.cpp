/*
 * Writes EDF and BDF recordings with EDFWriter and reads them back with EDFReader, with Python
 * scripts, or straight from their bytes; fixtures made with EDFlib stand for files from other
 * programs. Where the ramp is the signal, a running offset carries it from block to block, so a
 * lost, repeated or moved sample shows. A writer's file is there to read after close(). It holds
 * the samples negated: the scripts see the opposite sign, and EDFReader turns it back. The tests
 * share one temporary folder, so their file names must differ.
 */
#include "EdfTestSupport.h"

#include "common/TestSupport.h"

#include "devices/Montage.h"
#include "records/EDFCompletion.h"
#include "records/EDFLayout.h"
#include "records/EDFReader.h"
#include "records/EDFRecordLength.h"
#include "records/EDFWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace EdfTestSupport;

namespace {

// One step of the writer's 16-bit range: (32767 + 32767) / 65535 uV, just under 1 uV.
constexpr double WriterStep = 65534.0 / 65535.0;

// A clock the test moves by hand.
struct FakeClock
{
    // In milliseconds: a test that sets 1234 after a start at 0 reads back an onset of 1.234 s.
    qint64 now = 0;
    // The returned function keeps a pointer to this object, so the FakeClock has to outlive the
    // writer that uses it. The tests declare the clock before the writer, which makes it the later
    // one to be destroyed.
    EDFWriter::Clock clock()
    {
        return [this] { return now; };
    }
};

// Names count from one: labels(2) gives Ch1 and Ch2. A count of 0 gives an empty list, which is
// how failedOpen() asks for a writer without channels.
QStringList labels(int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << QStringLiteral("Ch%1").arg(i + 1);
    return result;
}

// Writes `seconds` records of the ramp through a writer and closes it.
void writeRampFile(const QString &path, int channels, int samplesPerRecord, int seconds,
                   const QMap<QString, float> &prefilters = {})
{
    EDFWriter writer(path, labels(channels), samplesPerRecord, prefilters);
    // QVERIFY returns from this helper alone. After a failure here the calling test is marked as
    // failed but still runs on, so its later checks may fail as well.
    QVERIFY(writer.isFileOpen());
    writer.writeData(rampBlock(channels, 0, samplesPerRecord * seconds));
    QVERIFY(writer.close());
}

QList<edf_annotation_struct> annotationsOf(const QString &path)
{
    // The reader is local, so the file is released again on return. A file that cannot be opened
    // gives an empty list, which callers notice through the size or the texts they compare.
    EDFReader reader(path);
    QList<edf_annotation_struct> annotations;
    if (reader.open())
        reader.getAnnotationList(annotations);
    return annotations;
}

QStringList annotationTexts(const QList<edf_annotation_struct> &annotations)
{
    QStringList texts;
    for (const edf_annotation_struct &annotation : annotations)
        texts << QString::fromUtf8(annotation.annotation);
    return texts;
}

// EDFlib reports onsets and durations in units of 100 ns.
qint64 toMs(long long libraryTime)
{
    // An onset of 25,000,000 units is 2500 ms. The division drops anything below a millisecond, so
    // the tests compare very short durations in library units instead.
    return libraryTime / 10000;
}

// Returns fewer bytes when the file is shorter, and none when it cannot be opened, so a missing
// file fails the comparison with the expected bytes.
QByteArray fileStart(const QString &path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

} // namespace

class EdfTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Counts up through the whole run and is never set back, so table rows that share a prefix
    // still get files of their own. The test of fractional rates uses it directly because its
    // suffix varies.
    int m_fileNumber = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A fresh file for every row of a table.
    QString numberedPath(const QString &prefix) { return path(QStringLiteral("%1-%2.edf").arg(prefix).arg(++m_fileNumber)); }

    // The samples written as one channel into <name>.edf and <name>.raw.bdf, and the microvolts
    // MNE reads from each; none, with the reason in *error, when a file cannot be written or read.
    QVector<QJsonArray> writtenAndReadByMne(const QString &name, const QVector<float> &samples, int rate,
                                            QString *error)
    {
        // The suffix chooses the format, so the same samples pass through the EDF and the BDF
        // path. Results come back in this order, EDF first.
        const QStringList files{path(name + QStringLiteral(".edf")), path(name + QStringLiteral(".raw.bdf"))};
        for (const QString &file : files) {
            EDFWriter writer(file, QStringList{"S"}, rate, {});
            // Samples after the last whole data record would be left out of the file, so callers
            // pass a whole number of records: 1000 samples at 500 per record, or 96 at 96.
            writer.writeData(Block{samples});
            if (!writer.close()) {
                *error = QStringLiteral("%1 not written").arg(file);
                return {};
            }
        }
        // Stays empty if the script fails, because the loop then has nothing to visit. Callers
        // therefore check for two entries before they use them, and print error if there are
        // fewer.
        QVector<QJsonArray> read;
        for (const QJsonValue &file : runJsonReference("edf_mne_read.py", files, error))
            read.append(file.toObject().value("data").toArray().at(0).toArray());
        return read;
    }

private slots:
    // Qt Test runs this slot before the others and skips them if it fails, so no test runs without
    // a usable folder or with other vector code than was asked for.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::vectorCodeAsAsked());
    }

    // ---- Writer: records ------------------------------------------------------------------

    void recordArithmetic_data()
    {
        QTest::addColumn<int>("samplesPerRecord");
        QTest::addColumn<QList<int>>("blocks");
        QTest::addColumn<int>("records");

        // With 125 samples per record, the expected count is the sum of the blocks divided by 125,
        // rounded down, however the samples are split into blocks.
        QTest::newRow("five blocks of 25 fill one record") << 125 << QList<int>{25, 25, 25, 25, 25} << 1;
        QTest::newRow("100 after 50 completes one, 25 left out") << 125 << QList<int>{50, 100} << 1;
        QTest::newRow("the remainder starts the next record") << 125 << QList<int>{50, 100, 100} << 2;
        QTest::newRow("block ending at a record boundary") << 125 << QList<int>{125} << 1;
        // The block of 300 completes two records and leaves 50 samples; the 75 that follow
        // complete the third with nothing over.
        QTest::newRow("one block spanning several records") << 125 << QList<int>{300, 75} << 3;
        // Nine samples at four per record make two records, and the ninth stays out of the file.
        QTest::newRow("single samples") << 4 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1} << 2;
    }

    void recordArithmetic()
    {
        QFETCH(int, samplesPerRecord);
        QFETCH(QList<int>, blocks);
        QFETCH(int, records);
        const int channels = 4;
        const QString file = numberedPath("arithmetic");

        EDFWriter writer(file, labels(channels), samplesPerRecord, {});
        QVERIFY(writer.isFileOpen());
        // The signal comes once per completed record and carries the length so far in seconds, so
        // three records give 1, 2, 3.
        QSignalSpy durations(&writer, &EDFWriter::recordDurationChanged);
        // Position of the next block within the whole recording. Starting each block here keeps
        // the ramp unbroken, so the read-back loop can compute any expected sample from its index
        // alone.
        qint64 fed = 0;
        for (int length : blocks) {
            writer.writeData(rampBlock(channels, fed, length));
            fed += length;
        }
        QCOMPARE(durations.count(), records);
        for (int i = 0; i < records; ++i)
            QCOMPARE(durations.at(i).at(0).toInt(), i + 1);
        QCOMPARE(writer.getDurationSeconds(), float(records));
        QVERIFY(writer.close());

        // The file holds whole records only, each sample in its place.
        EDFReader reader(file);
        QVERIFY(reader.open());
        QCOMPARE(reader.channelAmount(), channels);
        // Samples left over after the last full record are gone: 50 and 100 samples at 125 per
        // record read back as 125. No annotation is written here that would keep a part-filled
        // record.
        QCOMPARE(int(reader.lengthSamples()), records * samplesPerRecord);
        QCOMPARE(reader.getSeconds(), double(records));
        for (int c = 0; c < channels; ++c) {
            const QVector<double> data = reader.getChannelData(uint(c), 0, reader.lengthSamples());
            for (int k = 0; k < data.size(); ++k) {
                // Neighbouring ramp samples differ by 3 uV and neighbouring channels by 1000 uV,
                // while the tolerance is just under 1 uV. A shift by a single sample or a swap of
                // channels therefore fails.
                if (std::abs(data.at(k) - rampValue(c, k)) > WriterStep)
                    QFAIL(qPrintable(QStringLiteral("channel %1 sample %2: %3 instead of %4")
                                         .arg(c).arg(k).arg(data.at(k)).arg(rampValue(c, k))));
            }
        }
    }

    void rejectedBlocksLeaveTheRecordUnchanged()
    {
        const QString file = path("rejected.edf");
        EDFWriter writer(file, labels(4), 10, {});
        // Fills six of the record's ten samples, so the blocks refused next meet a record that is
        // already begun.
        writer.writeData(rampBlock(4, 0, 6));

        // ignoreMessage() also demands the message: the test fails if the writer refuses the block
        // without printing exactly this text.
        QTest::ignoreMessage(QtDebugMsg, "EDFWriter: Wrong number of channels provided - 3 , should be 4");
        writer.writeData(rampBlock(3, 100, 5));
        Block uneven = rampBlock(4, 100, 10);
        // Channel 2 is one sample shorter than the others. The whole block must be refused, not
        // just the short channel, or the channels would drift apart by a sample.
        uneven[2].resize(9);
        QTest::ignoreMessage(QtDebugMsg, "EDFWriter: non homogenous data on channel 2 , it has length 9 , should be 10");
        writer.writeData(uneven);

        QVector<float> flat; // the flat form: channel after channel
        // Samples 6 to 9 complete the record. Had either refused block left anything behind, its
        // ramp values from sample 100 onwards would stand here instead, about 280 uV off.
        const Block rest = rampBlock(4, 6, 4);
        for (const QVector<float> &channel : rest)
            flat += channel;
        writer.writeData(flat);
        // Six samples before the refused blocks and four after them make exactly one record of
        // ten.
        QCOMPARE(writer.getDurationSeconds(), 1.0f);
        QVERIFY(writer.close());

        EDFReader reader(file);
        QVERIFY(reader.open());
        // Channel 3 is the last one in the flat form, so it also shows that the flat vector was
        // cut into channels at the right places.
        const QVector<double> channel3 = reader.getChannelData(3, 0, 10);
        for (int k = 0; k < 10; ++k)
            QVERIFY(std::abs(channel3.at(k) - rampValue(3, k)) <= WriterStep);
    }

    void clearShiftPadsThePartialRecord()
    {
        const QString file = path("clearshift.edf");
        EDFWriter writer(file, labels(1), 10, {});
        // Sixteen samples fill one record of ten and leave six in the buffer.
        writer.writeData(rampBlock(1, 0, 16));
        QCOMPARE(writer.getDurationSeconds(), 1.0f);
        // Pads the six buffered samples with four zeros and writes them as the second record. The
        // duration count starts again from zero, although the file keeps both records.
        writer.clearShift();
        QCOMPARE(writer.getDurationSeconds(), 0.0f);
        writer.clearShift(); // nothing buffered: no record of zeros
        writer.writeData(rampBlock(1, 16, 10));
        QVERIFY(writer.close());

        EDFReader reader(file);
        QVERIFY(reader.open());
        // Three records: the full one, the padded one, and the ten samples written after it.
        QCOMPARE(reader.lengthSamples(), 30u);
        const QVector<double> data = reader.getChannelData(0, 0, 30);
        for (int k = 0; k < 30; ++k) {
            // Samples 0 to 15 stand where they were written, 16 to 19 are padding, and from 20 on
            // the ramp runs four places late: file sample 20 holds ramp sample 16.
            const double expected = k < 16 ? rampValue(0, k) : k < 20 ? 0.0 : rampValue(0, k - 4);
            QVERIFY2(std::abs(data.at(k) - expected) <= WriterStep, qPrintable(QString::number(k)));
        }
    }

    void suffixChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bdf");
        // The last suffix decides, in upper or lower case: d.raw.bdf is BDF, while f.bdf.edf is
        // EDF. A longer suffix such as .bdfx, or none at all, also gives EDF.
        QTest::newRow(".bdf") << "a.bdf" << true;
        QTest::newRow(".BDF") << "b.BDF" << true;
        QTest::newRow(".Bdf") << "c.Bdf" << true;
        QTest::newRow(".raw.bdf") << "d.raw.bdf" << true;
        QTest::newRow(".edf") << "e.edf" << false;
        QTest::newRow(".bdf.edf") << "f.bdf.edf" << false;
        QTest::newRow(".bdfx") << "g.bdfx" << false;
        QTest::newRow("no suffix") << "h" << false;
    }

    void suffixChoosesTheFormat()
    {
        QFETCH(QString, name);
        QFETCH(bool, bdf);
        // The name test and the file's first bytes are checked separately, so the static function
        // cannot disagree with what the writer does.
        QCOMPARE(EDFWriter::isFilenameBDF(name), bdf);
        const QString file = path(name);
        writeRampFile(file, 2, 8, 1);
        // BDF starts with the byte 0xFF and "BIOSEMI", EDF with "0" and blanks.
        const QByteArray start = fileStart(file, 8);
        // The literal is split after \xff because a hexadecimal escape runs on over hexadecimal
        // digits and would take the B of BIOSEMI with it.
        QCOMPARE(start, bdf ? QByteArray("\xff" "BIOSEMI") : QByteArray("0       "));
        EDFReader reader(file);
        QVERIFY(reader.open());
        QCOMPARE(reader.getChannelNames(), (QStringList{"Ch1", "Ch2"}));
    }

    // ---- Writer: time base and annotations ------------------------------------------------

    void annotationOnsetsLeavePausesOut_data()
    {
        QTest::addColumn<QStringList>("steps"); // "<operation> <clock ms>"
        QTest::addColumn<QList<int>>("onsets");

        // The run starts at 1000 and the mark is set at 3500, which gives an onset of 2500 ms.
        QTest::newRow("no pause") << QStringList{"start 1000", "annotate 3500"} << QList<int>{2500};
        // 11000 less the start at 1000 is 10000; the pause from 3000 to 6000 takes off another
        // 3000.
        QTest::newRow("10 s after the start with a 3 s pause")
            << QStringList{"start 1000", "pause 3000", "continue 6000", "annotate 11000"}
            << QList<int>{7000};
        // At 5000 the first pause has taken 4000, which leaves 1000. At 9500 the second has taken
        // 3000 more, which leaves 2500.
        QTest::newRow("two pauses")
            << QStringList{"start 0", "pause 1000", "continue 5000", "annotate 5000", "pause 6000",
                           "continue 9000", "annotate 9500"}
            << QList<int>{1000, 2500};
        // Time stands still during a pause, so the mark set at 6000 gets the onset 4000, where the
        // pause began.
        QTest::newRow("while paused: when the pause began")
            << QStringList{"start 0", "pause 4000", "annotate 6000"} << QList<int>{4000};
        // The pause at 5000 changes nothing because one is already running: the gap lasts from
        // 2000 to 8000, and 9000 less 6000 is 3000. If the second pause replaced the first, the
        // onset would be 6000.
        QTest::newRow("a second pause counts nothing twice")
            << QStringList{"start 0", "pause 2000", "pause 5000", "continue 8000", "annotate 9000"}
            << QList<int>{3000};
        QTest::newRow("takeStartTime restarts the run")
            << QStringList{"start 0", "take 4000", "annotate 5000"} << QList<int>{1000};
        // The writing call counts in units of 100 us, so 219,600,000 ms become 2,196,000,000
        // units, more than the 2,147,483,647 that a signed 32-bit number holds. The value in
        // milliseconds still fits an int.
        QTest::newRow("61 hours in: past 32 bits in library units")
            << QStringList{"start 0", "annotate 219600000"} << QList<int>{219600000};
    }

    void annotationOnsetsLeavePausesOut()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, onsets);
        const QString file = numberedPath("onsets");
        FakeClock clock;
        EDFWriter writer(file, labels(1), 5, {});
        // The clock has to be in place before the first step, since starting, pausing, continuing
        // and marking all read the time from it.
        writer.setClock(clock.clock());

        QList<int> returned;
        for (const QString &step : steps) {
            const QString operation = step.section(' ', 0, 0);
            // The clock moves before the operation runs, so each step happens exactly at the time
            // written beside it.
            clock.now = step.section(' ', 1, 1).toLongLong();
            if (operation == "start" || operation == "take")
                writer.takeStartTime();
            else if (operation == "pause")
                writer.pauseRecord();
            else if (operation == "continue")
                writer.continueRecord();
            else if (operation == "annotate")
                returned << writer.addAnnotation(QStringLiteral("A%1").arg(returned.size()), -1, -1);
        }
        // addAnnotation() returns the onset it used. Checking that first separates an error in the
        // pause arithmetic from one in storing the annotation.
        QCOMPARE(returned, onsets);
        // One whole record, so that close() has a file to keep. Onsets need not lie within the
        // data: this file lasts one second, and one row marks 61 hours.
        writer.writeData(rampBlock(1, 0, 5));
        QVERIFY(writer.close());

        const QList<edf_annotation_struct> stored = annotationsOf(file);
        QCOMPARE(stored.size(), onsets.size());
        for (int i = 0; i < onsets.size(); ++i) {
            QCOMPARE(toMs(stored.at(i).onset), qint64(onsets.at(i)));
            // A duration of -1 was passed, and the file shows it as zero.
            QCOMPARE(stored.at(i).duration_l, 0LL);
        }
    }

    void annotationArguments()
    {
        const QString file = path("annotation-arguments.edf");
        FakeClock clock;
        // The clock starts away from zero, so an onset that forgot to take off the start time
        // would show as 51234 instead of 1234.
        clock.now = 50000;
        EDFWriter writer(file, labels(1), 5, {});
        writer.setClock(clock.clock());
        writer.takeStartTime();
        clock.now = 51234;

        // An onset of zero or more is taken as given, whatever the clock says; here the clock
        // stands 1234 ms into the run.
        QCOMPARE(writer.addAnnotation(QStringLiteral("Метка"), 2500, 1500), 2500);
        // A negative duration is stored as zero, and the onset 0 is a real position rather than a
        // request for the current time.
        QCOMPARE(writer.addAnnotation("negative duration", 0, -20), 0);
        // Marks the current moment: 51234 less the start at 50000 is 1234 ms. The first half of
        // the pair tells whether anything was written.
        const QPair<bool, qint64> marked = writer.addAnnotationR("R");
        QCOMPARE(marked.first, true);
        QCOMPARE(marked.second, 1234LL);
        // Without a start time addAnnotationR() has nothing to count from, so it writes nothing
        // and says so with false and 0.
        writer.resetStartTime();
        QCOMPARE(writer.addAnnotationR("not written"), qMakePair(false, 0LL));
        writer.writeData(rampBlock(1, 0, 5));
        QVERIFY(writer.close());
        // After close() the call returns -1, which cannot be mistaken for an onset.
        QCOMPARE(writer.addAnnotation("closed", 10, 0), -1);

        const QList<edf_annotation_struct> stored = annotationsOf(file);
        // Exactly three texts in the order written, so the refused calls, before and after
        // closing, left no trace in the file.
        QCOMPARE(annotationTexts(stored), (QStringList{"Метка", "negative duration", "R"}));
        QCOMPARE(toMs(stored.at(0).onset), 2500LL);
        QCOMPARE(toMs(stored.at(0).duration_l), 1500LL);
        QCOMPARE(stored.at(1).duration_l, 0LL);
        QCOMPARE(toMs(stored.at(2).onset), 1234LL);
        QCOMPARE(stored.at(2).duration_l, 1000LL); // one library unit: 100 us
    }

    // An annotation's text as the file keeps it: its first 40 bytes, cut between two characters
    // (bytes of a cut character are more than a reader decodes), control characters as '.'.
    // The library's writing and the completion after a crash or a full disk give readers the
    // same texts at the same onsets, counted from the first sample of a record that began
    // within a second.
    void annotationsReadAlikeWrittenOrCompleted()
    {
        // The check mark takes three bytes in UTF-8, so the first text is 42 bytes long. A cut at
        // 40 would keep one byte of the mark, so the whole character goes and 39 letters stay. In
        // the second text the bytes 0x14 and 0 become dots; the explicit length 5 carries it past
        // the zero byte.
        const QVector<QPair<QString, QString>> texts{
            {QString(39, QLatin1Char('y')) + QChar(0x2713), QString(39, QLatin1Char('y'))},
            {QString::fromUtf8("a\x14" "b\0c", 5), QStringLiteral("a.b.c")},
            {QStringLiteral("Метка"), QStringLiteral("Метка")}};
        // Gives 1000, 1700 and 2400 ms, all inside the four seconds of data written below.
        const auto onsetMs = [](int i) { return 1000 + 700 * i; };
        const QString written = path("texts-written.edf");
        const QString completed = path("texts-completed.edf");
        for (const QString &file : {written, completed}) {
            EDFWriter writer(file, labels(1), 10, {});
            // The 287 ms make the two ways of counting differ: an onset counted from the whole
            // second instead of the first sample would be 0.287 s off.
            writer.setStartDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5, 287)));
            // The condition on the file keeps the loop from running for the second path. That file
            // is closed without annotations and gets the same ones from EDFCompletion below.
            for (int i = 0; file == written && i < texts.size(); ++i)
                writer.addAnnotation(texts[i].first, onsetMs(i), 0);
            writer.writeData(rampBlock(1, 0, 40));
            QVERIFY(writer.close());
        }
        QVector<EDFCompletion::Annotation> annotations;
        for (int i = 0; i < texts.size(); ++i)
            annotations.append({onsetMs(i), texts[i].first.toUtf8()});
        EDFLayout layout;
        // These functions return an empty text on success and the reason otherwise, so a failed
        // comparison prints the reason.
        QCOMPARE(EDFLayout::read(completed, layout), QString());
        QFile file(completed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Starts at -1, a count that cannot occur, so the 0 checked afterwards shows that finish()
        // really set it.
        int lost = -1;
        QCOMPARE(EDFCompletion::finish(file, layout, layout.wholeRecords(), annotations, true, &lost), QString());
        QCOMPARE(lost, 0);
        // Closed before the script runs, so that nothing finish() wrote is still waiting in
        // QFile's buffer.
        file.close();

        QString error;
        const QJsonArray read = runJsonReference("edf_mne_read.py", {written, completed}, &error);
        QVERIFY2(read.size() == 2, qPrintable(error));
        for (const QJsonValue &edf : read) {
            const QJsonArray found = edf["annotations"].toArray();
            QCOMPARE(found.size(), texts.size());
            for (int i = 0; i < texts.size(); ++i) {
                QCOMPARE(found[i]["description"].toString(), texts[i].second);
                QCOMPARE(found[i]["onset"].toDouble(), onsetMs(i) / 1000.0);
            }
        }
    }

    void everyAnnotationIsKept_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("annotations");
        QTest::addColumn<int>("kept");
        // Each record has room for AnnotationSignals annotations, which is four for a record of
        // one second. Two records hold eight, so the last row writes eleven and expects the final
        // three to be lost.
        QTest::newRow("one record, several annotations") << 1 << EDFWriter::AnnotationSignals
                                                         << EDFWriter::AnnotationSignals;
        QTest::newRow("more annotations than records") << 3 << 10 << 10;
        QTest::newRow("beyond what the file can hold") << 2 << 2 * EDFWriter::AnnotationSignals + 3
                                                       << 2 * EDFWriter::AnnotationSignals;
    }

    void everyAnnotationIsKept()
    {
        QFETCH(int, records);
        QFETCH(int, annotations);
        QFETCH(int, kept);
        const QString file = numberedPath("capacity");
        EDFWriter writer(file, labels(2), 10, {});
        QStringList texts;
        for (int i = 0; i < annotations; ++i) {
            texts << QStringLiteral("Label %1").arg(i);
            // Annotations are added before any samples, and before the number of records is known;
            // what fits is settled when the file is closed.
            writer.addAnnotation(texts.last(), i * 100, 0);
        }
        writer.writeData(rampBlock(2, 0, records * 10));

        // Installed just before close(), because that is where the writer reports annotations that
        // found no room.
        MessageCatcher catcher;
        QVERIFY(writer.close());
        const int lost = annotations - kept;
        // Compares the presence of the message with whether anything was lost, so a row that loses
        // nothing fails if the warning appears.
        QCOMPARE(catcher.contains(QStringLiteral("%1 annotation(s) do not fit").arg(lost)), lost > 0);
        if (lost > 0)
            QVERIFY(catcher.contains(QStringLiteral("\"%1\" at %2 ms").arg(texts.last()).arg((annotations - 1) * 100)));
        // The earliest annotations are the ones kept, in their order; with eleven written to two
        // records, labels 0 to 7 remain.
        QCOMPARE(annotationTexts(annotationsOf(file)), texts.mid(0, kept));
    }

    // ---- Writer: rates that are not whole numbers -------------------------------------------

    // The data record forRate picks: one second for a whole rate; else the fewest whole seconds
    // holding a whole number of samples; else none (samples 0), as for a record larger than
    // EDFlib writes for the channels.
    void recordLengthForRates_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("channels"); // 0: any
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("duration"); // units of 10 us

        // Durations are in units of 10 us, so one second is 100000. A rate that finds no record
        // length gives 0 samples and keeps this one-second duration.
        QTest::newRow("250 Hz: one second, as ever") << 250.0f << 0 << 250 << 100000LL;
        QTest::newRow("1 Hz") << 1.0f << 0 << 1 << 100000LL;
        QTest::newRow("250.5 Hz: 501 in 2 s") << 250.5f << 16 << 501 << 200000LL;
        QTest::newRow("12.5 Hz: 25 in 2 s") << 12.5f << 0 << 25 << 200000LL;
        QTest::newRow("1000/3 Hz: 1000 in 3 s") << float(1000.0 / 3.0) << 0 << 1000 << 300000LL;
        // 256.1 has one decimal, so only ten seconds hold a whole number of samples. That is also
        // the longest record tried.
        QTest::newRow("256.1 Hz: 2561 in 10 s") << 256.1f << 0 << 2561 << 1000000LL;
        QTest::newRow("0.5 Hz: 1 in 2 s") << 0.5f << 0 << 1 << 200000LL;
        // Two decimals would need 100 seconds to give a whole count of 33333 samples, far beyond
        // the ten allowed.
        QTest::newRow("333.33 Hz: no whole seconds up to 10") << 333.33f << 0 << 0 << 100000LL;
        QTest::newRow("499.99 Hz: none") << 499.99f << 0 << 0 << 100000LL;
        QTest::newRow("below one sample in 10 s: none") << 0.05f << 0 << 0 << 100000LL;
        // At two bytes a sample, 52 channels make 10,400,000 bytes in a record and still fit; 53
        // make 10,600,000 and do not. A channel count of 0 leaves the size out of the question.
        QTest::newRow("100000 Hz at 52 channels: fits") << 100000.0f << 52 << 100000 << 100000LL;
        QTest::newRow("100000 Hz at 53 channels: too large") << 100000.0f << 53 << 0 << 100000LL;
        // This rate has a whole count of 333,333 samples in ten seconds, but 64 channels of it are
        // more than a record takes, so the answer is none.
        QTest::newRow("33333.3 Hz at 64 channels: 10 s too large") << 33333.3f << 64 << 0 << 100000LL;
    }

    void recordLengthForRates()
    {
        QFETCH(float, rate);
        QFETCH(int, channels);
        QFETCH(int, samples);
        QFETCH(qint64, duration);
        const EDFRecordLength record = EDFRecordLength::forRate(rate, channels);
        QCOMPARE(record.samples, samples);
        QCOMPARE(record.duration, duration);
        // Without a record length there is no rate to work back, and the checks below would
        // compare a rate of zero.
        if (samples == 0)
            return;
        // The length must lead back to the rate asked for. Dividing in double and narrowing
        // afterwards matters for 1000 samples in 3 s, where the rate itself is a rounded float.
        QCOMPARE(float(double(record.samples) / record.seconds()), rate);
        // Annotation room: four a second.
        QCOMPARE(record.annotationSignals(EDFWriter::AnnotationSignals), 4 * int(record.seconds()));
    }

    // A file of any rate gives that rate in its header (samples per data record over the
    // record's duration), as an independent reader takes it: every sample in its place, each
    // record starting at its own time, each annotation at the moment of its sample; the
    // program's reader (and so the EDF player) reads the rate back.
    void fractionalRatesReadBackAtTheirRate_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("250 Hz") << 250.0f << "edf";
        QTest::newRow("250.5 Hz") << 250.5f << "edf";
        QTest::newRow("250.5 Hz, BDF") << 250.5f << "raw.bdf";
        QTest::newRow("12.5 Hz") << 12.5f << "edf";
        QTest::newRow("1000/3 Hz") << float(1000.0 / 3.0) << "edf";
    }

    void fractionalRatesReadBackAtTheirRate()
    {
        QFETCH(float, rate);
        QFETCH(QString, suffix);
        const int channels = 2;
        const QString file = path(QStringLiteral("rate-%1.%2").arg(++m_fileNumber).arg(suffix));
        // The writer gets this record length instead of a plain sample count, and the expected
        // values below are taken from it too.
        const EDFRecordLength record = EDFRecordLength::forRate(rate);
        EDFWriter writer(file, labels(channels), record, {});
        QVERIFY(writer.isFileOpen());
        QSignalSpy durations(&writer, &EDFWriter::recordDurationChanged);

        // Blocks of uneven length up to 7 records and a part of one; an annotation after each
        // block, at the end of the samples written so far, as the engine places one.
        const qint64 total = 7LL * record.samples + record.samples / 2;
        // Keyed by text, so the annotations read back can be matched without relying on their
        // order in the file.
        QMap<QString, qint64> annotatedAt; // text -> samples before it
        qint64 written = 0;
        // The total is seven and a half records, rounded down: at 12.5 Hz that is 7 x 25 + 12 =
        // 187 samples. The last half record shows what becomes of samples that fill no record.
        for (int b = 0; written < total; ++b) {
            // The multiplier makes block lengths jump about, so they do not line up with record
            // ends. At 12.5 Hz the first blocks have 7, 21 and 12 samples; the last is cut to what
            // remains.
            const int length = int(std::min<qint64>(total - written, 7 + (b * 37) % int(rate + 11)));
            writer.writeData(rampBlock(channels, written, length));
            written += length;
            // Read after the block is written, so it is the end of the block's last sample. Seven
            // samples at 250.5 Hz last 27.94 ms and give 27.
            const qint64 onsetMs = writer.writtenMs();
            // The time of the samples written at the header's rate: as many ms as they last,
            // rounded down.
            QCOMPARE(onsetMs, qint64(std::floor(double(written) * 1000.0 / record.rate() + 1e-6)));
            if (b % 5 == 0) {
                const QString text = QStringLiteral("at %1").arg(written);
                writer.addAnnotation(text, int(onsetMs), 0);
                annotatedAt.insert(text, written);
            }
        }
        // Seven full records were completed; the half record left in the buffer has raised no
        // signal.
        QCOMPARE(durations.count(), 7);
        for (int i = 0; i < durations.count(); ++i)
            QCOMPARE(durations.at(i).at(0).toFloat(), float((i + 1) * record.seconds()));
        // The duration counts full records only, here before close() may pad the eighth.
        QCOMPARE(writer.getDurationSeconds(), float(7 * record.seconds()));
        QVERIFY(writer.close());
        // An annotation after the seventh record keeps the part-filled eighth, zeros after the
        // samples written.
        const bool padded = std::any_of(annotatedAt.cbegin(), annotatedAt.cend(),
                                        [&record](qint64 at) { return at > 7LL * record.samples; });
        // At 12.5 Hz the eleventh block ends at sample 180, past the 175 samples of seven records,
        // and is annotated, so eight records are expected there.
        const int records = padded ? 8 : 7;

        QString error;
        const QJsonArray read = runJsonReference("edf_records_read.py", {file}, &error);
        QVERIFY2(read.size() == 1, qPrintable(error));
        const QJsonObject header = read.at(0).toObject();
        QCOMPARE(header.value("records").toInt(), records);
        // No bytes after the last record, so the size of the file agrees with the record count in
        // its header.
        QCOMPARE(header.value("trailing_bytes").toInt(), 0);
        QCOMPARE(float(header.value("rate").toDouble()), rate);
        QCOMPARE(header.value("annotation_signals").toInt(), writer.annotationSignals());
        if (std::floor(rate) == rate) // the one-second header, as ever
            QCOMPARE(header.value("duration_text").toString(), QStringLiteral("1       "));
        const QJsonArray onsets = header.value("record_onsets").toArray();
        QCOMPARE(onsets.size(), records);
        // Record r starts at r times the record's length: at 250.5 Hz, with records of two
        // seconds, the fourth one starts at 6 s.
        for (int r = 0; r < onsets.size(); ++r)
            QVERIFY(std::fabs(onsets.at(r).toDouble() - r * record.seconds()) < 1e-6);
        const QJsonArray data = header.value("data").toArray();
        QCOMPARE(data.size(), channels);
        for (int c = 0; c < channels; ++c) {
            const QJsonArray samples = data.at(c).toArray();
            QCOMPARE(samples.size(), records * record.samples);
            for (int k = 0; k < samples.size(); ++k) {
                // The script does not turn the sign back, hence the minus. Samples from total
                // onwards exist only when the eighth record was kept, and are its zero padding.
                const double expected = k < total ? -rampValue(c, k) : 0.0;
                if (std::fabs(samples.at(k).toDouble() - expected) > WriterStep)
                    QFAIL(qPrintable(QStringLiteral("channel %1 sample %2: %3 instead of %4")
                                         .arg(c).arg(k).arg(samples.at(k).toDouble()).arg(expected)));
            }
        }
        // Each annotation at the time of the sample it followed (to the ms the writer keeps).
        QMap<QString, double> found;
        for (const QJsonValue &annotation : header.value("annotations").toArray())
            found.insert(annotation["text"].toString(), annotation["onset"].toDouble());
        // QMap keeps its keys sorted, so the two lists match whatever the order of the annotations
        // in the file.
        QCOMPARE(found.keys(), annotatedAt.keys());
        for (auto entry = annotatedAt.cbegin(); entry != annotatedAt.cend(); ++entry) {
            // Whole milliseconds rounded down can lie less than 1 ms before the sample's time but
            // not after it, hence the one-sided window. The small extra term allows for
            // floating-point error.
            const double sampleTime = double(entry.value()) / double(header.value("rate").toDouble());
            QVERIFY2(found.value(entry.key()) <= sampleTime + 1e-6 && found.value(entry.key()) > sampleTime - 0.001,
                     qPrintable(QStringLiteral("%1 at %2 s, its sample at %3 s").arg(entry.key()).arg(found.value(entry.key())).arg(sampleTime)));
        }

        EDFReader reader(file);
        QVERIFY(reader.open());
        // The reader has to work out the rate from samples and record length together; the samples
        // alone would give 501 for 250.5 Hz.
        QCOMPARE(reader.samplingRate(), rate);
        QCOMPARE(int(reader.lengthSamples()), records * record.samples);
        // getSeconds() gives whole seconds. The small addition keeps a product that lands just
        // under a whole number from losing a second.
        QCOMPARE(reader.getSeconds(), std::floor(records * record.seconds() + 1e-9));
    }

    // Four annotations a second fit however long a data record is.
    void annotationRoomGrowsWithTheRecord()
    {
        const QString file = numberedPath("room");
        EDFWriter writer(file, labels(1), EDFRecordLength::forRate(12.5f), {});
        // At 12.5 Hz a record holds 25 samples in two seconds, so it carries eight annotation
        // signals instead of four.
        QCOMPARE(writer.annotationSignals(), 2 * EDFWriter::AnnotationSignals);
        QStringList texts;
        // Twenty-four annotations, one every 250 ms from 0 to 5750 ms, fill the three records to
        // the last place.
        for (int i = 0; i < 3 * 2 * EDFWriter::AnnotationSignals; ++i) {
            texts << QStringLiteral("Label %1").arg(i);
            writer.addAnnotation(texts.last(), i * 250, 0);
        }
        writer.writeData(rampBlock(1, 0, 3 * 25)); // three records of 2 s
        // Lives over close(), where a lack of room would be reported.
        MessageCatcher catcher;
        QVERIFY(writer.close());
        QVERIFY(!catcher.contains(QStringLiteral("do not fit")));
        QCOMPARE(annotationTexts(annotationsOf(file)), texts);
    }

    // ---- Writer: closing --------------------------------------------------------------------

    void recordShorterThanOneDataRecordIsNotKept()
    {
        const QString file = path("short.edf");
        writeRampFile(file, 2, 125, 2);
        // One MiB is far more than two seconds of two channels need, so this is the whole file,
        // and the comparison below covers every byte.
        const QByteArray goodFile = fileStart(file, 1 << 20);

        EDFWriter writer(file, labels(2), 125, {});
        QSignalSpy stopped(&writer, &EDFWriter::recordStopped);
        // Sixty of the 125 samples a record needs, and no annotation that would keep them.
        writer.writeData(rampBlock(2, 0, 60));
        MessageCatcher catcher;
        QVERIFY(!writer.close());
        QVERIFY(catcher.contains("shorter than one data record"));
        // The signal still comes when nothing is kept, so a listener learns of the end of the
        // recording either way.
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(writer.getDurationSeconds(), 0.0f);

        // The earlier recording at the same path is untouched and nothing is left beside it.
        QCOMPARE(fileStart(file, 1 << 20), goodFile);
        // Looks for anything whose name begins with short, such as a leftover .part file. The
        // annotated file below matches the pattern too, so it may be written only after this
        // check.
        QCOMPARE(QDir(m_dir.path()).entryList({"short*"}), QStringList{"short.edf"});

        // The same rule for a writer that opened its file but never got a sample: closing fails
        // and takes the .part file away.
        EDFWriter empty(path("never-filled.edf"), labels(1), 125, {});
        QVERIFY(empty.isFileOpen());
        QVERIFY(!empty.close());
        QVERIFY(!QFile::exists(path("never-filled.edf")));
        QVERIFY(!QFile::exists(path("never-filled.edf.part")));

        // An annotation keeps the part-filled record, and so the file.
        EDFWriter annotated(path("short-annotated.edf"), labels(2), 125, {});
        annotated.writeData(rampBlock(2, 0, 60));
        annotated.addAnnotation("kept", 400, 0);
        QVERIFY(annotated.close());
        {
            EDFReader reader(path("short-annotated.edf"));
            QVERIFY(reader.open());
            // The 60 samples are padded to one full record, so the file reads as 125.
            QCOMPARE(int(reader.lengthSamples()), 125);
        }
        QCOMPARE(annotationTexts(annotationsOf(path("short-annotated.edf"))), QStringList{"kept"});
    }

    void fileAppearsOnlyWhenClosed()
    {
        // The folders do not exist yet; the writer makes them when it opens the file.
        const QString file = path("sub/folder/late.edf");
        EDFWriter writer(file, labels(1), 10, {});
        QVERIFY(writer.isFileOpen());
        writer.writeData(rampBlock(1, 0, 20));
        // Two full records are written by now, but the final name appears only with close(). A
        // crash in between cannot leave an unfinished file under that name.
        QVERIFY(!QFile::exists(file));
        QVERIFY(writer.close());
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(file + ".part"));
        // A second close() has no open file to finish and returns false.
        QVERIFY(!writer.close());
    }

    void destroyingAnOpenWriterFinishesTheFile()
    {
        const QString file = path("destroyed.edf");
        {
            EDFWriter writer(file, labels(1), 10, {});
            // No close() is called: leaving the block runs the destructor, which has to finish the
            // file with all three records.
            writer.writeData(rampBlock(1, 0, 30));
        }
        EDFReader reader(file);
        QVERIFY(reader.open());
        QCOMPARE(reader.lengthSamples(), 30u);
    }

    void lateCallsNeverReachAnotherFile()
    {
        // Held by a pointer so that the closed writer and the failed one can go through the same
        // loop below.
        auto closed = std::make_unique<EDFWriter>(path("first.edf"), labels(1), 10, QMap<QString, float>());
        closed->writeData(rampBlock(1, 0, 10));
        QVERIFY(closed->close());
        // Folders cannot be made under /proc, so this writer never gets a file.
        EDFWriter failed("/proc/tavlix-no/x.edf", labels(1), 10, {});
        QVERIFY(!failed.isFileOpen());

        // Another file opens, possibly under the same library handle.
        const QString otherFile = path("second.edf");
        EDFWriter other(otherFile, labels(1), 10, {});
        QVERIFY(other.isFileOpen());
        other.writeData(rampBlock(1, 0, 10));
        other.addAnnotation("own", 0, 0);

        for (EDFWriter *late : {closed.get(), &failed}) {
            // The 25 samples would add two records, and start a third, in the other file if they
            // reached it through a shared handle.
            late->writeData(rampBlock(1, 500, 25));
            QCOMPARE(late->addAnnotation("stray", 0, 0), -1);
            QCOMPARE(late->addAnnotationR("stray").first, false);
            late->setPatientName("stray");
            // With samples buffered this call would write a padded record, so it too must notice
            // that there is no file.
            late->clearShift();
            QVERIFY(!late->close());
        }
        // The other writer can still be closed properly, so none of the late close() calls took
        // its handle away.
        QVERIFY(other.close());

        EDFReader reader(otherFile);
        QVERIFY(reader.open());
        // Still its own ten samples; the patient name and the annotations below are checked for
        // the same reason.
        QCOMPARE(reader.lengthSamples(), 10u);
        QVERIFY(reader.getPatientName() != "stray");
        QList<edf_annotation_struct> annotations;
        reader.getAnnotationList(annotations);
        QCOMPARE(annotationTexts(annotations), QStringList{"own"});
    }

    void failedOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("samplesPerRecord");
        QTest::addColumn<QString>("reason");
        // An empty reason means that the text is not compared; the row asks only that opening
        // fails and leaves nothing behind.
        QTest::newRow("folder cannot be made") << "/proc/tavlix-no/x.edf" << 2 << 10 << "";
        QTest::newRow("no samples per record") << "zero-rate.edf" << 2 << 0
                                               << "2 channels of 0 samples per data record cannot be written";
        QTest::newRow("no channels") << "no-channels.edf" << 0 << 10
                                     << "0 channels of 10 samples per data record cannot be written";
        // 636 channels and the four annotation signals of a one-second record make 640 signals;
        // one channel more is refused before a file is made.
        QTest::newRow("more channels than the program reads back") << "many.edf" << 637 << 10
                                                                   << "too many channels (637; a record holds at most 636)";
    }

    void failedOpen()
    {
        QFETCH(QString, file);
        QFETCH(int, channels);
        QFETCH(int, samplesPerRecord);
        QFETCH(QString, reason);
        // absoluteFilePath() leaves an absolute name as it is, so the /proc row keeps its path
        // while the others land in the temporary folder.
        const QString target = QDir(m_dir.path()).absoluteFilePath(file);
        EDFWriter writer(target, labels(channels), samplesPerRecord, {});
        QVERIFY(!writer.isFileOpen());
        if (!reason.isEmpty())
            QCOMPARE(writer.openError(), reason);
        // Writing to a writer that failed to open must do nothing, also with the empty block of
        // the row without channels.
        writer.writeData(rampBlock(channels, 0, 20));
        QCOMPARE(writer.getDurationSeconds(), 0.0f);
        QVERIFY(!writer.close());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + ".part"));
    }

    // The most channels a record takes: its file, annotation signals included, opens again.
    void largestRecordReadsBack()
    {
        const QString file = path("largest.edf");
        // Only the opening and the channel count are checked below. From channel 38 on the ramp
        // starts above 32767 uV, so those samples cannot come back as written.
        writeRampFile(file, 636, 2, 2);
        EDFReader reader(file);
        QVERIFY2(reader.open(), qPrintable(reader.errorText()));
        QCOMPARE(reader.channelAmount(), 636);
    }

    void prepareWriterTakesTheMontage()
    {
        auto montage = QSharedPointer<Montage>::create(
            QList<AmplifierChannel *>{new AmplifierChannel(0, 1, ChannelType::EEG),
                                      new AmplifierChannel(1, 1, ChannelType::ECG)});
        (*montage)[0]->setChannelName("Fp1");
        (*montage)[1]->setChannelName("ECG");
        FakeClock clock;
        EDFWriter writer;
        // Set once on the empty writer; the clock stays in use for both files prepared later.
        writer.setClock(clock.clock());
        QVERIFY(!writer.isFileOpen());
        QVERIFY(writer.prepareWriter(path("first-prepared.edf"), montage, 10));
        writer.writeData(rampBlock(2, 0, 10));
        clock.now = 5000;
        // Left open on purpose: the first file ends while still paused, so a pause carried over to
        // the second one would show in its onset.
        writer.pauseRecord();
        clock.now = 6000;
        QVERIFY(writer.prepareWriter(path("prepared.edf"), montage, 10)); // finishes the first
        writer.writeData(rampBlock(2, 0, 20));
        clock.now = 7000;
        // The second file began at 6000, so at 7000 the onset is 1000. Counting from the first
        // file's start, or standing still in its pause, would give another number.
        QCOMPARE(writer.addAnnotation("own time base", -1, 0), 1000); // nothing of the first file
        QVERIFY(writer.close());

        // The first file was never closed by the test. That it opens shows that the second
        // prepareWriter() finished it.
        for (const char *name : {"first-prepared.edf", "prepared.edf"}) {
            EDFReader reader(path(name));
            QVERIFY(reader.open());
            QCOMPARE(reader.getChannelNames(), (QStringList{"Fp1", "ECG"}));
        }
    }

    void patientFieldsRoundTrip()
    {
        const QString file = path("patient.edf");
        EDFWriter writer(file, labels(1), 10, {});
        PatientInfo info;
        info.patientName = "Anna";
        // PatientInfo counts 1 as female and 0 as male, the reverse of EDFlib's own numbering that
        // the reader tests use.
        info.gender = 1;
        info.equipment = "Headset";
        info.birthYear = 1990;
        info.birthMonth = 5;
        info.birthDay = 17;
        writer.setPatientInfo(info);
        QCOMPARE(writer.getPatientName(), QString("Anna"));
        writer.writeData(rampBlock(1, 0, 10));
        QVERIFY(writer.close());

        EDFReader reader(file);
        QVERIFY(reader.open());
        PatientInfo back;
        // Set to a value that means nothing, so the 1 checked below must have come from the file.
        back.gender = -1;
        QVERIFY(reader.getPatientInfo(back));
        QCOMPARE(back.patientName, QString("Anna"));
        QCOMPARE(back.equipment, QString("Headset"));
        QCOMPARE(back.gender, 1);
        QCOMPARE(reader.getPatientGender(), QString("Female"));
        // The birth date comes back as text with the month's short English name in small letters.
        QCOMPARE(reader.getPatientData(), QString("17 may 1990"));
    }

    // ---- Files as other tools see them -------------------------------------------------------

    void headerFieldsByteForByte()
    {
        const QString edf = path("header.edf");
        const QString bdf = path("header.raw.bdf");
        {
            // The second name has 19 letters, more than a label holds, and the filters are given
            // in another order than the header shows them.
            EDFWriter writer(edf, {"O1", "ABCDEFGHIJKLMNOPQRS"}, 125, {{"HP", 1}, {"LP", 45}, {"BS", 50}});
            writer.writeData(rampBlock(2, 0, 250));
            QVERIFY(writer.close());
            EDFWriter raw(bdf, {"O1", "ABCDEFGHIJKLMNOPQRS"}, 125, {});
            raw.writeData(rampBlock(2, 0, 125));
            QVERIFY(raw.close());
        }
        QString error;
        const QJsonArray headers = runJsonReference("edf_header_fields.py", {edf, bdf}, &error);
        QVERIFY2(headers.size() == 2, qPrintable(error));

        // Each header item is a list with one text per signal, blanks included, so the fields can
        // be compared at their full width.
        const auto field = [](const QJsonObject &header, const char *name, int signal) {
            return header.value(name).toArray().at(signal).toString();
        };
        for (int file = 0; file < 2; ++file) {
            const QJsonObject header = headers.at(file).toObject();
            const bool isBdf = file == 1;
            // BDF begins with the byte 255, EDF with the character 0, whose code is 48.
            QCOMPARE(header.value("version_byte").toInt(), isBdf ? 255 : int('0'));
            QCOMPARE(header.value("reserved").toString().left(5), QString(isBdf ? "BDF+C" : "EDF+C"));
            // 250 samples at 125 per record are two records in the EDF file; the BDF file got 125
            // and so one.
            QCOMPARE(header.value("records").toInt(), isBdf ? 1 : 2);
            QCOMPARE(header.value("record_duration").toDouble(), 1.0);
            QCOMPARE(header.value("signals").toInt(), 2 + EDFWriter::AnnotationSignals);

            QCOMPARE(field(header, "label", 0), QString("O1").leftJustified(16));
            // The long name is cut to 15 characters and a blank fills the sixteenth place of the
            // field.
            QCOMPARE(field(header, "label", 1), QString("ABCDEFGHIJKLMNO "));
            // QMap hands out its keys sorted, so BS comes before HP and LP whatever the order
            // given. An empty map writes a single 0, which the BDF file shows.
            const QString prefilter = isBdf ? "0" : "BS:50.0Hz HP:1.0Hz LP:45.0Hz ";
            for (int signal = 0; signal < 2; ++signal) {
                QCOMPARE(field(header, "prefilter", signal), prefilter.leftJustified(80));
                QCOMPARE(field(header, "dimension", signal), QString("uV").leftJustified(8));
                QCOMPARE(field(header, "physical_maximum", signal).trimmed(), QString("32767"));
                // The physical range is symmetric, while the digital one reaches a step further
                // down. So 65534 uV are spread over 65535 steps, which makes WriterStep and puts
                // digital 0 half a step away from 0 uV.
                QCOMPARE(field(header, "physical_minimum", signal).trimmed(), QString("-32767"));
                QCOMPARE(field(header, "digital_maximum", signal).trimmed(), QString("32767"));
                // The BDF file keeps this 16-bit range too, although its format could hold 24
                // bits, so both formats round samples alike.
                QCOMPARE(field(header, "digital_minimum", signal).trimmed(), QString("-32768"));
                QCOMPARE(field(header, "samples_per_record", signal).trimmed(), QString("125"));
            }
            const QString annotationLabel = isBdf ? "BDF Annotations " : "EDF Annotations ";
            // The annotation signals stand after the data signals, so the first two signal numbers
            // are the channels themselves.
            for (int signal = 2; signal < 2 + EDFWriter::AnnotationSignals; ++signal)
                QCOMPARE(field(header, "label", signal), annotationLabel);
        }
    }

    // Channel names from a Russian montage: every label readable ASCII, two names never one label.
    void labelsOfOtherAlphabetsBecomeAscii()
    {
        // Each pair is a name and its expected label before padding. One letter may become
        // several, and the cut to 15 characters comes after that, so the fourth label ends with
        // the blank between two words.
        const QList<QPair<QString, QString>> cases{
            {QStringLiteral("Лоб"), QStringLiteral("Lob")},
            {QStringLiteral("Лев"), QStringLiteral("Lev")},
            {QStringLiteral("Затылок левый"), QStringLiteral("Zatylok levyy")},
            {QStringLiteral("Щека правая верх"), QStringLiteral("Scheka pravaya ")}, // 15 of 21
            {QStringLiteral("Fpé"), QStringLiteral("Fpe")},
        };
        QStringList names;
        for (const auto &entry : cases)
            names << entry.first;
        const QString edf = path("russian.edf");
        {
            EDFWriter writer(edf, names, 10, {});
            writer.writeData(rampBlock(names.size(), 0, 10));
            QVERIFY(writer.close());
        }
        QString error;
        const QJsonArray headers = runJsonReference("edf_header_fields.py", {edf}, &error);
        QVERIFY2(headers.size() == 1, qPrintable(error));
        // Hides the labels() helper for the rest of this test.
        const QJsonArray labels = headers.at(0).toObject().value("label").toArray();
        for (int signal = 0; signal < cases.size(); ++signal)
            QCOMPARE(labels.at(signal).toString(), cases.at(signal).second.leftJustified(16));
    }

    void mneReadsOurFiles()
    {
        const QString edf = path("mne.edf");
        const QString bdf = path("mne.raw.bdf");
        const int channels = 3;
        const int rate = 250;
        const int seconds = 3;
        Block input = rampBlock(channels, 0, rate * seconds);
        // Three samples are replaced by fractions, one of them near the low end of the range,
        // which the whole-numbered ramp does not contain.
        input[0][0] = 10.5f;
        input[1][1] = -32000.25f;
        input[2][2] = 0.4f;
        const QStringList names{"Fp1", "Fp2", "Cz"};
        {
            FakeClock clock;
            EDFWriter writer(edf, names, rate, {{"HP", 2}, {"LP", 40}});
            EDFWriter raw(bdf, names, rate, {});
            writer.setClock(clock.clock());
            // Starts the time base at 0, so the clock's 1234 below becomes the onset of the first
            // annotation.
            writer.takeStartTime();
            writer.writeData(input);
            raw.writeData(input);
            clock.now = 1234;
            // -1 for the onset means now, which gives 1.234 s, and -1 for the duration gives none.
            // The next annotation passes both values and ignores the clock.
            writer.addAnnotation("first", -1, -1);
            writer.addAnnotation(QStringLiteral("второй"), 2500, 500);
            QVERIFY(writer.close());
            QVERIFY(raw.close());
        }
        QString error;
        const QJsonArray files = runJsonReference("edf_mne_read.py", {edf, bdf}, &error);
        QVERIFY2(files.size() == 2, qPrintable(error));

        for (int file = 0; file < 2; ++file) {
            const QJsonObject read = files.at(file).toObject();
            QCOMPARE(read.value("ch_names").toArray(), QJsonArray::fromStringList(names));
            QCOMPARE(read.value("sfreq").toDouble(), double(rate));
            // Exactly three records of data, so no sample is missing and none has been padded.
            QCOMPARE(read.value("n_times").toInt(), rate * seconds);
            const QJsonArray data = read.value("data").toArray();
            for (int c = 0; c < channels; ++c) {
                const QJsonArray channel = data.at(c).toArray();
                for (int k = 0; k < rate * seconds; ++k) {
                    // Stored negated: other tools see the opposite sign.
                    const double expected = -double(input[c][k]);
                    // One step is allowed for rounding and for the decimal text of the script's
                    // output; the finer limit of half a step has its own test.
                    if (std::abs(channel.at(k).toDouble() - expected) > WriterStep)
                        QFAIL(qPrintable(QStringLiteral("file %1 channel %2 sample %3: %4, expected %5")
                                             .arg(file).arg(c).arg(k)
                                             .arg(channel.at(k).toDouble()).arg(expected)));
                }
            }
        }
        const QJsonArray annotations = files.at(0).toObject().value("annotations").toArray();
        QCOMPARE(annotations.size(), 2);
        QCOMPARE(annotations.at(0).toObject().value("description").toString(), QString("first"));
        QCOMPARE(annotations.at(0).toObject().value("onset").toDouble(), 1.234);
        QCOMPARE(annotations.at(0).toObject().value("duration").toDouble(), 0.0);
        QCOMPARE(annotations.at(1).toObject().value("description").toString(), QStringLiteral("второй"));
        QCOMPARE(annotations.at(1).toObject().value("onset").toDouble(), 2.5);
        QCOMPARE(annotations.at(1).toObject().value("duration").toDouble(), 0.5);
        // The BDF writer was given no annotations, so the ones of the EDF writer beside it must
        // not appear there.
        QVERIFY(files.at(1).toObject().value("annotations").toArray().isEmpty());

        // Our reader turns the sign back.
        EDFReader reader(edf);
        QVERIFY(reader.open());
        QVERIFY(std::abs(reader.getChannelDataFloat(0, 0, 1).at(0) - 10.5f) <= WriterStep);
        // The filters come back from the header text as numbers, so the map equals the one given
        // to the writer.
        QCOMPARE(reader.getFilters(), (QMap<QString, float>{{"HP", 2}, {"LP", 40}}));
    }

    // ---- Reader -------------------------------------------------------------------------------

    // Every sample lands on the nearest digital step (at most half a step off, as MNE reads it),
    // in EDF and BDF files alike; values beyond the range are held at its ends.
    void samplesRoundToTheNearestStep()
    {
        const int rate = 500;
        // Every hundredth of a step between -40 and 60 uV, then the range ends and beyond, and
        // values that are not numbers (held at the low end).
        const float infinity = std::numeric_limits<float>::infinity();
        // 993 values from here and the seven special ones below make 1000, exactly two records of
        // 500. With fewer, the last values would be left out of the file.
        QVector<float> values;
        // Steps of 0.1 uV with a small extra that changes from value to value, so the samples meet
        // the digital steps at many different fractions instead of repeating a few.
        for (int i = 0; i < rate * 2 - 7; ++i)
            values.append(float(-40.0 + i * 0.1 + 0.003 * (i % 7)));
        values << 32767.0f << -32767.0f << 40000.0f << -40000.0f << infinity << -infinity
               << std::numeric_limits<float>::quiet_NaN();
        QString error;
        const QVector<QJsonArray> files = writtenAndReadByMne(QStringLiteral("steps"), values, rate, &error);
        QVERIFY2(files.size() == 2, qPrintable(error));
        for (const QJsonArray &read : files) {
            QCOMPARE(read.size(), values.size());
            double worst = 0.0;
            for (int k = 0; k < values.size(); ++k) {
                // Stored negated, and held within the physical range.
                const double expected = std::isnan(values[k]) ? -32767.0
                                                              : std::clamp(-double(values[k]), -32767.0, 32767.0);
                // Only the largest error is kept, so a failure names how far off the worst sample
                // is, in steps.
                worst = std::max(worst, std::abs(read.at(k).toDouble() - expected));
            }
            // Half a step is the most that rounding to the nearest can be off; cutting off instead
            // of rounding would reach almost a whole step. The extra 1e-6 allows for
            // floating-point error.
            QVERIFY2(worst <= WriterStep / 2 + 1e-6, qPrintable(QString::number(worst / WriterStep) + " steps"));
        }
    }

    // The digital value of each sample, worked out by hand from the rule: value = -sample / step
    // - 0.5 (step 65534/65535, the offset half a step), rounded to the nearest with halves away
    // from zero, held within -32768..32767, NaN at the low end. Every sample fills eight
    // neighbours, so every lane of the vector code meets it (and the run without AVX checks the
    // SSE2 code the same way). MNE reads the physical values; the digital ones follow exactly.
    void digitalValuesFollowTheRuleInEveryLane()
    {
        const float infinity = std::numeric_limits<float>::infinity();
        const struct {
            float sample;
            int digital;
        } cases[] = {
            {0.0f, -1},           // -0.5: a half, away from zero
            {1e-6f, -1},          // just below -0.5
            {-1e-6f, 0},          // just above -0.5
            {100.0f, -101},       // -100.0015 - 0.5
            {-100.0f, 100},       // 100.0015 - 0.5
            {32767.0f, -32768},   // the physical ends meet the digital ones
            {-32767.0f, 32767},
            {1e9f, -32768},       // held at the ends
            {-1e9f, 32767},
            {infinity, -32768},
            {-infinity, 32767},
            {std::numeric_limits<float>::quiet_NaN(), -32768},
        };
        // Eight floats fill one AVX register, and SSE2 code takes them as two groups of four.
        constexpr int Lanes = 8;
        QVector<float> values;
        // Appends all eight copies as single samples, so row r fills places 8r to 8r + 7.
        for (const auto &row : cases)
            values.append(QVector<float>(Lanes, row.sample));
        // Twelve rows of eight give 96 samples per record. With the rate set to that number, one
        // record takes them all and nothing is left over.
        const int rate = values.size(); // one whole data record
        QString error;
        const QVector<QJsonArray> files = writtenAndReadByMne(QStringLiteral("rule"), values, rate, &error);
        QVERIFY2(files.size() == 2, qPrintable(error));
        for (int f = 0; f < files.size(); ++f) {
            const QJsonArray &read = files.at(f);
            QCOMPARE(read.size(), values.size());
            for (int k = 0; k < values.size(); ++k) {
                // physical = (digital + 32768) * step - 32767
                const double digital = (read.at(k).toDouble() + 32767.0) / WriterStep - 32768.0;
                // Eight neighbours share a row: sample 17 belongs to row 2 and lane 1. The digital
                // value is compared as a fraction, so an error in the scaling shows as well as a
                // wrong step.
                const auto &expected = cases[k / Lanes];
                QVERIFY2(std::abs(digital - expected.digital) < 1e-3,
                         qPrintable(QStringLiteral("%1 µV in lane %2 of the %3 file: digital %4, not %5")
                                        .arg(double(expected.sample)).arg(k % Lanes)
                                        .arg(f == 0 ? "EDF" : "BDF")
                                        .arg(digital).arg(expected.digital)));
            }
        }
    }

    void readsAFixtureWrittenByEdflib()
    {
        // 10.9 s of 250 Hz in records of 0.1 s, starting a quarter second after 12:30:05.
        const QString file = path("fixture.edf");
        // Four filters in the form the header uses; BS and BS2 must stay apart as two keys.
        const QByteArray prefilter = "BS:50.0Hz BS2:25.0Hz HP:2.0Hz LP:40.0Hz ";
        const int handle = openFixture(file, {{"Fp1", 25, -1000, 1000, "mV", prefilter},
                                              {"Fp2", 25, -1000, 1000, "mV", "0"}});
        QVERIFY(handle >= 0);
        // EDFlib takes this in units of 10 us, so 10000 is 0.1 s, and 25 samples per record become
        // 250 Hz.
        QCOMPARE(edf_set_datarecord_duration(handle, 10000), 0);
        QCOMPARE(edf_set_startdatetime(handle, 2024, 3, 1, 12, 30, 5), 0);
        // The part of a second is given in units of 100 ns: 2,500,000 of them are 250 ms.
        QCOMPARE(edf_set_subsecond_starttime(handle, 2500000), 0);
        QCOMPARE(edf_set_patientname(handle, "Ivanov"), 0);
        // EDFlib's 1 means male, which the reader hands on as 0 in PatientInfo.
        QCOMPARE(edf_set_gender(handle, 1), 0);
        QCOMPARE(edf_set_equipment(handle, "Amplifier"), 0);
        // Written in units of 100 us but read back in units of 100 ns: 12340 is 1.234 s here, and
        // 5000 is half a second.
        edfwrite_annotation_utf8(handle, 12340, 5000, "Marker");
        for (int record = 0; record < 109; ++record) {
            // EDFlib expects one record's samples of the first signal, then of the second, before
            // the next record begins.
            for (int signal = 0; signal < 2; ++signal) {
                double samples[25];
                for (int i = 0; i < 25; ++i)
                    samples[i] = (signal ? -1.0 : 1.0) * (record * 25 + i) * 0.25;
                // The values climb by 0.25 mV a sample, up to 681 for the last one, inside the
                // signals' range of 1000. The second signal is the first with its sign turned.
                QCOMPARE(edfwrite_physical_samples(handle, samples), 0);
            }
        }
        QCOMPARE(edfclose_file(handle), 0);

        EDFReader reader(file);
        QVERIFY(reader.open());
        QVERIFY(reader.isFileOpened());
        QCOMPARE(reader.channelAmount(), 2);
        QCOMPARE(reader.getChannelNames(), (QStringList{"Fp1", "Fp2"}));
        QCOMPARE(reader.samplingRate(), 250.0f);
        // 109 records last 10.9 s, and the reader gives whole seconds, while the sample count
        // below keeps the full 2725.
        QCOMPARE(reader.getSeconds(), 10.0);
        QCOMPARE(reader.lengthSamples(), 2725u);
        QCOMPARE(reader.dimension(), QString("mV"));
        // The start includes the quarter second, so it was read from the record's own time and not
        // from the header's whole seconds alone.
        QCOMPARE(reader.startDate(), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5, 250), Qt::LocalTime));
        QCOMPARE(reader.getFilters(),
                 (QMap<QString, float>{{"BS", 50}, {"BS2", 25}, {"HP", 2}, {"LP", 40}}));
        QCOMPARE(reader.getFileMontage()->getCurrentSampleFreq(), 250.0f);
        QCOMPARE((*reader.getFileMontage())[1]->getIndex(), 1);
        QCOMPARE((*reader.getFileMontage())[1]->getScale(), 0.0f);
        QCOMPARE(reader.getPatientName(), QString("Ivanov"));
        PatientInfo patient;
        QVERIFY(reader.getPatientInfo(patient));
        QCOMPARE(patient.gender, 0);
        QCOMPARE(patient.equipment, QString("Amplifier"));

        QList<edf_annotation_struct> annotations;
        reader.getAnnotationList(annotations);
        QCOMPARE(annotationTexts(annotations), QStringList{"Marker"});
        QCOMPARE(toMs(annotations.at(0).onset), 1234LL);
        QCOMPARE(toMs(annotations.at(0).duration_l), 500LL);

        // A file from elsewhere reads back inverted, its millivolts in microvolts.
        const QVector<float> fp1 = reader.getChannelDataFloat(0, 2720, 5);
        // Samples 2720 to 2724 are the last five of the file, so a wrong length or offset shows as
        // well.
        const QVector<float> fp2 = reader.getChannelDataFloat(1, 2720, 5);
        // One digital step is 2000 mV / 65535, and times 1000 gives about 30.5 uV. Neighbouring
        // samples are 250 uV apart, so a shift still fails.
        const double resolution = 2000.0 / 65535.0 * 1000.0;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(std::abs(fp1.at(i) + (2720 + i) * 250.0) <= resolution);
            QVERIFY(std::abs(fp2.at(i) - (2720 + i) * 250.0) <= resolution);
        }
        // The texts show the whole seconds of the length: 10.9 s reads as 00:10.
        QCOMPARE(reader.infoShort(), QString("00:10, 2ch, 250.00Hz"));
        QCOMPARE(reader.infoFull(), QString("Channels:      2\r\n"
                                            "Duration:      00:10\r\n"
                                            "Sampling rate: 250.00Hz\r\n"
                                            "Start time:    2024/03/01 12:30:05\r\n"
                                            "Subject:       Ivanov"));
        // In Russian the rows follow the translated keys' order and width.
        QTranslator russian;
        QVERIFY(russian.load(QStringLiteral(":/translations/KorvantisPro_ru_RU.qm")));
        QCoreApplication::installTranslator(&russian);
        // Both texts are taken while the translator is installed and compared after it is removed,
        // so a failed comparison does not leave this function with it still in use.
        const QString russianShort = reader.infoShort();
        const QString russianFull = reader.infoFull();
        QCoreApplication::removeTranslator(&russian);
        QCOMPARE(russianShort, QString("00:10, 2ch, 250.00Гц"));
        QCOMPARE(russianFull, QString("Время начала:          2024/03/01 12:30:05\r\n"
                                      "Длительность:          00:10\r\n"
                                      "Каналы:                2\r\n"
                                      "Пациент:               Ivanov\r\n"
                                      "Частота дискретизации: 250.00Гц"));
        QVERIFY(reader.close());
        QVERIFY(!reader.close());
        // After closing, the channel names are gone too, and asking for one gives an empty text.
        QVERIFY(reader.getChannelName(0).isEmpty());
    }

    // Files from elsewhere may store volts or millivolts, and signals at several rates (a slow
    // sensor beside the EEG): every channel reads in microvolts, at the first signal's rate,
    // sample k of each belonging to the same moment.
    void readsMicrovoltsAtTheFirstSignalsRate()
    {
        struct Signal {
            FixtureSignal header;
            double microvolts; // of one unit of the signal's dimension
        };
        // Eight signals cover the units and the rates. A unit that is not a voltage, such as degC,
        // keeps its numbers. The samples per 0.1 s are 25 for the first signal and 5, 50 and 10
        // for the slow, fast and odd ones.
        const QVector<Signal> signalList{
            {{"Fp1", 25, -1000, 1000, "uV", ""}, 1.0},  {{"Fp2", 25, -1000, 1000, "mV", ""}, 1e3},
            {{"O1", 25, -1000, 1000, "V", ""}, 1e6},    {{"O2", 25, -1000, 1000, "nV", ""}, 1e-3},
            {{"T", 25, -1000, 1000, "degC", ""}, 1.0},  {{"Slow", 5, -1000, 1000, "uV", ""}, 1.0},
            {{"Fast", 50, -1000, 1000, "uV", ""}, 1.0}, {{"Odd", 10, -1000, 1000, "uV", ""}, 1.0}};
        QVector<FixtureSignal> headers;
        for (const Signal &signal : signalList)
            headers.append(signal.header);
        // Sample j of a signal holds j % 400 units: a repeated or skipped sample always shows.
        const auto stored = [](qint64 j) { return double(j % 400); };
        const QString file = path("units-and-rates.edf");
        const int handle = openFixture(file, headers);
        QVERIFY(handle >= 0);
        QCOMPARE(edf_set_datarecord_duration(handle, 10000), 0); // 0.1 s: the first signal at 250 Hz
        const int records = 40;
        for (int record = 0; record < records; ++record) {
            for (const Signal &signal : signalList) {
                // The signals differ in samples per record, so each write gets a buffer of its own
                // signal's size.
                const int perRecord = signal.header.samplesPerRecord;
                std::vector<double> samples(static_cast<size_t>(perRecord));
                for (int i = 0; i < perRecord; ++i)
                    samples[size_t(i)] = stored(qint64(record) * perRecord + i);
                QCOMPARE(edfwrite_physical_samples(handle, samples.data()), 0);
            }
        }
        QCOMPARE(edfclose_file(handle), 0);

        EDFReader reader(file);
        QVERIFY(reader.open());
        QCOMPARE(reader.samplingRate(), 250.0f);
        // The length counts samples of the first signal: 40 records of 25 make 1000, although Fast
        // stores twice as many.
        QCOMPARE(reader.lengthSamples(), uint(records * 25));
        const double unitStep = 2000.0 / 65535.0;
        // The starts are the beginning, a place in the middle of a record, and 970, from where 60
        // samples reach 30 past the end.
        for (const qint64 start : {qint64(0), qint64(37), qint64(records * 25 - 30)}) {
            const int count = 60; // across records; the last start runs past the end
            for (int c = 0; c < signalList.size(); ++c) {
                const Signal &signal = signalList[c];
                // Filled with -1, so a place the reader did not write cannot pass for a zero.
                QVector<double> read(count, -1.0);
                QCOMPARE(reader.getChannelBuffData(uint(c), int(start), uint(count), read.data()), 0);
                for (int i = 0; i < count; ++i) {
                    const qint64 sample = start + i;
                    // Whole-number division picks the stored sample at or before the moment:
                    // sample 37 takes sample 7 of Slow, 74 of Fast and 14 of Odd. Past the end
                    // zeros are expected.
                    const double expected = sample < records * 25
                        ? -stored(sample * signal.header.samplesPerRecord / 25) * signal.microvolts
                        : 0.0;
                    // The tolerance is one digital step in microvolts, so it grows and shrinks
                    // with the unit: about 0.03 uV for a signal in uV, a thousand times that for
                    // mV.
                    QVERIFY2(std::abs(read[i] - expected) <= unitStep * signal.microvolts,
                             qPrintable(QStringLiteral("%1 sample %2: %3, expected %4")
                                            .arg(QString::fromLatin1(signal.header.label)).arg(sample)
                                            .arg(read[i]).arg(expected)));
                }
            }
        }
    }

    void prefilterOfAnEmptyMapReadsAsOneEmptyKey()
    {
        const QString file = path("no-prefilter.edf");
        // Written without filters, so the header holds the single 0 that the reader takes for a
        // value with no name.
        writeRampFile(file, 1, 10, 1);
        EDFReader reader(file);
        QVERIFY(reader.open());
        QCOMPARE(reader.getFilters(), (QMap<QString, float>{{"", 0}}));
    }

    void genderText_data()
    {
        QTest::addColumn<int>("libraryGender"); // -1: not set
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("gender");
        // EDFlib counts 1 as male and 0 as female; the expected number beside the text is
        // PatientInfo's, where it is the other way round. With no gender set, the text is empty
        // and the number is 1, as for female.
        QTest::newRow("Male") << 1 << "Male" << 0;
        QTest::newRow("Female") << 0 << "Female" << 1;
        QTest::newRow("empty") << -1 << "" << 1;
    }

    void genderText()
    {
        QFETCH(int, libraryGender);
        QFETCH(QString, text);
        QFETCH(int, gender);
        const QString file = numberedPath("gender");
        const int handle = openFixture(file, {{"A", 10, -100, 100, "uV", ""}});
        if (libraryGender >= 0)
            edf_set_gender(handle, libraryGender);
        // One record of zeros, just enough to make a file that opens; the gender is all this test
        // reads.
        double samples[10] = {};
        edfwrite_physical_samples(handle, samples);
        edfclose_file(handle);

        EDFReader reader(file);
        PatientInfo info;
        // Before open() there is nothing to read, and getPatientInfo() says so instead of handing
        // back an empty record as valid.
        QVERIFY(!reader.getPatientInfo(info));
        QVERIFY(reader.open());
        QCOMPARE(reader.getPatientGender(), text);
        QVERIFY(reader.getPatientInfo(info));
        QCOMPARE(info.gender, gender);
    }

    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QStringList>("lines");
        // A file that does not exist fails without a message, while one that exists but cannot be
        // read gives exactly one line.
        QTest::newRow("missing file: no line") << QByteArray() << QStringList();
        // The text repeated 40 times is 920 bytes, longer than the 256 bytes of the general
        // header, so it is the content that is refused.
        QTest::newRow("garbage") << QByteArray("this is not a recording").repeated(40)
                                 << QStringList{"the file is not EDF(+) or BDF(+) compliant\r\n(it contains format errors)"};
    }

    void openFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        const QString file = numberedPath("broken");
        if (!content.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        EDFReader reader(file);
        MessageCatcher catcher;
        QVERIFY(!reader.open());
        // Compares the complete list, so an extra line fails the test just as a missing one does.
        QCOMPARE(catcher.messages(), lines);
        QVERIFY(!reader.isFileOpened());
        QCOMPARE(reader.channelAmount(), 0);
        // A read from a reader without a file gives as many zeros as were asked for, so the
        // caller's length still holds.
        QCOMPARE(reader.getChannelData(0, 0, 3), QVector<double>(3, 0.0));
        QVERIFY(!reader.close());
    }

    void reopeningReleasesTheEarlierFile()
    {
        const QString first = path("reopen-a.edf");
        const QString second = path("reopen-b.edf");
        for (const QString &file : {first, second}) {
            EDFWriter writer(file, labels(2), 10, {});
            writer.addAnnotation("once", 0, 0);
            writer.writeData(rampBlock(2, 0, 10));
            QVERIFY(writer.close());
        }
        // Counted as a difference from this number, so files that other tests may have left open
        // do not matter.
        const int openBefore = edflib_get_number_of_open_files();
        EDFReader reader(first);
        QVERIFY(reader.open());
        // Opening again has to release the first handle before it takes a new one; otherwise the
        // count below would be two higher.
        QVERIFY(reader.open());
        QCOMPARE(edflib_get_number_of_open_files(), openBefore + 1);
        QList<edf_annotation_struct> annotations;
        reader.getAnnotationList(annotations);
        // The second open() must start a fresh annotation list; added to the old one, it would
        // hold two.
        QCOMPARE(annotations.size(), 1);

        reader.setPath(second);
        QVERIFY(reader.open());
        // The new path alone changes nothing on disk; it is open() that lets go of the earlier
        // file.
        QCOMPARE(edflib_is_file_used(QFile::encodeName(first).constData()), 0);
        QCOMPARE(edflib_get_number_of_open_files(), openBefore + 1);
        QCOMPARE(reader.getFileMontage()->size(), 2);

        reader.setPath(path("reopen-missing.edf"));
        // The earlier file is released even though the new one cannot be opened, so the reader
        // ends with no file instead of the old one.
        QVERIFY(!reader.open());
        QCOMPARE(edflib_get_number_of_open_files(), openBefore);
        reader.getAnnotationList(annotations);
        // The list still held one annotation from the first file, so getAnnotationList() must
        // empty it even when it has nothing to add.
        QVERIFY(annotations.isEmpty());
        QCOMPARE(reader.channelAmount(), 0);
    }

    void channelReads()
    {
        const QString file = path("reads.edf");
        writeRampFile(file, 4, 125, 2);
        EDFReader reader(file);
        // Forty places: four channels of ten samples, the most that a read in this test fills.
        double buffer[40];
        QCOMPARE(reader.getChannelBuffData(0, 0, 10, buffer), -2); // not open yet
        QVERIFY(reader.open());

        // -2 stands for a channel or a file that is not there, -1 for a position before the start.
        // Channel 4 is the first one past the end of four.
        QCOMPARE(reader.getChannelBuffData(5, 0, 10, buffer), -2);
        QCOMPARE(reader.getChannelBuffData(4, 0, 10, buffer), -2);
        QCOMPARE(reader.getChannelBuffData(0, -1, 10, buffer), -1);
        // The reading function that returns a vector has no error code; it gives zeros of the
        // length asked for instead.
        QCOMPARE(reader.getChannelData(9, 0, 4), QVector<double>(4, 0.0));
        QVERIFY(reader.getChannelDataFloat(0, 0, 0).isEmpty());

        // Past the end: what exists, then zeros.
        QCOMPARE(reader.getChannelBuffData(1, 245, 10, buffer), 0);
        for (int i = 0; i < 10; ++i)
            QVERIFY(i < 5 ? std::abs(buffer[i] - rampValue(1, 245 + i)) <= WriterStep : buffer[i] == 0.0);

        // Reads the same stretch of every channel into one buffer, channel after channel: sample i
        // of channel c lies at c * 10 + i.
        QCOMPARE(reader.getBuffData(100, 10, buffer), 0);
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 10; ++i)
                QVERIFY(std::abs(buffer[c * 10 + i] - rampValue(c, 100 + i)) <= WriterStep);
        }
        const QVector<float> asFloat = reader.getChannelDataFloat(3, 100, 10);
        const QVector<double> asDouble = reader.getChannelData(3, 100, 10);
        // The float form must be the double one narrowed, and not a separate reading with its own
        // rounding.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(asFloat.at(i), float(asDouble.at(i)));

        QVERIFY(reader.close());
        // After close() the codes are the same as before open().
        QCOMPARE(reader.getBuffData(0, 10, buffer), -2);
        QCOMPARE(reader.getChannelDataFloat(0, 0, 3), QVector<float>(3, 0.0f));
    }

    void fileInfo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("channels");
        QTest::newRow("missing") << "info-missing.edf" << false << 0;
        QTest::newRow("unreadable") << "info-garbage.edf" << true << 0;
        QTest::newRow("recording") << "info-good.edf" << true << 3;
    }

    void fileInfo()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(int, channels);
        const QString file = path(name);
        if (name == "info-good.edf")
            writeRampFile(file, 3, 50, 4);
        if (name == "info-garbage.edf") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // 600 bytes of one letter: the file exists, so exists is true, but it is no recording
            // and the other fields stay empty.
            out.write(QByteArray(600, 'x'));
        }
        MessageCatcher catcher; // the garbage file's line
        const EDFInfo info = EDFReader::fileInfo(file);
        QCOMPARE(info.exists, exists);
        QCOMPARE(info.path, file);
        QCOMPARE(info.channelCount, channels);
        // Four records of 50 samples give 50 Hz and 4 s; a file that is missing or unreadable
        // gives zeros.
        QCOMPARE(info.samplingRate, channels ? 50.0f : 0.0f);
        QCOMPARE(info.duration, channels ? 4.0f : 0.0f);
        QCOMPARE(info.dimension, QString(channels ? "uV" : ""));
        QCOMPARE(info.start.isValid(), channels > 0);
        // fileInfo() takes just a path and leaves no handle behind, so the file can be opened or
        // replaced straight afterwards.
        QCOMPARE(edflib_is_file_used(QFile::encodeName(file).constData()), 0);
    }

    void timeToText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("milliseconds");
        QTest::addColumn<QString>("text");
        // The hours appear only once there are any: 3600 s gives 01:00:00, while 75.5 s gives
        // 01:15. Without milliseconds the half second is cut off, not rounded up.
        QTest::newRow("quarter second") << 0.25 << true << "00:00.250";
        QTest::newRow("one hour") << 3600.0 << false << "01:00:00";
        QTest::newRow("75.5 s") << 75.5 << false << "01:15";
        QTest::newRow("75.5 s with ms") << 75.5 << true << "01:15.500";
        QTest::newRow("3725 s") << 3725.0 << false << "01:02:05";
    }

    void timeToText()
    {
        QFETCH(double, seconds);
        QFETCH(bool, milliseconds);
        // QTEST compares the result with the text column of the current row.
        QTEST(EDFReader::timeToText(seconds, milliseconds), "text");
    }
};

// Makes the test's main() with a QCoreApplication, so it runs without a display and there is still
// an application object for the translator.
QTEST_GUILESS_MAIN(EdfTest)
#include "tst_edf.moc"

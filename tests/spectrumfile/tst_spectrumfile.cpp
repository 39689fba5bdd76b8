/*
 * Checks byte by byte what SpectrumFile records. A file starts with 20 big-endian bytes: the
 * magic, the record count, the channel count, the values per channel and the length of the header
 * text. The text follows, then the records, each an 8-byte time and 16-bit words channel after
 * channel. The calls go setWriteSettings, startRecord, addData or addRecords, stopRecord; the
 * tests read the file back and also make the calls out of order, into a missing folder and without
 * an end.
 */
#include "records/SpectrumFile.h"

#include "common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

using Spectra = QVector<QVector<float>>;

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// There is no length check: the array must hold at least offset + 4 bytes.
qint32 int32At(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<qint32>(bytes.constData() + offset);
}

// The header text of a file, and the Timestamp it holds.
QByteArray headerOf(const QByteArray &bytes)
{
    return bytes.mid(20, int32At(bytes, 16));
}

qint64 timestampOf(const QByteArray &bytes)
{
    // Without a Timestamp line the result is -1, which lies before any clock reading taken in a
    // test and so fails there.
    const auto match = QRegularExpression("Timestamp:\t(\\d+)\n").match(QString::fromUtf8(headerOf(bytes)));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

void configure(SpectrumFile &file)
{
    // The step and the window fit a window of 256 samples: 125 / 256 = 0.48828125 Hz and 256 / 125
    // = 2.048 s. The header shows the step with six significant digits, 0.488281.
    file.setWriteSettings({"O1", "O2"}, 125.0f, 0.48828125f, 2.048f, 1.0f, 10.0f);
}

} // namespace

class SpectrumFileTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this first and skips the other tests when it fails.
    void initTestCase() { QVERIFY(TestSupport::vectorCodeAsAsked()); }

    // Written one at a time, or made apart and written together.
    void twoChannelsThreeBinsTwoRecords_data()
    {
        QTest::addColumn<bool>("together");
        QTest::newRow("one by one") << false;
        QTest::newRow("made apart, written together") << true;
    }

    // Two channels of three bins, two records: every byte, then Python's struct reading.
    void twoChannelsThreeBinsTwoRecords()
    {
        QFETCH(bool, together);
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.spectrum");
        // The time stamp comes from the clock during the recording, so it can only be bounded by a
        // reading before and one after.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        {
            SpectrumFile file(path);
            QCOMPARE(file.path(), path);
            configure(file);
            QVERIFY(file.startRecord());
            // Values are given in µV and stored as whole nV: 2.25 becomes 2250 (0x08CA) and -1.5
            // becomes -1500 (0xFA24).
            Spectra first{{1.5f, 0.0004f, 2.25f}, {40.0f, -1.5f, 10.0f}};
            Spectra second{{0.001f, 0.999f, 65.6f}, {-40.0f, 0.0f, 3.0f}};
            if (together) {
                std::vector<uchar> records;
                // appendRecord adds one record to the end of the vector and returns its values per
                // channel. addRecords is then told the number of records and that count. Two
                // records of 8 + 2 x 3 x 2 bytes make 40 bytes here.
                QCOMPARE(SpectrumFile::appendRecord(records, first, 1700000000000), 3);
                QCOMPARE(SpectrumFile::appendRecord(records, second, 1700000001000), 3);
                QVERIFY(file.addRecords(records.data(), qint64(records.size()), 2, 3));
            } else {
                QVERIFY(file.addData(first, 1700000000000));
                QVERIFY(file.addData(second, 1700000001000));
            }
            QCOMPARE(file.recordsWritten(), 2);
            QVERIFY(file.stopRecord());
        }
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QByteArray bytes = readAll(path);
        const qint64 stamp = timestampOf(bytes);
        QVERIFY(stamp >= before && stamp <= after);
        const QByteArray header = "Channels:\tO1,O2\n"
                                  "ChannelCount:\t2\n"
                                  "Sampling[Hz]:\t125\n"
                                  "SpectrumValues:\tnV\n"
                                  "SpectrumFrequencyStep[Hz]:\t0.488281\n"
                                  "SpectrumWindowSize[s]:\t2.048\n"
                                  "SpectrumCalcStep[s]:\t1\n"
                                  "Hamming[%]:\t10\n"
                                  "Timestamp:\t" + QByteArray::number(stamp) + "\n";
        // The length counts the bytes of the header text alone, without the 20 bytes before it.
        QByteArray length(4, 0);
        qToBigEndian<quint32>(quint32(header.size()), length.data());
        // 65.6 and 40.0 µV saturate to 0x7FFF, -40.0 to 0x8000; 0.0004 truncates to 0.
        const QByteArray expected = QByteArray::fromHex("4B535058" "00000002" "00000002" "00000003")
                                    + length + header
                                    + QByteArray::fromHex("0000018bcfe56800" "05dc000008ca" "7ffffa242710")
                                    + QByteArray::fromHex("0000018bcfe56be8" "000103e77fff" "800000000bb8");
        // Compared as hex text, so that a failure shows readable bytes.
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

        // A reader that shares no code with the writer, so a mistake made both in the writer and
        // in the bytes expected above would still show.
        const auto result = TestSupport::runReference("spectrum_struct.py", {path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QJsonObject parsed = QJsonDocument::fromJson(result.out).object();
        QCOMPARE(parsed["magic"].toString(), QStringLiteral("KSPX"));
        QCOMPARE(parsed["records"].toInt(), 2);
        QCOMPARE(parsed["channels"].toInt(), 2);
        QCOMPARE(parsed["per_channel"].toInt(), 3);
        QCOMPARE(parsed["trailing_bytes"].toInt(), 0);
        QVERIFY(parsed["header_ends_with_newline"].toBool());
        const QJsonArray pairs = parsed["header"].toArray();
        QCOMPARE(pairs.size(), 9);
        QCOMPARE(pairs[0].toArray()[0].toString(), QStringLiteral("Channels:"));
        QCOMPARE(pairs[0].toArray()[1].toString(), QStringLiteral("O1,O2"));
        QCOMPARE(pairs[8].toArray()[1].toString().toLongLong(), stamp);
        const QJsonArray records = parsed["data"].toArray();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].toObject()["time"].toDouble(), 1700000001000.0);
        const QJsonArray values = records[1].toObject()["values"].toArray();
        QCOMPARE(values[0].toArray()[1].toDouble(), 0.999);
        // The saturated values come back as the limits of the word: 65.6 was written, 32.767 is
        // read.
        QCOMPARE(values[0].toArray()[2].toDouble(), 32.767);
        QCOMPARE(values[1].toArray()[0].toDouble(), -32.768);
    }

    void words_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("word");
        QTest::newRow("1.5 µV") << 1.5f << 1500;
        QTest::newRow("below a nanovolt") << 0.0004f << 0;
        QTest::newRow("negative truncates toward zero") << -1.5009f << -1500;
        // 32767.5 nV still fits, because the fraction is cut off and not rounded up.
        QTest::newRow("largest word") << 32.7675f << 32767;
        QTest::newRow("just above the word") << 32.768f << 32767;
        // 65600 nV cut to 16 bits would be 65600 - 65536 = 64, a small value that looks real.
        // Saturation keeps it at the limit.
        QTest::newRow("would wrap past 65.536") << 65.6f << 32767;
        QTest::newRow("huge") << 1e9f << 32767;
        QTest::newRow("negative saturates") << -100.0f << -32768;
        // Converting NaN to an integer has no defined result in C++, so it needs a case of its
        // own.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
    }

    void words()
    {
        QFETCH(float, value);
        QFETCH(int, word);
        QCOMPARE(int(SpectrumFile::toWord(value)), word);

        // A record's channel of nine such values: eight at a time and one alone, same word.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("words.spectrum"));
        SpectrumFile file(path);
        file.setWriteSettings({QStringLiteral("O1")}, 125, 0.5f, 2, 1, 10);
        QVERIFY(file.startRecord());
        QVERIFY(file.addData({QVector<float>(9, value)}, 0));
        QVERIFY(file.stopRecord());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        for (int k = 0; k < 9; ++k) {
            // Counted from the end, so the header length does not matter: value 0 starts 18 bytes
            // before the end and value 8 starts 2 bytes before it.
            const qint16 stored = qFromBigEndian<qint16>(bytes.constData() + bytes.size() - 2 * (9 - k));
            QCOMPARE(int(stored), word);
        }
    }

    // An empty first spectrum leaves the count at 0; the next non-empty one fixes it, even in a
    // later record.
    void valuesPerChannelComesFromTheFirstNonEmptySpectrum()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("e.spectrum");
        SpectrumFile file(path);
        configure(file);
        QVERIFY(file.startRecord());
        Spectra empty{{}, {}};
        // A record without values is still written and counted, as its time alone.
        QVERIFY(file.addData(empty, 1));
        QVERIFY(file.addData(empty, 2));
        Spectra later{{}, {1.0f, 2.0f, 3.0f, 4.0f}};
        std::vector<uchar> apart;
        // 0 says that this record does not fix the count. The next one returns 4, taken from its
        // second channel because the first is empty.
        QCOMPARE(SpectrumFile::appendRecord(apart, empty, 2), 0);
        QCOMPARE(SpectrumFile::appendRecord(apart, later, 3), 4);
        QVERIFY(file.addData(later, 3));
        QVERIFY(file.stopRecord());
        const QByteArray bytes = readAll(path);
        QCOMPARE(int32At(bytes, 4), 3);
        QCOMPARE(int32At(bytes, 12), 4);
        // The first two records are 8 bytes each. The third holds its time and the four words of
        // the second channel; the empty channel is not filled up with zeros.
        QCOMPARE(bytes.size(), 20 + headerOf(bytes).size() + 8 + 8 + (8 + 4 * 2));
    }

    void commentLine_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QByteArray>("ending");
        // Without a comment the Timestamp line follows the Hamming line directly, so no empty
        // Comment line is written.
        QTest::newRow("none") << QString() << QByteArray("Hamming[%]:\t10\nTimestamp:\t");
        QTest::newRow("text") << QStringLiteral("Глаза закрыты") << QByteArray("\nComment:\tГлаза закрыты\n");
    }

    void commentLine()
    {
        QFETCH(QString, comment);
        QFETCH(QByteArray, ending);
        QTemporaryDir dir;
        SpectrumFile file(dir.filePath("c.spectrum"));
        configure(file);
        file.setComment(comment);
        QVERIFY(file.startRecord());
        // A recording without any record can be ended as well and leaves a complete header.
        QVERIFY(file.stopRecord());
        const QByteArray header = headerOf(readAll(dir.filePath("c.spectrum")));
        QVERIFY2(header.contains(ending), header.constData());
        QCOMPARE(header.contains("Comment:"), !comment.isEmpty());
        QVERIFY(header.endsWith('\n'));
    }

    void callsOutOfOrderFail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("o.spectrum");
        SpectrumFile file(path);
        configure(file);
        Spectra data{{1.0f}, {2.0f}};
        // Before startRecord there is nothing to write to or to end, so both calls return false.
        QVERIFY(!file.addData(data, 1));
        QVERIFY(!file.stopRecord());
        QVERIFY(file.startRecord());
        QVERIFY(file.addData(data, 1));
        // The refused second start leaves the running recording as it is: the next addData is
        // appended to it, and the final count is 2.
        QVERIFY(!file.startRecord()); // the header is not written again
        QVERIFY(file.addData(data, 2));
        QVERIFY(file.stopRecord());
        QVERIFY(!file.stopRecord());
        QVERIFY(!file.addData(data, 3));
        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes.left(4), QByteArray("KSPX"));
        QCOMPARE(bytes.count("KSPX"), 1);
        QCOMPARE(int32At(bytes, 4), 2);
        // Two records of a time and two channels with one word each. The data refused after the
        // end has left no bytes.
        QCOMPARE(bytes.size(), 20 + headerOf(bytes).size() + 2 * (8 + 2 * 2));
    }

    void unwritableFolderFails()
    {
        QTemporaryDir dir;
        SpectrumFile file(dir.filePath("missing/folder/x.spectrum"));
        configure(file);
        // The folder is not created. The failed start leaves no recording open, so the calls below
        // fail like calls made before a start.
        QVERIFY(!file.startRecord());
        Spectra data{{1.0f}, {2.0f}};
        QVERIFY(!file.addData(data, 1));
        QVERIFY(!file.stopRecord());
        QVERIFY(!QFile::exists(dir.filePath("missing")));
        // No part file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // A file already at the path stays whole until the new record is complete (the records so
    // far wait in "<path>.part"); a record dropped without stopRecord keeps its data with -1 as
    // its count.
    void existingFileIsReplacedOnlyWhenComplete()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.spectrum");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier record");
        }
        Spectra data{{1.0f, 2.0f}, {3.0f, 4.0f}};
        {
            SpectrumFile file(path);
            configure(file);
            QVERIFY(file.startRecord());
            QVERIFY(file.addData(data, 5));
            QCOMPARE(readAll(path), QByteArray("earlier record"));
            // The values per channel are already in the part file after the first addData, before
            // stopRecord.
            QCOMPARE(int32At(readAll(path + ".part"), 12), 2);
            QVERIFY(file.stopRecord());
        }
        // stopRecord has put the finished recording in place of the old file, so the part file is
        // gone and the path holds one record.
        QVERIFY(!QFile::exists(path + ".part"));
        QCOMPARE(int32At(readAll(path), 4), 1);
        {
            // This time the object goes out of scope without stopRecord, after two records.
            SpectrumFile file(path);
            configure(file);
            QVERIFY(file.startRecord());
            QVERIFY(file.addData(data, 6));
            QVERIFY(file.addData(data, 7));
        }
        const QByteArray bytes = readAll(path);
        // With -1 as the count, a reader has to work it out from the size: the 32 bytes after the
        // header, at 8 + 2 x 2 x 2 = 16 bytes a record, are two records.
        QCOMPARE(int32At(bytes, 4), -1);
        QCOMPARE(int32At(bytes, 12), 2);
        QCOMPARE(bytes.size(), 20 + headerOf(bytes).size() + 2 * (8 + 2 * 2 * 2));
    }
};

QTEST_GUILESS_MAIN(SpectrumFileTest)
#include "tst_spectrumfile.moc"

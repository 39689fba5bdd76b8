/*
 * Exercises NumericTableCSV through its files: tables are built in memory, saved into temporary
 * folders and compared byte for byte, or read back with load. A test gives the headers first and
 * the cells after them, because a cell needs an existing column and new headers drop the rows.
 * Rows reach the disk in one go with save, or in portions with beginAppending, appendRows and
 * finishAppending. Two tests hand their data to Python reference scripts, so that the expected
 * text does not come from the same C++ code.
 */
#include "records/NumericTableCSV.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <random>

using Format = NumericTableCSV::CellNumberFormat;
// Lets QVariant carry the enum, which addColumn, newRow and QFETCH need for cellText. The macro
// specialises a Qt template, so it must stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(NumericTableCSV::CellNumberFormat)

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in, so a helper that uses it must return void; a
// failure still counts for the running test. The QFile closes in its destructor, so the bytes can
// be read once this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class KvdTest : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the layout of a file: one header line, then one line per row, with ";" after the last
    // cell too and a bare "\n" as line end.
    void savesTheDocumentedBytes()
    {
        QTemporaryDir dir;
        NumericTableCSV table;
        table.setHeaders({"timestamp", "a"});
        table.formats = {{0, NumericTableCSV::CellNumberFormat_Int64},
                         {1, NumericTableCSV::CellNumberFormat_Double_2precision}};
        table.setValue(0, "timestamp", 1596554201796.0);
        table.setValue(0, "a", 0.5);
        const QString path = dir.filePath("rec.kvd");
        QVERIFY(table.save(path));
        QCOMPARE(readAll(path), QByteArray("timestamp;a;\n1596554201796;0.50;\n"));
    }

    void cellText_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("double short") << NumericTableCSV::CellNumberFormat_Double << 0.5 << "0.5";
        // Double keeps six significant digits: 1234567 becomes 1.23457e+06, with an exponent
        // because seven digits stand before the point.
        QTest::newRow("double six digits") << NumericTableCSV::CellNumberFormat_Double << 1234567.0 << "1.23457e+06";
        QTest::newRow("double negative") << NumericTableCSV::CellNumberFormat_Double << -0.000123456789 << "-0.000123457";
        QTest::newRow("int truncates") << NumericTableCSV::CellNumberFormat_Int << 3.9 << "3";
        QTest::newRow("int truncates toward zero") << NumericTableCSV::CellNumberFormat_Int << -3.9 << "-3";
        // 1e12 lies above 2147483647, the largest 32-bit int, and the cell stops at that limit
        // instead of wrapping around.
        QTest::newRow("int beyond 32 bits stops at the end") << NumericTableCSV::CellNumberFormat_Int << 1e12 << "2147483647";
        QTest::newRow("int64 time stamp") << NumericTableCSV::CellNumberFormat_Int64 << 1596554201796.7 << "1596554201796";
        // The fixed formats round where the integer ones cut off: 2.46 gives 2.5, and -1.23456
        // below gives -1.235.
        QTest::newRow("one decimal") << NumericTableCSV::CellNumberFormat_Double_1precision << 2.46 << "2.5";
        QTest::newRow("two decimals") << NumericTableCSV::CellNumberFormat_Double_2precision << 1234567.891 << "1234567.89";
        QTest::newRow("three decimals") << NumericTableCSV::CellNumberFormat_Double_3precision << -1.23456 << "-1.235";
        QTest::newRow("unknown format as double") << Format(6) << 0.25 << "0.25";
    }

    void cellText()
    {
        QFETCH(Format, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        QTemporaryDir dir;
        NumericTableCSV table;
        table.setHeaders({"x"});
        table.formats[0] = format;
        table.setValue(0, 0, value);
        QVERIFY(table.save(dir.filePath("t.kvd")));
        QCOMPARE(QString::fromUtf8(readAll(dir.filePath("t.kvd"))), "x;\n" + text + ";\n");
    }

    void setValueGrowsRowsAndIgnoresBadCells()
    {
        NumericTableCSV table;
        table.setHeaders({"a", "b"});
        table.setValue(3, 1, 7.0);
        QCOMPARE(table.rowCount(), 4);
        for (int row = 0; row < 3; ++row) {
            // valueAt takes the column first and the row second, the reverse of setValue.
            QCOMPARE(table.valueAt(0, row), 0.0);
            QCOMPARE(table.valueAt(1, row), 0.0);
        }
        QCOMPARE(table.valueAt("b", 3), 7.0);

        // A column index past the end, a negative row and unknown names are ignored. Row 5 with an
        // unknown name must not grow the table either, so the column has to be checked before rows
        // are added.
        table.setValue(0, 2, 1.0);
        table.setValue(-1, 0, 1.0);
        table.setValue(5, "nope", 1.0);
        table.setValue(5, "A", 1.0); // names are case-sensitive
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(table.valuesAt(0, 0, -1), QList<double>({0, 0, 0, 0}));
        // Reads outside the table give 0.0 as well, so a caller cannot tell them from a stored
        // zero.
        QCOMPARE(table.valueAt(2, 0), 0.0);
        QCOMPARE(table.valueAt(0, 4), 0.0);

        table.setHeaders({"c"});
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.colCount(), 1);
    }

    // The range is half-open, from inclusive and to exclusive, over rows that hold 10, 11 and 12.
    // -5 to 100 is cut to 0 to 3, and a start behind the end gives an empty list rather than a
    // swapped range.
    void valuesAtClampsTheRange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("everything") << -5 << 100 << QList<double>{10, 11, 12};
        QTest::newRow("negative to is the end") << 1 << -1 << QList<double>{11, 12};
        QTest::newRow("middle") << 1 << 2 << QList<double>{11};
        QTest::newRow("empty range") << 2 << 1 << QList<double>{};
    }

    void valuesAtClampsTheRange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<double>, values);
        NumericTableCSV table;
        table.setHeaders({"a", "b"});
        for (int row = 0; row < 3; ++row)
            table.setValue(row, 1, 10.0 + row);
        QCOMPARE(table.valuesAt(1, from, to), values);
        QCOMPARE(table.valuesAt("b", from, to), values);
        QVERIFY(table.valuesAt(2, 0, 3).isEmpty());
        QVERIFY(table.valuesAt("z", 0, 3).isEmpty());
    }

    // Neither a table without headers nor one with headers but no rows is written, and the refused
    // save must leave no file behind.
    void saveRefusesAnEmptyTable()
    {
        QTemporaryDir dir;
        NumericTableCSV table;
        QVERIFY(!table.save(dir.filePath("none.kvd")));
        table.setHeaders({"a"});
        QVERIFY(!table.save(dir.filePath("none.kvd")));
        QVERIFY(!QFile::exists(dir.filePath("none.kvd")));
    }

    void saveCreatesTheFolderAndReplacesAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("deep/er/rec.kvd");
        NumericTableCSV table;
        table.setHeaders({"a"});
        table.setValue(0, 0, 1.0);
        QVERIFY(table.save(path));
        table.setValue(0, 0, 2.0);
        QVERIFY(table.save(path));
        QCOMPARE(readAll(path), QByteArray("a;\n2;\n"));

        // A plain file takes the name of the needed folder, so the folder cannot be created and
        // save must return false.
        writeFile(dir.filePath("blocker"), "x");
        QVERIFY(!table.save(dir.filePath("blocker/rec.kvd")));
    }

    void loadReadsWhatSaveWrote()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.kvd");
        NumericTableCSV table;
        table.setHeaders({"timestamp", "alpha_O1"});
        table.formats[0] = NumericTableCSV::CellNumberFormat_Int64;
        table.setValue(0, 0, 1000.0);
        table.setValue(0, 1, 0.25);
        table.setValue(1, 0, 2000.0);
        table.setValue(1, 1, -3.5);
        QVERIFY(table.save(path));

        NumericTableCSV loaded;
        QVERIFY(loaded.load(path));
        QCOMPARE(loaded.currentFilePath(), path);
        // Every line ends with ";", so a last, empty header and a last 0.0 cell come back.
        QCOMPARE(loaded.headers(), QStringList({"timestamp", "alpha_O1", ""}));
        QCOMPARE(loaded.rowCount(), 2);
        QCOMPARE(loaded.valuesAt(1, 0, -1), QList<double>({0.25, -3.5}));
        QCOMPARE(loaded.valueAt(2, 1), 0.0);
    }

    void loadAcceptsCommasAndShortRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("in.kvd");
        // Traced: the header gives a, b, c and an empty fourth name. "0,5" is read with a decimal
        // comma as 0.5, "x" becomes 0.0, and "7;" has just the cells 7 and empty. Both "\r\n" and
        // "\n" end a line.
        writeFile(path, "a;b;c;\r\n0,5;x;\r\n\r\n7;\n");
        NumericTableCSV table;
        QVERIFY(table.load(path));
        QCOMPARE(table.headers(), QStringList({"a", "b", "c", ""}));
        QCOMPARE(table.rowCount(), 2); // the blank line is skipped
        QCOMPARE(table.valueAt(0, 0), 0.5);
        QCOMPARE(table.valueAt(1, 0), 0.0); // not a number
        QCOMPARE(table.valueAt(2, 1), 0.0); // past the end of a short row

        // A short row is written with "0" for its missing cells.
        QVERIFY(table.save(dir.filePath("out.kvd")));
        // The empty fourth name from the load is now a column with its own ";", so the header line
        // has one ";" more than the file that was read.
        QCOMPARE(readAll(dir.filePath("out.kvd")), QByteArray("a;b;c;;\n0.5;0;0;0;\n7;0;0;0;\n"));
    }

    void loadFailures()
    {
        QTemporaryDir dir;
        NumericTableCSV table;
        // This header shows that a failed load does not keep the earlier contents: the column
        // count drops from 1 to 0.
        table.setHeaders({"old"});
        QVERIFY(!table.load(dir.filePath("missing.kvd")));
        QCOMPARE(table.colCount(), 0);
        writeFile(dir.filePath("one.kvd"), "a;b;");
        QVERIFY(!table.load(dir.filePath("one.kvd")));
        QCOMPARE(table.colCount(), 0);
        QCOMPARE(table.rowCount(), 0);
    }

    // Every cell of the integer and fixed formats, byte for byte, against exact decimal
    // rounding in Python: values of every magnitude, floats, exact halves of the last digit
    // (which round away from zero), negative values that round to zero, -0.0 and the values
    // beyond the plain range.
    void appendedCellsMatchExactDecimalRounding()
    {
        std::mt19937_64 random(35);
        // 0.25, 0.125 and 0.0625 are exact halves at one, two and three decimals; -0.004 rounds to
        // zero at two. 1099511627776 is 2^40, 5e-324 is the smallest positive double, and 9.3e18
        // lies just beyond the 64-bit integers.
        QVector<double> values{0.0, -0.0, 0.125, -0.125, 0.375, 0.25, -0.75, 0.0625, 2.5, -0.001,
                               -0.004, -0.005, 0.005, 0.0005, 5e-324, -5e-324, 1099511627775.875,
                               1099511627776.0, -1099511627776.5, 1e15 + 0.5, 1e20, -3e9, 2147483647.9,
                               -2147483648.5, 9.3e18, -9.3e18, 1e300,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
        for (int i = 0; i < 20000; ++i) {
            const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-6.0, 13.0)(random));
            const double value = (random() & 1u) ? -magnitude : magnitude;
            // An integer divided by a power of two up to 2^11 is exact in binary, so ties really
            // occur: 1 / 8 = 0.125 lies midway between 0.12 and 0.13.
            const double half = std::ldexp(double(qint64(random() % 2000001) - 1000000), -int(random() % 12));
            values << value << double(float(value)) << half;
        }
        QTemporaryDir dir;
        // The script gets the eight bytes of each double, not text, so that it rounds the very
        // same number, -0.0 included.
        QByteArray raw(values.size() * 8, Qt::Uninitialized);
        for (int i = 0; i < values.size(); ++i)
            qToLittleEndian(values[i], raw.data() + 8 * i);
        writeFile(dir.filePath("values.bin"), raw);

        NumericTableCSV table;
        table.setHeaders({"i", "l", "a", "b", "c"});
        table.formats = {{0, NumericTableCSV::CellNumberFormat_Int},
                         {1, NumericTableCSV::CellNumberFormat_Int64},
                         {2, NumericTableCSV::CellNumberFormat_Double_1precision},
                         {3, NumericTableCSV::CellNumberFormat_Double_2precision},
                         {4, NumericTableCSV::CellNumberFormat_Double_3precision}};
        const QString path = dir.filePath("cells.kvd");
        QVERIFY(table.beginAppending(path));
        for (int row = 0; row < values.size(); ++row) {
            for (int column = 0; column < 5; ++column)
                table.setValue(row, column, values[row]);
            // Appends after each 1000 rows, while setValue goes on with row numbers counted from
            // the first row. The 30 listed and 60000 random values make 60030 rows, so 30 are left
            // for finishAppending to write.
            if (row % 1000 == 999)
                QVERIFY(table.appendRows());
        }
        QVERIFY(table.finishAppending());

        const auto result = TestSupport::runReference("kvd_cells.py", {dir.filePath("values.bin")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        // A last "\n" gives an empty last item on both sides, so a missing one shows in the size.
        // Equal sizes also keep the index of the loop below within both lists.
        const QList<QByteArray> expected = result.out.split('\n');
        const QList<QByteArray> written = readAll(path).split('\n');
        QCOMPARE(written.size(), expected.size());
        for (int line = 0; line < written.size(); ++line)
            QVERIFY2(written[line] == expected[line],
                     (written[line] + " instead of " + expected[line]).constData());
    }

    // The engine's table shape, read back by Python's csv module.
    void pythonCsvReadsTheSideTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.kvd");
        QStringList headers{"timestamp"};
        for (const char *channel : {"O1", "Fp1"})
            for (const char *rhythm : {"alpha", "beta", "gamma", "delta", "theta", "spectrum_power"})
                headers << QString(rhythm) + "_" + channel;
        headers << "meditation" << "meditation_thr_min" << "meditation_thr_max" << "concentration"
                << "concentration_thr_min" << "concentration_thr_max" << "spectrum_power" << "Ωmega"
                << "semi;colon" << "\"quoted\"" << "two\r\nlines";
        NumericTableCSV table;
        table.setHeaders(headers);
        table.formats[0] = NumericTableCSV::CellNumberFormat_Int64;
        for (int column = 1; column < headers.size(); ++column)
            table.formats[column] = NumericTableCSV::CellNumberFormat_Double_2precision;
        for (int row = 0; row < 3; ++row) {
            table.setValue(row, "timestamp", 1700000000000.0 + 500.0 * row);
            for (int column = 1; column < headers.size(); ++column)
                table.setValue(row, column, column * 1.37 - row * 10.0);
        }
        QVERIFY(table.save(path));

        const auto result = TestSupport::runReference("kvd_csv.py", {path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QJsonObject parsed = QJsonDocument::fromJson(result.out).object();
        // Names keep the table's shape: no separator, quote or line break of their own.
        QStringList written = headers.mid(0, headers.size() - 3);
        // One underscore replaces one character, so "\r\n" becomes two.
        written << "semi_colon" << "_quoted_" << "two__lines";
        QJsonArray expectedHeaders = QJsonArray::fromStringList(written);
        expectedHeaders.append(QString()); // after the last ";"
        QCOMPARE(parsed["headers"].toArray(), expectedHeaders);
        QVERIFY(parsed["ends_with_newline"].toBool());
        for (const QJsonValue &end : parsed["line_ends"].toArray())
            QCOMPARE(end.toString(), QStringLiteral("LF"));
        const QJsonArray rows = parsed["rows"].toArray();
        QCOMPARE(rows.size(), 3);
        for (int row = 0; row < 3; ++row) {
            const QJsonArray cells = rows[row].toArray();
            QCOMPARE(cells.size(), headers.size() + 1);
            QCOMPARE(cells[0].toString(), QString::number(1700000000000LL + 500 * row));
            for (int column = 1; column < headers.size(); ++column) {
                const QString cell = cells[column].toString();
                QCOMPARE(cell.section('.', 1).size(), 2);
                // Rounding to two decimals moves a value by at most 0.005; the rest of the limit
                // leaves room for the error of binary numbers.
                QVERIFY(qAbs(cell.toDouble() - (column * 1.37 - row * 10.0)) < 0.0051);
            }
            QCOMPARE(cells.last().toString(), QString());
        }
    }
};

// No test here opens a window, so a QCoreApplication is enough. The moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(KvdTest)
#include "tst_kvd.moc"

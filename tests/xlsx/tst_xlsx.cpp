/*
 * Checks exported workbooks mainly through an independent reader: a test saves a file to a
 * temporary folder, readBack() has a script load it with openpyxl, and the cells are compared by
 * type and value together. The test on missing header items instead queries the document in
 * memory, before any save. Two data-driven tests look at the disk: a failed save must leave the
 * earlier file and its folder as they were, and a successful one must give the right permissions.
 * The permission test changes the umask of the whole process, so it restores it before anything
 * can end the test.
 */
#include "toolkit/helpers/XLSXHelper.h"

#include "common/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <sys/stat.h>
#include <memory>

namespace {

// A workbook as openpyxl reads it.
struct Workbook {
    QStringList sheets;
    // "row,column" -> [data_type, value] of one sheet
    QMap<QString, QMap<QString, QJsonArray>> cells;

    // Row and column count from 1, as in the script's output. A sheet or cell that is not there
    // gives an empty array, which differs from every typed() pair, so a missing cell fails the
    // comparison and is not mistaken for an empty text.
    QJsonArray cell(const QString &sheet, int row, int column) const
    {
        return cells.value(sheet).value(QStringLiteral("%1,%2").arg(row).arg(column));
    }
};

// Runs the reader script and rebuilds its JSON: "sheets" lists the names in order, "cells" maps
// each sheet name to entries of the form [row, column, type, value].
Workbook readBack(const QString &path)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("xlsx_read.py"), {path});
    Workbook workbook;
    // A file the script cannot read gives a Workbook without sheets, so callers compare the sheet
    // names first; looking at cells alone could pass an unreadable file as an empty one.
    if (result.exitCode != 0) {
        qWarning() << "openpyxl failed:" << result.err;
        return workbook;
    }
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    for (const QJsonValue &name : root.value(QStringLiteral("sheets")).toArray())
        workbook.sheets.append(name.toString());
    const QJsonObject sheets = root.value(QStringLiteral("cells")).toObject();
    for (auto sheet = sheets.begin(); sheet != sheets.end(); ++sheet) {
        for (const QJsonValue &entry : sheet.value().toArray()) {
            const QJsonArray cell = entry.toArray();
            const QString key = QStringLiteral("%1,%2").arg(cell.at(0).toInt()).arg(cell.at(1).toInt());
            // The map entry for a sheet arises with its first cell. A sheet without cells is
            // therefore found in the sheets list only, and value() gives an empty map for it.
            workbook.cells[sheet.key()].insert(key, QJsonArray{cell.at(2), cell.at(3)});
        }
    }
    return workbook;
}

// Builds the same two-element array that Workbook::cell() returns, so one QCOMPARE covers both
// type and value: the number 12 and the text "12" do not match.
QJsonArray typed(const char *type, const QJsonValue &value)
{
    return QJsonArray{QString::fromLatin1(type), value};
}

// A 2 x 2 table with header items on both sides.
void fillTable(QTableWidget &table)
{
    table.setRowCount(2);
    table.setColumnCount(2);
    table.setHorizontalHeaderLabels({QStringLiteral("Hz"), QStringLiteral("O1")});
    table.setVerticalHeaderLabels({QStringLiteral("r1"), QStringLiteral("r2")});
    // The texts are chosen for the number conversion: "1.5" and "-2e3" parse as numbers, "abc"
    // does not. The table takes ownership of the items.
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("1.5")));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("abc")));
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("-2e3")));
    // (1, 1) has no item
}

} // namespace

class XlsxTest : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object and is removed with it. Tests that share this folder use
    // different file names.
    QTemporaryDir m_folder;
    QString path(const QString &name) const { return m_folder.filePath(name); }

private slots:
    void dataKeepsSheetNameValuesAndTypes()
    {
        const QDateTime stamp(QDate(2024, 5, 20), QTime(14, 3, 7));
        // Four, three, no and three cells with a value make the ten counted at the end. The empty
        // third row still takes up its place, so the text "12" is expected in sheet row 4.
        const QList<QList<QVariant>> rows{
            {1, 2.5, QStringLiteral("Альфа"), true},
            {QDate(2024, 5, 20), stamp, QStringLiteral("=SUM(A1:B1)"), QVariant()},
            {},
            {QStringLiteral("12"), false, std::numeric_limits<double>::quiet_NaN()},
        };
        const QString file = path(QStringLiteral("data.xlsx"));
        QVERIFY(XLSXHelper::dataToXLSX(rows, file, QStringLiteral("Спектр")));

        const Workbook book = readBack(file);
        QCOMPARE(book.sheets, QStringList{QStringLiteral("Спектр")});
        const QString sheet = QStringLiteral("Спектр");
        QCOMPARE(book.cell(sheet, 1, 1), typed("n", 1));
        QCOMPARE(book.cell(sheet, 1, 2), typed("n", 2.5));
        QCOMPARE(book.cell(sheet, 1, 3), typed("s", QStringLiteral("Альфа")));
        QCOMPARE(book.cell(sheet, 1, 4), typed("b", true));
        // The cell has no separate date-only type here: a plain date comes back as midnight of
        // that day.
        QCOMPARE(book.cell(sheet, 2, 1), typed("d", QStringLiteral("2024-05-20T00:00:00")));
        QCOMPARE(book.cell(sheet, 2, 2), typed("d", QStringLiteral("2024-05-20T14:03:07")));
        // Text is never taken for a formula, and text that looks like a number stays text.
        QCOMPARE(book.cell(sheet, 2, 3), typed("s", QStringLiteral("=SUM(A1:B1)")));
        QCOMPARE(book.cell(sheet, 4, 1), typed("s", QStringLiteral("12")));
        QCOMPARE(book.cell(sheet, 4, 2), typed("b", false));
        // A workbook cannot hold NaN as a number; it stays readable as text.
        QCOMPARE(book.cell(sheet, 4, 3), typed("s", QStringLiteral("nan")));
        // The null value and the empty row leave their cells empty.
        QCOMPARE(book.cells.value(sheet).size(), 10);
    }

    // No rows is valid input and not a failure: the save succeeds and the file holds the named
    // sheet without any cell.
    void emptyDataGivesOneEmptySheet()
    {
        const QString file = path(QStringLiteral("empty.xlsx"));
        QVERIFY(XLSXHelper::dataToXLSX({}, file, QStringLiteral("Spectrum")));
        const Workbook book = readBack(file);
        QCOMPARE(book.sheets, QStringList{QStringLiteral("Spectrum")});
        QVERIFY(book.cells.value(QStringLiteral("Spectrum")).isEmpty());
    }

    void failedSaveLeavesExistingFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sheet");
        // The first row fails because of the path, the other two because of the sheet name: a
        // slash is not allowed in one, and 32 characters are one more than the 31 the format
        // permits.
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/out.xlsx") << QStringLiteral("Sheet");
        QTest::newRow("slash in sheet name") << QStringLiteral("kept.xlsx") << QStringLiteral("a/b");
        QTest::newRow("sheet name too long") << QStringLiteral("kept.xlsx") << QString(32, QLatin1Char('x'));
    }

    void failedSaveLeavesExistingFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, sheet);
        QTemporaryDir folder;
        const QString file = folder.filePath(target);
        // For the two sheet name rows this is the very file being written to; for the missing
        // folder it is only a bystander that must stay untouched.
        QFile existing(folder.filePath(QStringLiteral("kept.xlsx")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("previous export");
        existing.close();

        QVERIFY(!XLSXHelper::dataToXLSX({{1, 2}}, file, sheet));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("previous export"));
        existing.close();
        // No temporary file is left beside the target.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.xlsx")});
    }

    void permissionsAsAnyFileOfTheUser_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("earlier"); // the mode of the file replaced, -1 for none
        QTest::addColumn<int>("mode");
        // A new file gets 0666 without the umask bits: 0666 less 022 is 0644, and less 077 is
        // 0600.
        QTest::newRow("new, umask 022") << 0022 << -1 << 0644;
        QTest::newRow("new, umask 077") << 0077 << -1 << 0600;
        // Under umask 022 a new file would get 0644, so a result of 0640 shows that the mode came
        // from the replaced file. In the next row the save must succeed although the old file has
        // no write permission.
        QTest::newRow("replacing a file of mode 0640") << 0022 << 0640 << 0640;
        QTest::newRow("replacing a read-only file") << 0022 << 0444 << 0444;
    }

    // An export is a file of the user's like any other: who may read it is what the umask, or
    // the file it replaces, says.
    void permissionsAsAnyFileOfTheUser()
    {
        QFETCH(int, umask);
        QFETCH(int, earlier);
        QFETCH(int, mode);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("export.xlsx"));
        if (earlier >= 0) {
            QFile existing(file);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.close();
            // chmod sets the exact mode, whatever umask the test was started with.
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(earlier)) == 0);
        }
        // The umask belongs to the whole process. The result is kept in a variable because a
        // failing QVERIFY returns from the function at once, which would leave the changed umask
        // to the tests that follow.
        const mode_t previous = ::umask(mode_t(umask));
        const bool saved = XLSXHelper::dataToXLSX({{1, 2}}, file, QStringLiteral("Sheet"));
        ::umask(previous);
        QVERIFY(saved);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &status) == 0);
        // st_mode also carries the file type; the mask leaves the nine permission bits.
        QCOMPARE(int(status.st_mode & 0777), mode);
        QCOMPARE(readBack(file).sheets, QStringList{QStringLiteral("Sheet")});
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("export.xlsx")});
    }

    void tableLayouts_data()
    {
        QTest::addColumn<bool>("rowHeaders");
        QTest::addColumn<bool>("columnHeaders");
        QTest::addColumn<bool>("numbers");
        // Expected cells as "row,column=type:value", in any order.
        QTest::addColumn<QStringList>("expected");

        // A shown header moves the data by one: with both, table cell (1, 0) lands in sheet row 3,
        // column 2, and the corner "1,1" stays empty. With numbers on, "-2e3" is stored as -2000;
        // with numbers off it keeps its spelling.
        QTest::newRow("both headers, numbers")
            << true << true << true
            << QStringList{"1,2=s:Hz", "1,3=s:O1", "2,1=s:r1", "3,1=s:r2", "2,2=n:1.5", "2,3=s:abc", "3,2=n:-2000"};
        QTest::newRow("both headers, text")
            << true << true << false
            << QStringList{"1,2=s:Hz", "1,3=s:O1", "2,1=s:r1", "3,1=s:r2", "2,2=s:1.5", "2,3=s:abc", "3,2=s:-2e3"};
        QTest::newRow("row headers only")
            << true << false << true
            << QStringList{"1,1=s:r1", "2,1=s:r2", "1,2=n:1.5", "1,3=s:abc", "2,2=n:-2000"};
        QTest::newRow("column headers only")
            << false << true << true
            << QStringList{"1,1=s:Hz", "1,2=s:O1", "2,1=n:1.5", "2,2=s:abc", "3,1=n:-2000"};
        // With both headers hidden the sheet is expected to exist but to hold no cells, although
        // the table has items.
        QTest::newRow("no headers") << false << false << true << QStringList();
    }

    void tableLayouts()
    {
        QFETCH(bool, rowHeaders);
        QFETCH(bool, columnHeaders);
        QFETCH(bool, numbers);
        QFETCH(QStringList, expected);

        QTableWidget table;
        fillTable(table);
        // The table itself is never shown, so isVisible() is false for both headers in every row.
        // What tells the layouts apart is the hidden flag set here.
        table.verticalHeader()->setVisible(rowHeaders);
        table.horizontalHeader()->setVisible(columnHeaders);
        // Each data row writes the same file again, so from the second row on the export also
        // replaces an earlier one.
        const QString file = path(QStringLiteral("table.xlsx"));
        QVERIFY(XLSXHelper::saveTableToXLSX(&table, file, QStringLiteral("Table"), numbers));

        const Workbook book = readBack(file);
        QCOMPARE(book.sheets, QStringList{QStringLiteral("Table")});
        QStringList found;
        const auto cells = book.cells.value(QStringLiteral("Table"));
        for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell)
            found << cell.key() + QLatin1Char('=') + cell.value().at(0).toString() + QLatin1Char(':')
                         + cell.value().at(1).toVariant().toString();
        // Both lists are sorted because the map orders its keys as text and the expected cells are
        // listed in reading order.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // Headers are shown by default but have no items here, so the export has to fall back on the
    // section numbers. They are stored as the text "1", while the cell "7" becomes a number.
    void tableWithoutHeaderItemsUsesShownNumbers()
    {
        QTableWidget table(1, 1);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("7")));
        // The caller owns the returned document, hence the unique_ptr.
        std::unique_ptr<XlsxDocument> document(XLSXHelper::tableToXLSX(&table, QStringLiteral("T"), true));
        QCOMPARE(document->sheetNames(), QStringList{QStringLiteral("T")});
        QCOMPARE(document->read(1, 2), QVariant(QStringLiteral("1")));
        QCOMPARE(document->read(2, 1), QVariant(QStringLiteral("1")));
        QCOMPARE(document->read(2, 2), QVariant(7.0));
    }
};

QTEST_MAIN(XlsxTest)
#include "tst_xlsx.moc"

/*
 * Writes lists of rows, or the headers and cells of a QTableWidget, into an XlsxDocument whose
 * rows and columns are counted from 1. The table functions all go through the overload that takes
 * a document; it neither saves nor deletes it, so a caller can add further tables before saving.
 */
#include "toolkit/helpers/XLSXHelper.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableWidget>

namespace {

QString headerText(const QTableWidget *table, int section, Qt::Orientation orientation)
{
    // The header the user sees: the item's text, or the default row or column number.
    return table->model()->headerData(section, orientation, Qt::DisplayRole).toString();
}

QVariant cellValue(const QTableWidget *table, int row, int column, bool numbers)
{
    // QTableWidget holds no item for a cell that was never set, so a null item counts as empty
    // text.
    const QTableWidgetItem *item = table->item(row, column);
    const QString text = item ? item->text() : QString();
    if (numbers) {
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        if (isNumber)
            return number;
    }
    return text;
}

} // namespace

bool XLSXHelper::dataToXLSX(const QList<QList<QVariant>> &rows, const QString &path, const QString &sheetName)
{
    XlsxDocument document;
    document.addSheet(sheetName);
    for (int r = 0; r < rows.size(); ++r) {
        // Each row's own size ends the loop, so rows may differ in length.
        for (int c = 0; c < rows.at(r).size(); ++c)
            document.write(r + 1, c + 1, rows.at(r).at(c));
    }
    return document.saveAs(path);
}

XlsxDocument *XLSXHelper::tableToXLSX(XlsxDocument *document, const QTableWidget *table, const QString &sheetName,
                                      bool numbers)
{
    document->addSheet(sheetName);
    // A header counts as visible unless it was hidden, so that a table not on screen exports alike.
    const bool rowHeaders = !table->verticalHeader()->isHidden();
    const bool columnHeaders = !table->horizontalHeader()->isHidden();
    if (!rowHeaders && !columnHeaders)
        return document;
    // The cells start beside the row headers and below the column headers, when those are shown.
    const int firstRow = columnHeaders ? 2 : 1;
    // With both headers shown, table cell (0, 0) lands in row 2, column 2, and the corner at row
    // 1, column 1 is left unwritten.
    const int firstColumn = rowHeaders ? 2 : 1;
    if (rowHeaders) {
        for (int r = 0; r < table->rowCount(); ++r)
            document->write(firstRow + r, 1, headerText(table, r, Qt::Vertical));
    }
    if (columnHeaders) {
        for (int c = 0; c < table->columnCount(); ++c)
            document->write(1, firstColumn + c, headerText(table, c, Qt::Horizontal));
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            document->write(firstRow + r, firstColumn + c, cellValue(table, r, c, numbers));
    }
    return document;
}

XlsxDocument *XLSXHelper::tableToXLSX(const QTableWidget *table, const QString &sheetName, bool numbers)
{
    // The new document has no other owner, so the caller must delete it.
    return tableToXLSX(new XlsxDocument, table, sheetName, numbers);
}

bool XLSXHelper::saveTableToXLSX(const QTableWidget *table, const QString &path, const QString &sheetName,
                                 bool numbers)
{
    XlsxDocument document;
    // The returned pointer is the address of the local document and needs no handling.
    tableToXLSX(&document, table, sheetName, numbers);
    return document.saveAs(path);
}

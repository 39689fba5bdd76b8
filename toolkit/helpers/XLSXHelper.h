#pragma once

#include "toolkit/helpers/XlsxDocument.h"

#include <QList>
#include <QString>
#include <QVariant>

class QTableWidget;

// Tables to .xlsx workbooks of one named sheet.
class XLSXHelper
{
public:
    // Value c of row r goes to cell (r + 1, c + 1); the result is the result of saving.
    static bool dataToXLSX(const QList<QList<QVariant>> &rows, const QString &path, const QString &sheetName);

    // Adds a sheet to the document and fills it from the table: headers as text, cells as text or,
    // with `numbers`, as numbers where the text reads as one. Returns the document.
    static XlsxDocument *tableToXLSX(XlsxDocument *document, const QTableWidget *table, const QString &sheetName,
                                     bool numbers);
    // The same into a new document, owned by the caller.
    static XlsxDocument *tableToXLSX(const QTableWidget *table, const QString &sheetName, bool numbers);
    static bool saveTableToXLSX(const QTableWidget *table, const QString &path, const QString &sheetName,
                                bool numbers);
};

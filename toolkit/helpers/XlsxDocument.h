#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// A workbook built in memory and written as an .xlsx file in one go (libxlsxwriter writes a
// whole file at once). Rows and columns count from 1. The cell type follows the value: numbers,
// booleans, dates and times keep their type; everything else is written as text (never as a
// formula); a null value leaves the cell empty.
class XlsxDocument
{
public:
    // Adds a worksheet and makes it the current one; an empty name gives "Sheet<n>".
    void addSheet(const QString &name = QString());
    // Writes into the current sheet (adding "Sheet1" when there is none yet); false for a
    // position outside the sheet.
    bool write(int row, int column, const QVariant &value);

    QStringList sheetNames() const;
    // The value written at the position of the current sheet; null when there is none.
    QVariant read(int row, int column) const;

    // Writes the workbook: to a temporary file beside `path`, renamed over it only when complete.
    // False when the folder is missing or not writable, or a sheet name is not allowed in a workbook
    // (more than 31 characters, one of []:*?/\, or a duplicate).
    bool saveAs(const QString &path) const;

    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

private:
    using Cell = QPair<int, int>;
    struct Sheet {
        QString name;
        QMap<Cell, QVariant> cells;
    };
    QList<Sheet> m_sheets;
};

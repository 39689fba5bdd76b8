#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QFile;

// An in-memory table of doubles with named columns and a number format per column, stored as
// UTF-8 text with ";" after every cell (header line first, one line per row, "\n" line ends).
// The engine keeps one per recording as the ".kvd" side table and saves it when the record
// stops. No lock: the owner never uses it from two threads at once.
class NumericTableCSV : public QObject
{
    Q_OBJECT
public:
    enum CellNumberFormat {
        CellNumberFormat_Double = 0,            // "g", 6 significant digits
        CellNumberFormat_Int = 1,               // truncated to 32 bits
        CellNumberFormat_Int64 = 2,             // truncated to 64 bits
        CellNumberFormat_Double_1precision = 3, // fixed, 1 decimal
        CellNumberFormat_Double_2precision = 4,
        CellNumberFormat_Double_3precision = 5,
    };
    Q_ENUM(CellNumberFormat)

    explicit NumericTableCSV(QObject *parent = nullptr);
    ~NumericTableCSV() override; // closes a file still being appended to

    // Number format by column index; a column without an entry is written as Double. The owner
    // fills this map directly; setHeaders and resetValues leave it alone.
    QMap<int, CellNumberFormat> formats;

    // Replaces the column names and removes every row.
    void setHeaders(const QStringList &headers);
    QStringList headers() const { return m_headers; }
    QString separator() const { return m_separator; }

    int colCount() const { return m_headers.size(); }
    // Rows handed to an appended file count, although they are no longer held.
    int rowCount() const { return m_rowsWritten + m_rows.size(); }
    void resetValues();

    // Position of the first header equal to the name (case-sensitive), -1 when none.
    int columnIndex(const QString &name) const;

    // Appends rows of zeros until the row exists, then sets the cell. Ignored for a negative
    // row or a column outside the headers.
    void setValue(int row, int column, double value);
    void setValue(int row, const QString &column, double value);
    // Adds a row after the last: cells beyond the headers are dropped, missing ones are 0.
    void addRow(QVector<double> cells);

    // 0.0 outside the table (or past the end of a short row read from a file).
    double valueAt(int column, int row) const;
    double valueAt(const QString &column, int row) const;

    // Rows from..to-1 of the column; a negative from counts as 0, a negative or too large to as
    // the row count; empty for an unknown column.
    QList<double> valuesAt(int column, int from, int to) const;
    QList<double> valuesAt(const QString &column, int from, int to) const;

    // Writes the table (false without headers or rows, or when the file cannot be written). The
    // folder is created when missing; an existing file is replaced only once the new one is
    // complete.
    bool save(const QString &path) const;
    // Reads a table written by save (decimal commas accepted); false when the file cannot be
    // read or has fewer than two lines.
    bool load(const QString &path);
    QString currentFilePath() const { return m_currentFilePath; }

    // The table written as it grows, so that a crash keeps the rows so far: beginAppending
    // writes the header line, appendRows the rows added since its last call (each call hands
    // them to the system), finishAppending the rest before closing. The finished file is what
    // save would write; without any row no file is left. False when the file cannot be written.
    // Rows on disk leave memory (a long record would otherwise hold every row): they read as
    // 0.0 and save writes only the rows since the last appendRows. After a failed append
    // nothing more is written and the file ends with the last row that reached the disk whole;
    // finishAppending is true when it holds a row. The rows appended take the columns' formats
    // as they were when appending began. A file removed while it is written (its folder deleted)
    // is written back by finishAppending from the open file, its folder made again.
    bool beginAppending(const QString &path);
    bool appendRows();
    bool finishAppending();
    bool isAppending() const { return m_appendFile != nullptr; }
    // Rows held in memory: all of them, or while appending those not yet handed to the file.
    int rowsHeld() const { return m_rows.size(); }
    QString appendFailure() const { return m_appendFailure; }
    // Why the last finishAppending could not put back a file removed while it was written, and
    // the open file that still reads it, for a later try (null otherwise).
    QString closeFailure() const { return m_closeFailure; }
    std::unique_ptr<QFile> takeRemovedFile();

private:
    QVector<CellNumberFormat> formatsByColumn() const;
    static int writeCell(CellNumberFormat format, double value, char *out);
    static QByteArray qtCellText(CellNumberFormat format, double value);
    QString headerLine() const;
    QByteArray rowsText(const QVector<QVector<double>> &rows,
                        const QVector<CellNumberFormat> &byColumn) const;

    QStringList m_headers;
    QVector<QVector<double>> m_rows; // rows made by setValue have one cell per column
    QString m_separator = QStringLiteral(";");
    QString m_currentFilePath;
    std::unique_ptr<QFile> m_appendFile;
    std::unique_ptr<QFile> m_removedFile;
    QVector<CellNumberFormat> m_appendFormats; // by column, looked up once for the appended file
    int m_rowsWritten = 0;      // rows handed to the appended file and dropped from m_rows
    qint64 m_appendedBytes = 0; // bytes of whole lines known to be on disk
    QString m_appendFailure;
    QString m_closeFailure;
};

#include "records/NumericTableCSV.h"

#include "toolkit/helpers/FileUtilities.h"

#include "records/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// The value truncated toward zero into Int; values beyond Int's range stop at its ends (a plain
// cast would be undefined there) and NaN gives 0.
template <typename Int>
Int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    const double top = std::ldexp(1.0, std::numeric_limits<Int>::digits); // 2^31 or 2^63
    if (value >= top)
        return std::numeric_limits<Int>::max();
    if (value <= -top)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

} // namespace

NumericTableCSV::NumericTableCSV(QObject *parent)
    : QObject(parent)
{
}

NumericTableCSV::~NumericTableCSV() = default;

void NumericTableCSV::setHeaders(const QStringList &headers)
{
    m_headers = headers;
    resetValues();
}

void NumericTableCSV::resetValues()
{
    m_rows.clear();
    m_rowsWritten = 0;
}

int NumericTableCSV::columnIndex(const QString &name) const
{
    return m_headers.indexOf(name);
}

void NumericTableCSV::setValue(int row, int column, double value)
{
    row -= m_rowsWritten;
    if (row < 0 || column < 0 || column >= colCount())
        return;
    while (m_rows.size() <= row)
        m_rows.append(QVector<double>(colCount(), 0.0));
    QVector<double> &cells = m_rows[row];
    while (cells.size() <= column) // a short row read from a file
        cells.append(0.0);
    cells[column] = value;
}

void NumericTableCSV::setValue(int row, const QString &column, double value)
{
    setValue(row, columnIndex(column), value);
}

double NumericTableCSV::valueAt(int column, int row) const
{
    row -= m_rowsWritten;
    if (column < 0 || column >= colCount() || row < 0 || row >= m_rows.size())
        return 0.0;
    return m_rows.at(row).value(column, 0.0);
}

double NumericTableCSV::valueAt(const QString &column, int row) const
{
    return valueAt(columnIndex(column), row);
}

QList<double> NumericTableCSV::valuesAt(int column, int from, int to) const
{
    QList<double> values;
    if (column < 0 || column >= colCount())
        return values;
    from = qMax(from, 0);
    if (to < 0 || to > rowCount())
        to = rowCount();
    for (int row = from; row < to; ++row)
        values.append(valueAt(column, row));
    return values;
}

QList<double> NumericTableCSV::valuesAt(const QString &column, int from, int to) const
{
    return valuesAt(columnIndex(column), from, to);
}

QString NumericTableCSV::cellText(int column, const QVector<double> &row) const
{
    if (column >= row.size())
        return QStringLiteral("0");
    const double value = row.at(column);
    switch (formats.value(column, CellNumberFormat_Double)) {
    case CellNumberFormat_Int:
        return QString::number(truncated<qint32>(value));
    case CellNumberFormat_Int64:
        return QString::number(truncated<qint64>(value));
    case CellNumberFormat_Double_1precision:
        return QString::number(value, 'f', 1);
    case CellNumberFormat_Double_2precision:
        return QString::number(value, 'f', 2);
    case CellNumberFormat_Double_3precision:
        return QString::number(value, 'f', 3);
    default:
        return QString::number(value, 'g', 6);
    }
}

QString NumericTableCSV::headerLine() const
{
    QString text;
    for (const QString &header : m_headers)
        text += header + m_separator;
    return text + QLatin1Char('\n');
}

QString NumericTableCSV::rowLine(const QVector<double> &row) const
{
    QString text;
    for (int column = 0; column < colCount(); ++column)
        text += cellText(column, row) + m_separator;
    return text + QLatin1Char('\n');
}

bool NumericTableCSV::save(const QString &path) const
{
    if (m_headers.isEmpty() || m_rows.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    QString text = headerLine();
    for (const QVector<double> &row : m_rows)
        text += rowLine(row);

    // Written beside the target and renamed over it, so a failed save keeps the old file.
    return FileUtilities::writeWholeFile(path, text.toUtf8());
}

bool NumericTableCSV::load(const QString &path)
{
    m_headers.clear();
    m_rows.clear();
    m_currentFilePath = path;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return false;

    m_headers = lines.first().trimmed().split(m_separator);
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = QString(lines.at(i)).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
        if (line.isEmpty())
            continue;
        QVector<double> row;
        for (const QString &piece : line.split(m_separator))
            row.append(piece.toDouble()); // not a number: 0.0
        m_rows.append(row);
    }
    return true;
}

bool NumericTableCSV::beginAppending(const QString &path)
{
    m_appendFile.reset();
    m_appendFailure.clear();
    if (m_headers.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_appendFile = std::move(file);
    m_appendedBytes = 0;
    const QByteArray header = headerLine().toUtf8();
    if (m_appendFile->write(header) != header.size() || !m_appendFile->flush()) {
        m_appendFailure = writeErrorText(*m_appendFile, errno);
        return false;
    }
    m_appendedBytes = header.size();
    return true;
}

bool NumericTableCSV::appendRows()
{
    if (!m_appendFile || !m_appendFailure.isEmpty())
        return false;
    QString text;
    for (const QVector<double> &row : qAsConst(m_rows))
        text += rowLine(row);
    const QByteArray bytes = text.toUtf8();
    if (m_appendFile->write(bytes) != bytes.size() || !m_appendFile->flush()) {
        m_appendFailure = writeErrorText(*m_appendFile, errno);
        return false;
    }
    m_appendedBytes += bytes.size();
    m_rowsWritten += m_rows.size();
    m_rows.clear();
    return true;
}

bool NumericTableCSV::finishAppending()
{
    if (!m_appendFile)
        return false;
    appendRows();
    std::unique_ptr<QFile> file = std::move(m_appendFile);
    file->close();
    // Closing tried an unwritten rest once more: the file ends with the last whole line.
    if (!m_appendFailure.isEmpty())
        QFile::resize(file->fileName(), m_appendedBytes);
    if (m_rowsWritten == 0) { // as save: no table without rows
        file->remove();
        return false;
    }
    return true;
}

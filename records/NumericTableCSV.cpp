#include "records/NumericTableCSV.h"

#include "toolkit/helpers/FileUtilities.h"

#include "records/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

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

// Room for the longest cell written without Qt: a 64-bit integer or a fixed value below 2^40.
constexpr int CellCapacity = 24;

// Fixed-point text of a value with 1 to 3 decimals, exactly as QString::number(value, 'f',
// decimals) writes it: the exact binary value rounded to the nearest, halves away from zero,
// and a minus sign for every negative value but -0.0. Integer arithmetic only; returns the
// length, or 0 for values it leaves to Qt (not finite, or 2^40 and beyond).
int writeFixed(double value, int decimals, char *out)
{
    if (!(std::fabs(value) < 1099511627776.0)) // 2^40; also NaN
        return 0;
    static constexpr std::uint64_t Scale[] = {1, 10, 100, 1000};
    // |value| = significand * 2^(exponent - 53), read from its bits; zero and subnormals (far
    // below the last digit) come out as 0 units. The significand * 1000 stays below 2^63.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t significand = biased != 0 ? fraction | (std::uint64_t(1) << 52) : fraction;
    const int exponent = biased != 0 ? biased - 1022 : -1021;
    const std::uint64_t scaled = significand * Scale[decimals];
    const int shift = 53 - exponent;
    std::uint64_t units = scaled;
    if (shift >= 64) {
        units = 0;
    } else if (shift > 0) {
        units = scaled >> shift;
        if ((scaled >> (shift - 1)) & 1u) // the first bit below the last digit: half or more
            ++units;
    } else {
        units = scaled << -shift;
    }
    // Constant divisors, which the compiler turns into multiplications.
    std::uint64_t whole = 0;
    std::uint64_t rest = 0;
    switch (decimals) {
    case 1:
        whole = units / 10;
        rest = units % 10;
        break;
    case 2:
        whole = units / 100;
        rest = units % 100;
        break;
    default:
        whole = units / 1000;
        rest = units % 1000;
        break;
    }
    char *cursor = out;
    if (value < 0.0)
        *cursor++ = '-';
    cursor = std::to_chars(cursor, out + CellCapacity, whole).ptr;
    *cursor++ = '.';
    for (int digit = decimals - 1; digit >= 0; --digit) {
        cursor[digit] = char('0' + rest % 10);
        rest /= 10;
    }
    return int(cursor + decimals - out);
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

void NumericTableCSV::appendCellText(CellNumberFormat format, double value, std::string &line)
{
    char cell[CellCapacity];
    int length = 0;
    switch (format) {
    case CellNumberFormat_Int:
        length = int(std::to_chars(cell, cell + CellCapacity, truncated<qint32>(value)).ptr - cell);
        break;
    case CellNumberFormat_Int64:
        length = int(std::to_chars(cell, cell + CellCapacity, truncated<qint64>(value)).ptr - cell);
        break;
    case CellNumberFormat_Double_1precision:
    case CellNumberFormat_Double_2precision:
    case CellNumberFormat_Double_3precision:
        length = writeFixed(value, format - CellNumberFormat_Double_1precision + 1, cell);
        if (length == 0) {
            line += QString::number(value, 'f', format - CellNumberFormat_Double_1precision + 1).toStdString();
            return;
        }
        break;
    default:
        line += QString::number(value, 'g', 6).toStdString();
        return;
    }
    line.append(cell, size_t(length));
}

QString NumericTableCSV::headerLine() const
{
    QString text;
    for (const QString &header : m_headers)
        text += header + m_separator;
    return text + QLatin1Char('\n');
}

// Every cell is ASCII: the line is put together as bytes, with no string per cell.
QString NumericTableCSV::rowLine(const QVector<double> &row) const
{
    const std::string separator = m_separator.toStdString();
    std::string line;
    line.reserve(size_t(colCount()) * (CellCapacity + separator.size()) + 1);
    auto format = formats.cbegin();
    for (int column = 0; column < colCount(); ++column) {
        while (format != formats.cend() && format.key() < column)
            ++format;
        const CellNumberFormat cellFormat = format != formats.cend() && format.key() == column
                                                ? format.value()
                                                : CellNumberFormat_Double;
        if (column < row.size())
            appendCellText(cellFormat, row.at(column), line);
        else
            line += '0';
        line += separator;
    }
    line += '\n';
    return QString::fromLatin1(line.data(), int(line.size()));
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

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
    // Constant divisors, which the compiler turns into multiplications; the decimals as a
    // whole, from a table of two-digit pairs.
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    const auto putPair = [](char *to, unsigned pair) { std::memcpy(to, Pairs + 2 * pair, 2); };
    char *cursor = out;
    if (value < 0.0)
        *cursor++ = '-';
    switch (decimals) {
    case 1:
        cursor = std::to_chars(cursor, out + CellCapacity, units / 10).ptr;
        cursor[0] = '.';
        cursor[1] = char('0' + units % 10);
        return int(cursor + 2 - out);
    case 2:
        cursor = std::to_chars(cursor, out + CellCapacity, units / 100).ptr;
        cursor[0] = '.';
        putPair(cursor + 1, unsigned(units % 100));
        return int(cursor + 3 - out);
    default: {
        cursor = std::to_chars(cursor, out + CellCapacity, units / 1000).ptr;
        const unsigned rest = unsigned(units % 1000);
        cursor[0] = '.';
        cursor[1] = char('0' + rest / 100);
        putPair(cursor + 2, rest % 100);
        return int(cursor + 4 - out);
    }
    }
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

void NumericTableCSV::addRow(QVector<double> cells)
{
    if (cells.size() != colCount())
        cells.resize(colCount()); // missing cells are 0
    m_rows.append(std::move(cells));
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

QVector<NumericTableCSV::CellNumberFormat> NumericTableCSV::formatsByColumn() const
{
    QVector<CellNumberFormat> byColumn(colCount(), CellNumberFormat_Double);
    for (auto format = formats.cbegin(); format != formats.cend(); ++format) {
        if (format.key() >= 0 && format.key() < colCount())
            byColumn[format.key()] = format.value();
    }
    return byColumn;
}

// The cell's text at out; its length, or -1 for a cell left to Qt (qtCellText).
int NumericTableCSV::writeCell(CellNumberFormat format, double value, char *out)
{
    switch (format) {
    case CellNumberFormat_Int:
        return int(std::to_chars(out, out + CellCapacity, truncated<qint32>(value)).ptr - out);
    case CellNumberFormat_Int64:
        return int(std::to_chars(out, out + CellCapacity, truncated<qint64>(value)).ptr - out);
    case CellNumberFormat_Double_1precision:
    case CellNumberFormat_Double_2precision:
    case CellNumberFormat_Double_3precision: {
        const int length = writeFixed(value, format - CellNumberFormat_Double_1precision + 1, out);
        return length > 0 ? length : -1;
    }
    default:
        return -1;
    }
}

QByteArray NumericTableCSV::qtCellText(CellNumberFormat format, double value)
{
    if (format >= CellNumberFormat_Double_1precision && format <= CellNumberFormat_Double_3precision)
        return QString::number(value, 'f', format - CellNumberFormat_Double_1precision + 1).toLatin1();
    return QString::number(value, 'g', 6).toLatin1();
}

QString NumericTableCSV::headerLine() const
{
    QString text;
    for (QString header : m_headers) {
        // A name (a channel's, a custom algorithm's) keeps the table's shape: a separator, a
        // quote or a line break in it would add columns or lines for every reader.
        header.replace(m_separator, QStringLiteral("_"));
        for (const QChar breaking : {QLatin1Char('"'), QLatin1Char('\r'), QLatin1Char('\n')})
            header.replace(breaking, QLatin1Char('_'));
        text += header + m_separator;
    }
    return text + QLatin1Char('\n');
}

// Every cell is ASCII: the rows are written as bytes straight into the text, with no string
// per cell.
QByteArray NumericTableCSV::rowsText(const QVector<QVector<double>> &rows,
                                     const QVector<CellNumberFormat> &byColumn) const
{
    const QByteArray separator = m_separator.toUtf8();
    const int columns = colCount();
    // Room for a row of cells written here; a cell left to Qt makes room of its own.
    const qsizetype rowRoom = qsizetype(columns) * (CellCapacity + separator.size()) + 1;
    QByteArray text;
    text.reserve(int(rows.size() * rowRoom));
    qsizetype used = 0;
    for (const QVector<double> &row : rows) {
        text.resize(int(used + rowRoom));
        char *cursor = text.data() + used;
        for (int column = 0; column < columns; ++column) {
            if (column >= row.size()) {
                *cursor++ = '0';
            } else if (const int length = writeCell(byColumn[column], row[column], cursor); length >= 0) {
                cursor += length;
            } else {
                const QByteArray cell = qtCellText(byColumn[column], row[column]);
                used = cursor - text.data();
                text.resize(text.size() + cell.size());
                cursor = text.data() + used;
                std::memcpy(cursor, cell.constData(), size_t(cell.size()));
                cursor += cell.size();
            }
            if (separator.size() == 1) {
                *cursor++ = separator[0];
            } else {
                std::memcpy(cursor, separator.constData(), size_t(separator.size()));
                cursor += separator.size();
            }
        }
        *cursor++ = '\n';
        used = cursor - text.data();
    }
    text.resize(int(used));
    return text;
}

bool NumericTableCSV::save(const QString &path) const
{
    if (m_headers.isEmpty() || m_rows.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    // Written beside the target and renamed over it, so a failed save keeps the old file.
    return FileUtilities::writeWholeFile(path, headerLine().toUtf8() + rowsText(m_rows, formatsByColumn()));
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
    // Readable too: a file whose name is removed while it is written is put back from it.
    // Unbuffered: a failed write leaves nothing behind to be written again, so the file can be
    // cut to its whole lines through this handle, also once its name is gone.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    m_appendFile = std::move(file);
    m_appendFormats = formatsByColumn();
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
    if (m_appendFormats.size() != colCount()) // headers set anew while appending
        m_appendFormats = formatsByColumn();
    const QByteArray bytes = rowsText(m_rows, m_appendFormats);
    if (m_appendFile->write(bytes) != bytes.size() || !m_appendFile->flush()) {
        m_appendFailure = writeErrorText(*m_appendFile, errno);
        return false;
    }
    m_appendedBytes += bytes.size();
    m_rowsWritten += m_rows.size();
    m_rows.clear();
    return true;
}

std::unique_ptr<QFile> NumericTableCSV::takeRemovedFile()
{
    return std::move(m_removedFile);
}

bool NumericTableCSV::finishAppending()
{
    if (!m_appendFile)
        return false;
    appendRows();
    std::unique_ptr<QFile> file = std::move(m_appendFile);
    m_closeFailure.clear();
    // The file ends with the last whole line.
    if (!m_appendFailure.isEmpty())
        file->resize(m_appendedBytes);
    if (m_rowsWritten > 0 && !file->exists()) {
        // Its folder was deleted while it was written.
        QString error;
        if (FileUtilities::writeBack(*file, file->fileName(), &error))
            return true;
        m_closeFailure = notWrittenBackText(file->fileName(), error);
        m_removedFile = std::move(file);
        return false;
    }
    file->close();
    if (m_rowsWritten == 0) { // as save: no table without rows
        file->remove();
        return false;
    }
    return true;
}

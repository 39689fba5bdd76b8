/*
 * Keeps sheets of cell values in memory and turns them into an .xlsx file through libxlsxwriter
 * only when saveAs runs. write and read work on the last sheet of the list, so the order of
 * addSheet calls decides where values land. saveAs reserves a part file beside the target, lets
 * the library fill it cell by cell through writeCell, and renames it over the target as the last
 * step. The library is reached through a table of function pointers resolved once at run time, so
 * `loaded` must be checked before the first call through it.
 */
#include "toolkit/helpers/XlsxDocument.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTime>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>

namespace {

// The library's functions, resolved from a copy opened with its own dependencies ahead of the
// process's: QuaZip, loaded by the program, exports zip functions under the same names as the
// zip library libxlsxwriter needs, with other arguments, and a normal link would bind to those.
struct XlsxWriterLibrary {
    bool loaded = false;
    // decltype takes only the type from the library's header, so the pointers follow its
    // signatures without making the program link to the functions.
    decltype(&workbook_new) workbookNew = nullptr;
    decltype(&workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_workbook_free) free = nullptr;
    decltype(&format_set_num_format) setNumFormat = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&worksheet_write_boolean) writeBoolean = nullptr;
    decltype(&worksheet_write_datetime) writeDatetime = nullptr;
};

// Function is deduced from the pointer passed in, which gives the untyped symbol the signature
// declared in XlsxWriterLibrary. False when the symbol is not found.
template <typename Function>
bool resolve(void *handle, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const XlsxWriterLibrary &xlsxWriter()
{
    // Built once, on the first call, even when several threads arrive together. A failed load is
    // kept too and not tried again. The handle is not closed, because the pointers are valid only
    // while the library stays open.
    static const XlsxWriterLibrary library = [] {
        XlsxWriterLibrary l;
        // A link-map namespace of its own: QuaZip, loaded into the program, exports zip functions
        // of the same names with other arguments, and would otherwise take libxlsxwriter's calls.
        void *handle = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            handle = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return l;
        // The chain stops at the first missing symbol and leaves `loaded` false, so a partly
        // filled table counts as no library at all.
        l.loaded = resolve(handle, "workbook_new", l.workbookNew)
                   && resolve(handle, "workbook_add_worksheet", l.addWorksheet)
                   && resolve(handle, "workbook_add_format", l.addFormat)
                   && resolve(handle, "workbook_close", l.close) && resolve(handle, "lxw_workbook_free", l.free)
                   && resolve(handle, "format_set_num_format", l.setNumFormat)
                   && resolve(handle, "worksheet_write_string", l.writeString)
                   && resolve(handle, "worksheet_write_number", l.writeNumber)
                   && resolve(handle, "worksheet_write_boolean", l.writeBoolean)
                   && resolve(handle, "worksheet_write_datetime", l.writeDatetime);
        return l;
    }();
    return library;
}

} // namespace

namespace {

// Number formats Excel shows dates and times with.
struct DateFormats {
    lxw_format *dateTime;
    lxw_format *date;
    lxw_format *time;
};

// An invalid date or time leaves its fields at zero; writeCell passes QTime() or QDate() to get a
// value with only the other half.
lxw_datetime toLxw(const QDate &date, const QTime &time)
{
    lxw_datetime value{};
    if (date.isValid()) {
        value.year = date.year();
        value.month = date.month();
        value.day = date.day();
    }
    if (time.isValid()) {
        value.hour = time.hour();
        value.min = time.minute();
        // Milliseconds travel as the fraction of the seconds: 5 s and 250 ms give 5.25.
        value.sec = time.second() + time.msec() / 1000.0;
    }
    return value;
}

// Decides by the stored type, not by the content: a QString "12" is no number here and ends up as
// text. Bool is left out because writeCell has a case of its own for it.
bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Empty text creates no cell. The UTF-8 bytes are a temporary that lives until the end of the
// call, so the pointer must not be kept beyond it.
void writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text)
{
    if (!text.isEmpty())
        xlsxWriter().writeString(sheet, row, column, text.toUtf8().constData(), nullptr);
}

void writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QVariant &value,
               const DateFormats &formats)
{
    if (!value.isValid())
        return;
    if (isNumber(value)) {
        // Each numeric type goes out as a double, the only number type of a cell; whole numbers
        // are exact up to 2^53.
        const double number = value.toDouble();
        // Excel has no NaN or infinity; such a value is kept readable as text.
        if (std::isfinite(number))
            xlsxWriter().writeNumber(sheet, row, column, number, nullptr);
        else
            writeText(sheet, row, column, QString::number(number));
        return;
    }
    switch (value.userType()) {
    case QMetaType::Bool:
        xlsxWriter().writeBoolean(sheet, row, column, value.toBool() ? 1 : 0, nullptr);
        return;
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        if (!at.isValid())
            return;
        // The date and time go out as the value itself shows them, with no time zone conversion,
        // since a cell has no place for a zone.
        lxw_datetime stamp = toLxw(at.date(), at.time());
        xlsxWriter().writeDatetime(sheet, row, column, &stamp, formats.dateTime);
        return;
    }
    case QMetaType::QDate: {
        if (!value.toDate().isValid())
            return;
        lxw_datetime stamp = toLxw(value.toDate(), QTime());
        xlsxWriter().writeDatetime(sheet, row, column, &stamp, formats.date);
        return;
    }
    case QMetaType::QTime: {
        if (!value.toTime().isValid())
            return;
        // Without a date the cell holds just a fraction of a day, 12:00 being 0.5, and the format
        // makes it readable as a time.
        lxw_datetime stamp = toLxw(QDate(), value.toTime());
        xlsxWriter().writeDatetime(sheet, row, column, &stamp, formats.time);
        return;
    }
    default:
        writeText(sheet, row, column, value.toString());
    }
}

// The format belongs to the workbook and goes with it, so it must not be freed or used after the
// workbook is closed.
lxw_format *numberFormat(lxw_workbook *workbook, const char *pattern)
{
    lxw_format *format = xlsxWriter().addFormat(workbook);
    xlsxWriter().setNumFormat(format, pattern);
    return format;
}

bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // QFile::rename does not overwrite an existing file, so the target has to go first.
    QFile::remove(to);
    return QFile::rename(from, to);
#else
    // rename() replaces an existing target in one step, so other programs see either the old file
    // or the new one. It needs both names on one file system, which a part file in the target's
    // own folder provides.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

void XlsxDocument::addSheet(const QString &name)
{
    // The number is the position the sheet will have: with two sheets present an empty name gives
    // "Sheet3". Names are not checked here; one the library refuses makes saveAs fail.
    m_sheets.append(Sheet{name.isEmpty() ? QStringLiteral("Sheet%1").arg(m_sheets.size() + 1) : name, {}});
}

bool XlsxDocument::write(int row, int column, const QVariant &value)
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        return false;
    if (m_sheets.isEmpty())
        addSheet();
    // A second value for the same position replaces the first. The keys sort by row, then by
    // column, and saveAs writes the cells in that order.
    m_sheets.last().cells.insert(Cell(row, column), value);
    return true;
}

QStringList XlsxDocument::sheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

QVariant XlsxDocument::read(int row, int column) const
{
    // No range check is needed: a position without a value, inside the sheet or not, gives a null
    // QVariant.
    return m_sheets.isEmpty() ? QVariant() : m_sheets.last().cells.value(Cell(row, column));
}

bool XlsxDocument::saveAs(const QString &path) const
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return false;
    // Made as any new file of the user's (the umask decides who may read it), where a temporary
    // file would be the owner's alone; removed unless it took the target's place.
    QFile part;
    // NewOnly makes open fail when the name is taken, so no existing file is overwritten; another
    // random name is then tried, up to 16 times. For report.xlsx and the number 0xa1b3 the name is
    // ".report.xlsx.0000a1b3.part".
    for (int attempt = 0; attempt < 16 && !part.isOpen(); ++attempt) {
        part.setFileName(target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part").arg(target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        part.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!part.isOpen())
        return false;
    // Opening served only to create the file and claim its name; the library opens it again by
    // name.
    part.close();
    bool replaced = false;
    // Runs at every return from here on and reads `replaced` at that moment, so each failure below
    // can simply return false.
    const auto removePart = qScopeGuard([&part, &replaced] {
        if (!replaced)
            part.remove();
    });

    if (!xlsxWriter().loaded)
        return false;
    lxw_workbook *workbook = xlsxWriter().workbookNew(QFile::encodeName(part.fileName()).constData());
    if (!workbook)
        return false;
    // The order must match the fields of DateFormats: all three have the same type, so the
    // compiler would not notice a swap.
    const DateFormats formats{numberFormat(workbook, "yyyy-mm-dd hh:mm:ss"),
                              numberFormat(workbook, "yyyy-mm-dd"), numberFormat(workbook, "hh:mm:ss")};
    // A copy, because saveAs is const and an empty document still has to give a workbook with one
    // sheet.
    QList<Sheet> sheets = m_sheets;
    if (sheets.isEmpty())
        sheets.append(Sheet{QStringLiteral("Sheet1"), {}});
    for (const Sheet &sheet : sheets) {
        lxw_worksheet *worksheet = xlsxWriter().addWorksheet(workbook, sheet.name.toUtf8().constData());
        if (!worksheet) {
            // Releases the workbook without writing it; close would assemble the file first.
            xlsxWriter().free(workbook);
            return false;
        }
        // Positions count from 1 here and from 0 in the library, so (1, 1) becomes (0, 0). The
        // range check in write keeps both casts from overflowing.
        for (auto cell = sheet.cells.cbegin(); cell != sheet.cells.cend(); ++cell)
            writeCell(worksheet, lxw_row_t(cell.key().first - 1), lxw_col_t(cell.key().second - 1), cell.value(),
                      formats);
    }
    // close writes the file and also frees the workbook, on failure too, so neither the workbook
    // nor its sheets and formats may be touched afterwards.
    if (xlsxWriter().close(workbook) != LXW_NO_ERROR)
        return false;
    // A workbook written over an earlier one keeps who may read it: its mode bits, set once written
    // (the earlier one may have been read-only). The "user" flags say what this process may do,
    // which for the superuser is everything.
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Done before the rename, so the target does not appear under its name with other permissions
    // than the earlier file had.
    if (target.exists() && !part.setPermissions(target.permissions() & modeBits))
        return false;
    replaced = replaceFile(part.fileName(), target.absoluteFilePath());
    return replaced;
}

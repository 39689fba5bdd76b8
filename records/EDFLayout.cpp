/*
 * Decodes the fixed-width text header of an EDF or BDF file by hand and turns what is wrong with
 * it into a sentence. Reading resets the layout, checks the main header, then walks the signal
 * headers and adds up the bytes of one data record. The size arithmetic rests on those sums, so it
 * means something only after a read that returned an empty string. The diagnosis reads first, then
 * compares the declared record count with the file size, and only after that looks for faulty
 * bytes and values in the header it kept.
 */
#include "records/EDFLayout.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int VersionBytes = 8;
constexpr int HeaderBytesOffset = 184;
// The last field of the main header: its 4 bytes end at 256, where the signal headers begin.
constexpr int SignalCountOffset = 252;
// Per-signal fields before "samples per data record": label, transducer, physical dimension,
// physical minimum and maximum, digital minimum and maximum, prefilter.
constexpr int BytesBeforeSampleCounts = 16 + 80 + 8 + 8 + 8 + 8 + 8 + 80;

// 8 + 80 + 80 + 8 + 8 + 8: the version and the first five rows of MainFields.
constexpr int ReservedOffset = 192;

// The fields of the main header after the version (which is 0xFF "BIOSEMI" in a BDF file) and of
// each signal's header, with their widths, in the order the format gives them.
struct FieldName
{
    int width;
    const char *name;
};
// The widths add up to 248, which with the 8 version bytes fills the 256-byte main header.
// findByteOutsideAscii() locates a field by summing the widths before it, so a missing or
// misplaced row would make it name the wrong field.
constexpr FieldName MainFields[] = {{80, "patient field"}, {80, "recording field"}, {8, "start date"},
                                    {8, "start time"}, {8, "header size"}, {44, "reserved field"},
                                    {8, "data record count"}, {8, "data record duration"},
                                    {4, "signal count"}};
// These widths add up to 256, the size of one signal's header.
constexpr FieldName SignalFields[] = {{16, "label"}, {80, "transducer type"}, {8, "physical dimension"},
                                      {8, "physical minimum"}, {8, "physical maximum"},
                                      {8, "digital minimum"}, {8, "digital maximum"},
                                      {80, "prefiltering"}, {8, "number of samples"}, {32, "reserved field"}};

bool printable(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    return c >= 32 && c <= 126;
}

QString outsideAscii(uchar byte)
{
    // Padded to two digits, so a line feed is shown as 0x0A.
    return QStringLiteral("holds the byte 0x%1, and an EDF or BDF header holds printable ASCII only")
        .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// Names the first field of the header that holds a byte outside printable ASCII.
QString findByteOutsideAscii(const QByteArray &main, const QByteArray &signalHeader, int signalCount)
{
    // Starts behind the version, whose 0xFF in a BDF file would otherwise be reported.
    int offset = 8;
    for (const FieldName &field : MainFields) {
        for (int i = offset; i < offset + field.width && i < main.size(); ++i) {
            if (!printable(main.at(i)))
                return QStringLiteral("the %1 %2").arg(QLatin1String(field.name), outsideAscii(uchar(main.at(i))));
        }
        offset += field.width;
    }
    offset = 0;
    // Signal headers are stored field by field, not signal by signal: the labels of all signals,
    // then all transducer types, and so on. With 2 signals, the transducer type of signal 2 starts
    // at 16 * 2 + 80 * 1 = 112.
    for (const FieldName &field : SignalFields) {
        for (int signal = 0; signal < signalCount; ++signal) {
            const int start = offset + field.width * signal;
            for (int i = start; i < start + field.width && i < signalHeader.size(); ++i) {
                if (!printable(signalHeader.at(i)))
                    return QStringLiteral("signal %1's %2 %3")
                        .arg(signal + 1)
                        .arg(QLatin1String(field.name), outsideAscii(uchar(signalHeader.at(i))));
            }
        }
        offset += field.width * signalCount;
    }
    return QString();
}

// Parses a blank-padded whole number. An empty field or one with other characters in it returns
// false and leaves 0 in `value`, so callers must test the result, not the value.
bool field(const QByteArray &bytes, int offset, int length, qint64 &value)
{
    bool ok = false;
    value = QString::fromLatin1(bytes.mid(offset, length)).trimmed().toLongLong(&ok);
    return ok;
}

// The faults of a header that the library refuses with its general complaint and that a
// recorder of other make writes now and then.
QString findHeaderFault(const QByteArray &main, const QByteArray &signalHeader, int signalCount)
{
    const QByteArray reserved = main.mid(ReservedOffset, 4);
    // The recording field starts at 88, after the version (8) and the patient field (80).
    if ((reserved == "EDF+" || reserved == "BDF+") && !main.mid(88, 80).startsWith("Startdate "))
        return QStringLiteral("the recording field of an %1 file does not begin with \"Startdate \"")
            .arg(QString::fromLatin1(reserved));
    // `fieldOffset` counts within a single signal's header; multiplying it by the signal count
    // skips the earlier fields of all signals. The physical minimum of the second of 2 signals is
    // at 104 * 2 + 8 * 1 = 216.
    const auto number = [&](int fieldOffset, int signal) {
        return QString::fromLatin1(signalHeader.mid(fieldOffset * signalCount + 8 * signal, 8)).trimmed();
    };
    constexpr int PhysicalMinimum = 16 + 80 + 8;
    for (int signal = 0; signal < signalCount; ++signal) {
        bool minOk = false, maxOk = false;
        const double physicalMin = number(PhysicalMinimum, signal).toDouble(&minOk);
        const double physicalMax = number(PhysicalMinimum + 8, signal).toDouble(&maxOk);
        // A physical range may run downwards, so only equal ends are a fault; the digital range
        // below must rise. Fields that do not parse are passed over in both checks.
        if (minOk && maxOk && physicalMin == physicalMax)
            return QStringLiteral("signal %1's physical minimum equals its maximum (%2)").arg(signal + 1).arg(physicalMin);
        const qint64 digitalMin = number(PhysicalMinimum + 16, signal).toLongLong(&minOk);
        const qint64 digitalMax = number(PhysicalMinimum + 24, signal).toLongLong(&maxOk);
        if (minOk && maxOk && digitalMin >= digitalMax)
            return QStringLiteral("signal %1's digital minimum (%2) is not below its maximum (%3)")
                .arg(signal + 1)
                .arg(digitalMin)
                .arg(digitalMax);
    }
    return QString();
}

} // namespace

// With 768 header bytes, 1000 bytes per record and a file of 4268 bytes this gives 3500 / 1000 =
// 3, and bytesAfterWholeRecords() gives 500. An unfilled layout has recordBytes 0, which must not
// become a divisor.
qint64 EDFLayout::wholeRecords() const
{
    return recordBytes > 0 ? (fileBytes - headerBytes) / recordBytes : 0;
}

qint64 EDFLayout::bytesAfterWholeRecords() const
{
    return recordBytes > 0 ? (fileBytes - headerBytes) % recordBytes : 0;
}

qint64 EDFLayout::signalOffset(int signal) const
{
    qint64 offset = 0;
    for (int s = 0; s < signal; ++s)
        offset += signalBytes(s);
    return offset;
}

// A BDF sample takes 3 bytes, an EDF sample 2. An index out of range gives 0, because value()
// falls back to a default.
qint64 EDFLayout::signalBytes(int signal) const
{
    return qint64(samplesPerRecord.value(signal)) * (bdf ? 3 : 2);
}

// An exact comparison is enough because read() trims the blanks that pad a label to 16 characters.
bool EDFLayout::isAnnotationSignal(int signal) const
{
    return labels.value(signal) == (bdf ? QLatin1String("BDF Annotations")
                                        : QLatin1String("EDF Annotations"));
}

QString EDFLayout::read(const QString &path, EDFLayout &layout)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    QFile file(path);
    if (!info.exists() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    return read(file, layout);
}

QString EDFLayout::read(QFile &file, EDFLayout &layout)
{
    // Drops what an earlier read left. After a failure the fields parsed so far stay set, while
    // `header` is filled only on success.
    layout = EDFLayout();
    if (!file.seek(0))
        return QStringLiteral("the file cannot be read");
    layout.fileBytes = file.size();
    if (layout.fileBytes == 0)
        return QStringLiteral("the file is empty");
    const QByteArray main = file.read(MainHeaderBytes);
    const QByteArray version = main.left(VersionBytes);
    // The literal is in two pieces because a hex escape takes in every hex digit that follows, and
    // the B of BIOSEMI is one.
    layout.bdf = version == QByteArray("\xff" "BIOSEMI");
    // Judged before the length, so a short file of another kind is not called a truncated EDF
    // file.
    if (!layout.bdf && version != QByteArray("0       "))
        return QStringLiteral("it is not an EDF or BDF file");
    if (main.size() < MainHeaderBytes)
        return QStringLiteral("the header is cut short (%1 of at least %2 bytes)")
            .arg(main.size())
            .arg(MainHeaderBytes);

    qint64 signalCount = 0;
    if (!field(main, SignalCountOffset, 4, signalCount))
        return QStringLiteral("it is not an EDF or BDF file (no signal count)");
    if (signalCount < 1)
        return QStringLiteral("the file has no signals");
    // The limit also keeps the signal headers read below to 640 * 256 = 163840 bytes at most.
    if (signalCount > MaximumSignals)
        return QStringLiteral("too many signals (%1; at most %2)").arg(signalCount).arg(MaximumSignals);
    layout.signalCount = int(signalCount);
    // The size must match exactly, such as 256 + 2 * 256 = 768 for 2 signals, since the offsets
    // below are derived from the signal count.
    if (!field(main, HeaderBytesOffset, 8, layout.headerBytes)
        || layout.headerBytes != MainHeaderBytes + signalCount * SignalHeaderBytes)
        return QStringLiteral("it is not an EDF or BDF file (header size does not match %1 signals)")
            .arg(signalCount);
    if (!field(main, RecordCountOffset, RecordCountBytes, layout.declaredRecords))
        return QStringLiteral("it is not an EDF or BDF file (no data record count)");
    bool durationRead = false;
    layout.recordSeconds = QString::fromLatin1(main.mid(RecordDurationOffset, RecordDurationBytes)).trimmed().toDouble(&durationRead);
    // The negated test also catches NaN, which compares false with everything. A bad duration does
    // not fail the read.
    if (!durationRead || !(layout.recordSeconds > 0))
        layout.recordSeconds = 0;

    const QByteArray signalHeader = file.read(layout.headerBytes - MainHeaderBytes);
    if (signalHeader.size() < layout.headerBytes - MainHeaderBytes)
        return QStringLiteral("the header is cut short (%1 of %2 bytes)")
            .arg(MainHeaderBytes + signalHeader.size())
            .arg(layout.headerBytes);
    for (int s = 0; s < layout.signalCount; ++s) {
        layout.labels << QString::fromLatin1(signalHeader.mid(16 * s, 16)).trimmed();
        qint64 samples = 0;
        // The counts start 216 bytes per signal into the signal headers. The bound of 2^24 lets a
        // count fit an int and keeps the sum in recordBytes far from overflow.
        if (!field(signalHeader, BytesBeforeSampleCounts * layout.signalCount + 8 * s, 8, samples)
            || samples < 1 || samples > (1 << 24))
            return QStringLiteral("signal %1 has no valid number of samples per data record")
                .arg(s + 1);
        // Must be appended before signalBytes(s) looks it up, or the signal would add 0 bytes to
        // the record.
        layout.samplesPerRecord << int(samples);
        layout.recordBytes += layout.signalBytes(s);
    }
    layout.header = main + signalHeader;
    return QString();
}

QString EDFLayout::problem(const QString &path)
{
    EDFLayout layout;
    const QString reason = read(path, layout);
    if (!reason.isEmpty())
        return reason;
    const qint64 whole = layout.wholeRecords();
    const qint64 rest = layout.bytesAfterWholeRecords();
    // Tested ahead of the check for counts below 1, which would otherwise take this case too.
    if (layout.declaredRecords == -1)
        return QStringLiteral("the record was interrupted and is not completed yet (data record "
                              "count -1, %1 whole data records on disk)")
            .arg(whole);
    if (layout.declaredRecords < 1)
        return QStringLiteral("the header gives %1 data records").arg(layout.declaredRecords);
    // With 10 records declared, 7 whole ones present and bytes left over, the file ends inside
    // data record 8.
    if (layout.declaredRecords > whole)
        return rest > 0 ? QStringLiteral("the header claims %1 data records but the file ends "
                                         "inside data record %2")
                              .arg(layout.declaredRecords)
                              .arg(whole + 1)
                        : QStringLiteral("the header claims %1 data records but the file holds "
                                         "only %2")
                              .arg(layout.declaredRecords)
                              .arg(whole);
    // No more records are declared than present from here on, so the difference cannot be
    // negative. Two declared records of 1000 bytes in 3500 bytes of data leave 1500: undeclared
    // whole records count as well as the remainder.
    if (layout.declaredRecords < whole || rest > 0)
        return QStringLiteral("%1 bytes follow the last of its %2 data records")
            .arg(layout.fileBytes - layout.headerBytes - layout.declaredRecords * layout.recordBytes)
            .arg(layout.declaredRecords);
    // What the library refuses in a header that is whole: only a refused file is asked.
    const QByteArray main = layout.header.left(MainHeaderBytes);
    const QByteArray signalHeader = layout.header.mid(MainHeaderBytes);
    if (const QString outside = findByteOutsideAscii(main, signalHeader, layout.signalCount); !outside.isEmpty())
        return outside;
    if (const QString fault = findHeaderFault(main, signalHeader, layout.signalCount); !fault.isEmpty())
        return fault;
    // One character more than findHeaderFault() compares, since the fifth marks a discontinuous
    // file.
    const QByteArray reserved = main.mid(ReservedOffset, 5);
    if (reserved == "EDF+D" || reserved == "BDF+D")
        return QStringLiteral("it is a discontinuous %1 file (its data records may have gaps between "
                              "them), which is not read")
            .arg(layout.bdf ? QStringLiteral("BDF+D") : QStringLiteral("EDF+D"));
    // Empty means that no fault was found here, not that EDFlib accepts the file;
    // EDFReader::open() then falls back on the library's own reason.
    return QString();
}

#include "records/EDFLayout.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int VersionBytes = 8;
constexpr int HeaderBytesOffset = 184;
constexpr int SignalCountOffset = 252;
// Per-signal fields before "samples per data record": label, transducer, physical dimension,
// physical minimum and maximum, digital minimum and maximum, prefilter.
constexpr int BytesBeforeSampleCounts = 16 + 80 + 8 + 8 + 8 + 8 + 8 + 80;

bool field(const QByteArray &bytes, int offset, int length, qint64 &value)
{
    bool ok = false;
    value = QString::fromLatin1(bytes.mid(offset, length)).trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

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

qint64 EDFLayout::signalBytes(int signal) const
{
    return qint64(samplesPerRecord.value(signal)) * (bdf ? 3 : 2);
}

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
    layout = EDFLayout();
    layout.fileBytes = file.size();
    if (layout.fileBytes == 0)
        return QStringLiteral("the file is empty");
    const QByteArray main = file.read(MainHeaderBytes);
    const QByteArray version = main.left(VersionBytes);
    layout.bdf = version == QByteArray("\xff" "BIOSEMI");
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
    if (signalCount > MaximumSignals)
        return QStringLiteral("too many signals (%1; at most %2)").arg(signalCount).arg(MaximumSignals);
    layout.signalCount = int(signalCount);
    if (!field(main, HeaderBytesOffset, 8, layout.headerBytes)
        || layout.headerBytes != MainHeaderBytes + signalCount * SignalHeaderBytes)
        return QStringLiteral("it is not an EDF or BDF file (header size does not match %1 signals)")
            .arg(signalCount);
    if (!field(main, RecordCountOffset, RecordCountBytes, layout.declaredRecords))
        return QStringLiteral("it is not an EDF or BDF file (no data record count)");
    bool durationRead = false;
    layout.recordSeconds = QString::fromLatin1(main.mid(RecordDurationOffset, RecordDurationBytes)).trimmed().toDouble(&durationRead);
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
        if (!field(signalHeader, BytesBeforeSampleCounts * layout.signalCount + 8 * s, 8, samples)
            || samples < 1 || samples > (1 << 24))
            return QStringLiteral("signal %1 has no valid number of samples per data record")
                .arg(s + 1);
        layout.samplesPerRecord << int(samples);
        layout.recordBytes += layout.signalBytes(s);
    }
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
    if (layout.declaredRecords == -1)
        return QStringLiteral("the record was interrupted and is not completed yet (data record "
                              "count -1, %1 whole data records on disk)")
            .arg(whole);
    if (layout.declaredRecords < 1)
        return QStringLiteral("the header gives %1 data records").arg(layout.declaredRecords);
    if (layout.declaredRecords > whole)
        return rest > 0 ? QStringLiteral("the header claims %1 data records but the file ends "
                                         "inside data record %2")
                              .arg(layout.declaredRecords)
                              .arg(whole + 1)
                        : QStringLiteral("the header claims %1 data records but the file holds "
                                         "only %2")
                              .arg(layout.declaredRecords)
                              .arg(whole);
    if (layout.declaredRecords < whole || rest > 0)
        return QStringLiteral("%1 bytes follow the last of its %2 data records")
            .arg(layout.fileBytes - layout.headerBytes - layout.declaredRecords * layout.recordBytes)
            .arg(layout.declaredRecords);
    return QString();
}

#include "records/RecordRecovery.h"

#include "core/engine/RecordLog.h"
#include "records/EDFCompletion.h"
#include "records/EDFLayout.h"
#include "records/EDFRecordLength.h"
#include "records/EDFReader.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/TextHelper.h"

#include <edflib.h>

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const QString PartSuffix = QStringLiteral(".part");
const QString SpectrumSuffix = QStringLiteral(".spectrum");

using EDFCompletion::Annotation;

struct Outcome
{
    QString problem; // empty when the file was completed
    bool unfinished = false; // completed but unreadable, left with the count of an unfinished record
    bool empty = false; // killed before its first whole record: nothing to keep
    bool finished = false; // finished by its writer, only never given its name
    qint64 records = 0;
    double recordSeconds = 1; // of one EDF data record, as the header gives it
    QString detail;
};

// The record's base name: the final path without ".edf", ".raw.bdf" or ".spectrum".
QString baseName(const QString &finalPath)
{
    for (const char *suffix : {".raw.bdf", ".edf", ".bdf", ".spectrum"}) {
        if (finalPath.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return finalPath.left(finalPath.size() - int(qstrlen(suffix)));
    }
    return finalPath;
}

// The latest time a log line may carry (9999-12-31 23:59:59.999 UTC, in ms since the epoch).
// A damaged log's times beyond it, or before the epoch, are not taken: they would overflow the
// onsets' arithmetic.
constexpr qint64 LatestLogTimeMs = 253402300799999;

bool isLogTime(qint64 ms)
{
    return ms >= 0 && ms <= LatestLogTimeMs;
}

// Calls take(time, name, value) for every item of a record's ".log" in order, leaving out lines
// that are not items and times a damaged log made impossible.
template <typename Take>
void readLogItems(const QString &logPath, Take &&take)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Not trimmed: an empty value leaves the line ending in its second tab.
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int firstTab = line.indexOf(QLatin1Char('\t'));
        const int secondTab = line.indexOf(QLatin1Char('\t'), firstTab + 1);
        if (firstTab < 0 || secondTab < 0)
            continue;
        bool ok = false;
        const qint64 time = line.left(firstTab).toLongLong(&ok);
        if (!ok || !isLogTime(time))
            continue;
        take(time, line.mid(firstTab + 1, secondTab - firstTab - 1), line.mid(secondTab + 1));
    }
}

// The record's clock as its ".log" gives it for the record's last start: the time since the
// start without the paused stretches, as the writer counts it, at any time the log's clock gave.
class LoggedClock
{
public:
    // Calls item(time, name, value) with every other item of the record's last start.
    template <typename Item>
    void read(const QString &logPath, Item &&item)
    {
        readLogItems(logPath, [&](qint64 time, const QString &name, const QString &value) {
            if (name == QLatin1String("Timestamp")) { // a record (re)starts under this name
                bool ok = false;
                qint64 start = value.toLongLong(&ok);
                if (!ok || !isLogTime(start))
                    start = time;
                m_runs = {{start, -1, 0}};
                item(time, name, value);
            } else if (m_runs.isEmpty()) {
                return;
            } else if (name == QLatin1String("RECORD_PAUSE") && m_runs.last().end < 0) {
                m_runs.last().end = qMax(time, m_runs.last().start);
            } else if (name == QLatin1String("RECORD_CONTINUE") && m_runs.last().end >= 0) {
                // Bounded, so that no number of pauses in a damaged log can overflow it.
                const Run &last = m_runs.last();
                m_runs.append({time, -1, qBound(-LatestLogTimeMs, last.before + (last.end - last.start), LatestLogTimeMs)});
            } else {
                item(time, name, value);
            }
        });
    }
    bool isKnown() const { return !m_runs.isEmpty(); }
    // Recorded ms at `time`: during a pause, where the pause began.
    qint64 recordedMs(qint64 time) const
    {
        auto run = std::upper_bound(m_runs.cbegin(), m_runs.cend(), time,
                                    [](qint64 t, const Run &r) { return t < r.start; });
        if (run != m_runs.cbegin())
            --run;
        const qint64 until = run->end >= 0 ? qMin(time, run->end) : time;
        return run->before + (until - run->start);
    }

private:
    struct Run
    {
        qint64 start;
        qint64 end; // -1 while it runs
        qint64 before; // recorded ms of the runs before it
    };
    QVector<Run> m_runs;
};

// The annotations of the record's last start in its ".log", with their onsets on the record's
// clock. The raw BDF+ file takes only the filter changes; the EDF+ file takes those and the
// user's annotations.
QVector<Annotation> loggedAnnotations(const QString &logPath, bool forRawFile)
{
    QVector<std::pair<qint64, QString>> items;
    LoggedClock clock;
    clock.read(logPath, [&](qint64 time, const QString &name, const QString &value) {
        if (name == QLatin1String("Timestamp"))
            items.clear();
        else if (name == QLatin1String("Filters") || (!forRawFile && name == QLatin1String("Annotation")))
            items.append({time, value});
    });
    QVector<Annotation> annotations;
    for (const auto &item : qAsConst(items))
        annotations.append({qMax<qint64>(clock.recordedMs(item.first), 0), TextHelper::translit(item.second).toUtf8()});
    return annotations;
}

// The seconds of the EDF file's data record by the rate and channel count that the record's
// ".log" gives for its last start: a part killed before its first data record has no header to
// say them. One when the log gives no rate.
double loggedRecordSeconds(const QString &logPath)
{
    float rate = 0.0f;
    int channels = 0;
    readLogItems(logPath, [&](qint64, const QString &name, const QString &value) {
        if (name == QLatin1String("Frequency"))
            rate = value.toFloat();
        else if (name == QLatin1String("ChannelCount"))
            channels = value.toInt();
    });
    const EDFRecordLength record = EDFRecordLength::forRate(rate, channels);
    return record.samples > 0 ? record.seconds() : 1.0;
}

bool headerCutShort(const QString &part, const EDFLayout &layout)
{
    QFile file(part);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray version = file.read(8);
    const bool ours = version == QByteArray("0       ") || version == QByteArray("\xff" "BIOSEMI");
    return ours && layout.fileBytes < qMax<qint64>(layout.headerBytes, EDFLayout::MainHeaderBytes);
}

Outcome completeEdf(const QString &part, const QString &finalPath)
{
    Outcome outcome;
    EDFLayout layout;
    const QString logPath = baseName(finalPath) + QStringLiteral(".log");
    if (QFileInfo(part).size() == 0) {
        outcome.empty = true;
        outcome.recordSeconds = loggedRecordSeconds(logPath);
        return outcome;
    }
    outcome.problem = EDFLayout::read(part, layout);
    if (!outcome.problem.isEmpty()) {
        // Killed while its header went out (a wide header leaves in several pieces).
        if (headerCutShort(part, layout)) {
            outcome.problem.clear();
            outcome.empty = true;
            outcome.recordSeconds = loggedRecordSeconds(logPath);
        }
        return outcome;
    }
    if (layout.recordSeconds > 0)
        outcome.recordSeconds = layout.recordSeconds;
    const bool raw = finalPath.endsWith(QLatin1String(".raw.bdf"), Qt::CaseInsensitive);
    const QVector<Annotation> annotations = loggedAnnotations(logPath, raw);
    if (layout.declaredRecords != -1) {
        if (layout.declaredRecords < 1 || layout.bytesAfterWholeRecords() != 0
            || layout.wholeRecords() != layout.declaredRecords) {
            outcome.problem = QStringLiteral("its header gives %1 data records, not -1 (an unfinished record)")
                                  .arg(layout.declaredRecords);
            return outcome;
        }
        // Finished, but never given its name (its folder refused the rename, or the program ended
        // in between): it needs nothing else. The library writes a file's annotations after its
        // record count as it closes it: a part that lacks some of the logged ones was cut off
        // there, and is completed as an interrupted one.
        EDFReader reader(part);
        QList<edf_annotation_struct> written;
        if (reader.open()) {
            reader.getAnnotationList(written);
            if (written.size() >= annotations.size()) {
                outcome.records = layout.declaredRecords;
                outcome.finished = true;
                outcome.detail = QStringLiteral(", finished already");
                return outcome;
            }
        }
    }
    const qint64 wholeRecords = layout.wholeRecords();
    QFile file(part);
    if (!file.open(QIODevice::ReadWrite)) {
        outcome.problem = QStringLiteral("it cannot be written: ") + file.errorString();
        return outcome;
    }
    outcome.records = EDFCompletion::writtenRecords(file, layout, wholeRecords);
    if (outcome.records < 1) {
        outcome.empty = true;
        return outcome;
    }
    int lost = 0;
    // The annotations a killed writer held were never written (EDFlib writes them as it closes a
    // file), so clearing the slots first takes nothing from it, and a part that is completed
    // again at each start (one that still cannot be read) gets its annotations once.
    outcome.problem = EDFCompletion::finish(file, layout, outcome.records, annotations, true, &lost);
    if (!raw || !annotations.isEmpty()) {
        outcome.detail = QStringLiteral(", %1 annotation(s) restored").arg(annotations.size() - lost);
        if (lost > 0)
            outcome.detail += QStringLiteral(", %1 without room dropped").arg(lost);
    }
    if (outcome.records < wholeRecords)
        outcome.detail += QStringLiteral(", %1 data record(s) never written out dropped").arg(wholeRecords - outcome.records);
    if (outcome.problem.isEmpty()) {
        // Damage the completion cannot see (a garbled annotation, a changed header field) would
        // leave a finished file that no reader opens: the part is then left unfinished instead.
        EDFReader reader(part);
        if (!reader.open()) {
            file.seek(EDFLayout::RecordCountOffset);
            file.write(QByteArray("-1").leftJustified(EDFLayout::RecordCountBytes, ' '));
            file.flush();
            outcome.problem = QStringLiteral("it cannot be read even when completed: ") + reader.errorText();
            outcome.unfinished = true;
        }
    }
    return outcome;
}

void appendToLog(const QString &finalPath, const QString &text, const QString &name = QStringLiteral("Recovered"))
{
    QFile log(baseName(finalPath) + QStringLiteral(".log"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write((RecordLog::lineText(text, name, QDateTime::currentDateTime()) + QStringLiteral("\r\n")).toUtf8());
}

// Where the record's EDF file ends on the record's clock (see LoggedClock); the side files keep
// only what lies inside it. Nothing lies after an end that is not known (no completed EDF file,
// or a log without the record's start).
struct RecordEnd
{
    LoggedClock clock;
    qint64 endMs = -1;

    // Whether something at `time` on the record's clock lies after the end.
    bool isAfter(qint64 time) const { return endMs >= 0 && clock.recordedMs(time) > endMs; }

    static RecordEnd of(const QString &finalPath)
    {
        RecordEnd end;
        const QString base = baseName(finalPath);
        end.clock.read(base + QStringLiteral(".log"), [](qint64, const QString &, const QString &) {});
        EDFLayout layout;
        if (end.clock.isKnown() && EDFLayout::read(base + QStringLiteral(".edf"), layout).isEmpty()
            && layout.declaredRecords > 0 && layout.recordSeconds > 0)
            end.endMs = qint64(double(layout.declaredRecords) * layout.recordSeconds * 1000.0 + 0.5);
        return end;
    }
};

// What cutting a side file did, in words: "<name> (<n> row(s), <m> after the end of the
// record's data cut)", or "<name> removed: ..." when nothing was left; empty when nothing was cut.
QString cutText(const QString &path, qint64 kept, qint64 cut, const char *unit)
{
    const QString name = QFileInfo(path).fileName();
    if (cut == 0)
        return QString();
    if (kept == 0)
        return QStringLiteral("%1 removed: none of its %2s lies inside the record's data").arg(name, QLatin1String(unit));
    return QStringLiteral("%1 (%2 %3(s), %4 after the end of the record's data cut)").arg(name).arg(kept).arg(QLatin1String(unit)).arg(cut);
}

// The KVD table cut after its last row inside the record's data (rows are written in time order,
// their time stamp first) and after its last whole line; without a row left it is removed.
QString cutKvd(const QString &kvdPath, const RecordEnd &end)
{
    QFile file(kvdPath);
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return QString();
    const QByteArray text = file.readAll();
    const int header = text.indexOf('\n');
    if (header < 0)
        return QString();
    qint64 keep = header + 1;
    int rows = 0;
    for (int from = header + 1; from < text.size(); ++rows) {
        const int lineEnd = text.indexOf('\n', from);
        const int cellEnd = text.indexOf(';', from);
        bool ok = false;
        const qint64 time = cellEnd > from ? text.mid(from, cellEnd - from).toLongLong(&ok) : 0;
        if (lineEnd < 0 || !ok || cellEnd > lineEnd || end.isAfter(time))
            break;
        keep = lineEnd + 1;
        from = lineEnd + 1;
    }
    const int cut = int(text.mid(int(keep)).count('\n')) + (text.endsWith('\n') ? 0 : 1);
    if (keep == text.size())
        return QString();
    if (rows == 0 ? !file.remove() : !file.resize(keep))
        return QStringLiteral("%1 could not be cut: %2").arg(QFileInfo(kvdPath).fileName(), file.errorString());
    return cutText(kvdPath, rows, cut, "row");
}

// Spectrum file: "KSPX", int32 record count (-1 while recording), int32 channels, int32 values
// per channel, uint32 header length, header, then records of an int64 and 16-bit words.
struct SpectrumHead
{
    qint32 count = 0;
    qint64 dataStart = 0;
    qint64 recordBytes = 0;

    // False when the file does not begin as a spectrum file.
    bool read(QFile &file)
    {
        QDataStream stream(&file);
        char magic[4] = {};
        qint32 channels = 0, values = 0;
        quint32 headerLength = 0;
        stream.readRawData(magic, 4);
        stream >> count >> channels >> values >> headerLength;
        dataStart = 20 + qint64(headerLength);
        recordBytes = 8 + qint64(channels) * values * 2;
        return stream.status() == QDataStream::Ok && qstrncmp(magic, "KSPX", 4) == 0 && channels >= 1
               && values >= 0 && dataStart <= file.size();
    }
};

// A completed spectrum file cut after its last record inside the record's data (records are
// written in time order), its count written anew; without a record left it is removed.
QString cutSpectrum(const QString &path, const RecordEnd &end)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return QString();
    SpectrumHead head;
    if (!head.read(file) || head.count < 1 || file.size() < head.dataStart + head.count * head.recordBytes)
        return QString();
    const qint32 count = head.count;
    const qint64 dataStart = head.dataStart, recordBytes = head.recordBytes;
    QDataStream stream(&file);
    qint64 records = count;
    while (records > 0 && file.seek(dataStart + (records - 1) * recordBytes)) {
        qint64 timeMs = 0;
        stream >> timeMs;
        if (stream.status() != QDataStream::Ok || !end.isAfter(timeMs))
            break;
        --records;
    }
    if (records == count)
        return QString();
    bool cut = false;
    if (records == 0) {
        cut = file.remove();
    } else if (file.resize(dataStart + records * recordBytes) && file.seek(4)) {
        stream << qint32(records);
        cut = stream.status() == QDataStream::Ok;
    }
    if (!cut)
        return QStringLiteral("%1 could not be cut: %2").arg(QFileInfo(path).fileName(), file.errorString());
    return cutText(path, records, count - records, "record");
}

// A side file of a record whose EDF part was completed, cut to the EDF file's end; said on the
// console and in the record's log.
void cutSideFileOf(const QString &finalPath, const QString &sidePath)
{
    const RecordEnd end = RecordEnd::of(finalPath);
    const QString done = sidePath.endsWith(SpectrumSuffix) ? cutSpectrum(sidePath, end) : cutKvd(sidePath, end);
    if (done.isEmpty())
        return;
    GlobalConsole::writeLine(QStringLiteral("Interrupted record recovered: ")
                             + QDir::toNativeSeparators(QFileInfo(sidePath).absolutePath()) + QLatin1Char('/') + done);
    appendToLog(finalPath, done);
}

bool isFilteredEdf(const QString &finalPath)
{
    return finalPath.endsWith(QLatin1String(".edf"), Qt::CaseInsensitive);
}

Outcome completeSpectrum(const QString &part)
{
    Outcome outcome;
    QFile file(part);
    if (!file.open(QIODevice::ReadWrite)) {
        outcome.problem = QStringLiteral("it cannot be opened: ") + file.errorString();
        return outcome;
    }
    if (file.size() == 0) {
        outcome.empty = true;
        return outcome;
    }
    SpectrumHead head;
    if (!head.read(file)) {
        outcome.problem = QStringLiteral("it is not a spectrum record file");
        return outcome;
    }
    const qint32 count = head.count;
    const qint64 dataStart = head.dataStart, recordBytes = head.recordBytes;
    QDataStream stream(&file);
    // Finished, but never given its name: its records are looked at as an interrupted file's.
    const bool finished = count > 0 && file.size() == dataStart + count * recordBytes;
    if (count != -1 && !finished) {
        outcome.problem = QStringLiteral("its header gives %1 records, not -1").arg(count);
        return outcome;
    }
    const qint64 wholeRecords = recordBytes > 8 ? (file.size() - dataStart) / recordBytes : 0;
    // The records at the end that the system never wrote out, which a power loss leaves as zeros,
    // have no time.
    outcome.records = wholeRecords;
    while (outcome.records > 0 && file.seek(dataStart + (outcome.records - 1) * recordBytes)) {
        qint64 timeMs = 0;
        stream >> timeMs;
        if (stream.status() == QDataStream::Ok && timeMs != 0)
            break;
        stream.resetStatus();
        --outcome.records;
    }
    outcome.finished = finished && outcome.records == wholeRecords;
    if (outcome.records < wholeRecords)
        outcome.detail = QStringLiteral(", %1 record(s) never written out dropped").arg(wholeRecords - outcome.records);
    else if (finished)
        outcome.detail = QStringLiteral(", finished already");
    if (outcome.records < 1) {
        outcome.empty = true;
        return outcome;
    }
    file.seek(4);
    stream << qint32(outcome.records);
    if (!file.resize(dataStart + outcome.records * recordBytes) || !file.flush())
        outcome.problem = QStringLiteral("it cannot be written: ") + file.errorString();
    return outcome;
}


bool isRecordPart(const QString &name)
{
    for (const char *suffix : {".edf.part", ".bdf.part", ".spectrum.part"}) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

namespace RecordRecovery {

QString recoverFile(const QString &partPath)
{
    const QString finalPath = partPath.left(partPath.size() - PartSuffix.size());
    const bool spectrum = finalPath.endsWith(SpectrumSuffix, Qt::CaseInsensitive);
    // A record of this process is still being written into it (its spectrum file belongs to
    // the EDF file of the same name).
    const QString edfPart = spectrum ? baseName(finalPath) + QStringLiteral(".edf.part") : partPath;
    if (edflib_is_file_used(QFile::encodeName(edfPart).constData()))
        return QString();

    Outcome outcome;
    if (QFileInfo::exists(finalPath))
        outcome.problem = QStringLiteral("%1 exists already").arg(QFileInfo(finalPath).fileName());
    else
        outcome = spectrum ? completeSpectrum(partPath) : completeEdf(partPath, finalPath);
    if (outcome.empty) {
        // Nothing of it can be kept; its record's other files stay as they are. An EDF file's
        // data record lasts a second, or longer at a rate that is not a whole number.
        const QString whole = spectrum                     ? QStringLiteral("record")
                              : outcome.recordSeconds == 1 ? QStringLiteral("second")
                                                           : QStringLiteral("data record (%1 s)").arg(outcome.recordSeconds);
        if (!QFile::remove(partPath)) {
            GlobalConsole::writeLine(QStringLiteral("Interrupted record not recovered, left as it is: %1 "
                                                    "(it holds no whole %2 and cannot be removed)")
                                         .arg(partPath, whole));
            return QString();
        }
        const QString text = QStringLiteral("%1 removed: the record was interrupted before its first whole %2")
                                 .arg(QFileInfo(partPath).fileName(), whole);
        GlobalConsole::writeLine(QStringLiteral("Interrupted record: ") + QDir::toNativeSeparators(QFileInfo(partPath).absolutePath())
                                 + QLatin1Char('/') + text);
        appendToLog(finalPath, text);
        return QString();
    }
    if (outcome.problem.isEmpty()
        && std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(finalPath).constData()) != 0)
        outcome.problem = QStringLiteral("it cannot be renamed");
    if (!outcome.problem.isEmpty()) {
        GlobalConsole::writeLine(QStringLiteral("Interrupted record not recovered, left %1: %2 (%3)")
                                     .arg(outcome.unfinished ? QStringLiteral("unfinished") : QStringLiteral("as it is"),
                                          partPath, outcome.problem));
        return QString();
    }
    // An EDF file's length in seconds: its data records times their duration.
    const QString length = spectrum ? QString::number(outcome.records)
                                    : QString::number(double(outcome.records) * outcome.recordSeconds, 'g', 12);
    const QString summary = QStringLiteral("%1 (%2 %3%4)")
                                .arg(QFileInfo(finalPath).fileName(), length)
                                .arg(spectrum ? QStringLiteral("record(s)") : QStringLiteral("s"))
                                .arg(outcome.detail);
    GlobalConsole::writeLine(QStringLiteral("Interrupted record recovered: ") + QDir::toNativeSeparators(finalPath)
                             + QStringLiteral(" ") + summary.mid(summary.indexOf(QLatin1Char('('))));
    appendToLog(finalPath, summary);
    // The side files follow the EDF file (the spectrum part comes after it by name).
    if (spectrum && !outcome.finished)
        cutSideFileOf(finalPath, finalPath);
    else if (!outcome.finished && isFilteredEdf(finalPath))
        cutSideFileOf(finalPath, baseName(finalPath) + QStringLiteral(".kvd"));
    return finalPath;
}

QStringList cutSideFiles(const QString &edfPath)
{
    const RecordEnd end = RecordEnd::of(edfPath);
    QStringList done;
    for (const QString &cut : {cutKvd(baseName(edfPath) + QStringLiteral(".kvd"), end),
                               cutSpectrum(baseName(edfPath) + SpectrumSuffix, end)}) {
        if (cut.isEmpty())
            continue;
        appendToLog(edfPath, cut, QStringLiteral("SideFileCut"));
        done << cut;
    }
    return done;
}

QStringList recoverFolder(const QString &folder)
{
    QStringList recovered;
    if (folder.isEmpty())
        return recovered;
    const QDir dir(folder);
    // A linked part may lead out of the data folder: it is not completed.
    for (const QFileInfo &entry :
         dir.entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        if (!isRecordPart(entry.fileName()))
            continue;
        const QString path = recoverFile(entry.absoluteFilePath());
        if (!path.isEmpty())
            recovered << path;
    }
    // Records may be written into sub-folders. Hidden folders (a mental-state recording in
    // progress) and links (which may lead out of the data folder) are not entered.
    for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        recovered << recoverFolder(sub.absoluteFilePath());
    return recovered;
}

} // namespace RecordRecovery

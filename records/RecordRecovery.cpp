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

#include <cstdio>

namespace {

const QString PartSuffix = QStringLiteral(".part");
const QString SpectrumSuffix = QStringLiteral(".spectrum");

using EDFCompletion::Annotation;

struct Outcome
{
    QString problem; // empty when the file was completed
    bool unfinished = false; // completed but unreadable, left with the count of an unfinished record
    bool empty = false; // killed before its first whole record: nothing to keep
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

// The annotations of the record's last start in its ".log", with their onsets on the record's
// clock: the time since the start without the paused stretches, as the writer counts it. The raw
// BDF+ file takes only the filter changes; the EDF+ file takes those and the user's annotations.
QVector<Annotation> loggedAnnotations(const QString &logPath, bool forRawFile)
{
    QVector<Annotation> annotations;
    qint64 runStart = -1, accumulated = 0;
    bool paused = false;
    readLogItems(logPath, [&](qint64 time, const QString &name, const QString &value) {
        if (name == QLatin1String("Timestamp")) { // a record (re)starts under this name
            annotations.clear();
            bool ok = false;
            runStart = value.toLongLong(&ok);
            if (!ok || !isLogTime(runStart))
                runStart = time;
            accumulated = 0;
            paused = false;
        } else if (runStart < 0) {
            return;
        } else if (name == QLatin1String("RECORD_PAUSE") && !paused) {
            // Bounded, so that no number of pauses in a damaged log can overflow it.
            accumulated = qBound(-LatestLogTimeMs, accumulated + (time - runStart), LatestLogTimeMs);
            paused = true;
        } else if (name == QLatin1String("RECORD_CONTINUE")) {
            runStart = time;
            paused = false;
        } else if (name == QLatin1String("Filters") || (!forRawFile && name == QLatin1String("Annotation"))) {
            const qint64 onset = paused ? accumulated : accumulated + time - runStart;
            annotations.append({qMax<qint64>(onset, 0), TextHelper::translit(value).toUtf8()});
        }
    });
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

// Spectrum file: "KSPX", int32 record count (-1 while recording), int32 channels, int32 values
// per channel, uint32 header length, header, then records of an int64 and 16-bit words.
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
    QDataStream stream(&file);
    char magic[4] = {};
    qint32 count = 0, channels = 0, values = 0;
    quint32 headerLength = 0;
    stream.readRawData(magic, 4);
    stream >> count >> channels >> values >> headerLength;
    const qint64 dataStart = 20 + qint64(headerLength);
    if (stream.status() != QDataStream::Ok || qstrncmp(magic, "KSPX", 4) != 0 || channels < 1
        || values < 0 || dataStart > file.size()) {
        outcome.problem = QStringLiteral("it is not a spectrum record file");
        return outcome;
    }
    const qint64 recordBytes = 8 + qint64(channels) * values * 2;
    // Finished, but never given its name: its records are looked at as an interrupted file's.
    const bool finished = count > 0 && file.size() == dataStart + count * recordBytes;
    if (count != -1 && !finished) {
        outcome.problem = QStringLiteral("its header gives %1 records, not -1").arg(count);
        return outcome;
    }
    const qint64 wholeRecords = values > 0 ? (file.size() - dataStart) / recordBytes : 0;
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

void appendToLog(const QString &finalPath, const QString &text)
{
    QFile log(baseName(finalPath) + QStringLiteral(".log"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write((RecordLog::lineText(text, QStringLiteral("Recovered"), QDateTime::currentDateTime())
                   + QStringLiteral("\r\n"))
                      .toUtf8());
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
    return finalPath;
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

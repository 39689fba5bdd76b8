#include "records/EDFCompletion.h"

#include <QFile>

namespace {

// EDFlib keeps this many bytes of an annotation's text and drops the rest.
constexpr int MaximumAnnotationBytes = 40;

// One time-stamped annotation list (TAL) of EDF+: "+<onset>\x14<text>\x14\0".
QByteArray tal(qint64 onsetMs, const QByteArray &text)
{
    const QByteArray onset = QByteArray::number(onsetMs / 1000) + '.'
                             + QByteArray::number(onsetMs % 1000).rightJustified(3, '0');
    return '+' + onset + '\x14' + EDFCompletion::annotationText(text) + '\x14' + '\0';
}

// The onset of the first data record in ms, from its time-keeping TAL ("+0.287\x14\x14"): the
// fraction of a second the file's start time has. 0 when there is none.
qint64 firstRecordOnsetMs(QFile &file, const EDFLayout &layout, int annotationSignal)
{
    file.seek(layout.headerBytes + layout.signalOffset(annotationSignal));
    const QByteArray slot = file.read(layout.signalBytes(annotationSignal));
    const int end = slot.indexOf('\x14');
    if (!slot.startsWith('+') || end < 2)
        return 0;
    bool ok = false;
    const double seconds = slot.mid(1, end - 1).toDouble(&ok);
    return ok && seconds >= 0 && seconds < 1 ? qRound64(seconds * 1000) : 0;
}

// Bytes in use in an annotation signal: up to and including the 0 that ends its last TAL.
int usedBytes(const QByteArray &slot)
{
    for (int i = slot.size() - 1; i >= 0; --i) {
        if (slot.at(i) != '\0')
            return qMin(i + 2, slot.size());
    }
    return 0;
}

// True when `slot` begins with a data record's time-keeping TAL ("+12.5\x14\x14").
bool hasTimeKeeping(const QByteArray &slot)
{
    const int end = slot.indexOf('\x14');
    if (end < 2 || (slot.at(0) != '+' && slot.at(0) != '-') || slot.mid(end, 2) != "\x14\x14")
        return false;
    int digits = 0, points = 0;
    for (const char c : slot.mid(1, end - 1)) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && digits > 0)
            ++points;
        else
            return false;
    }
    return points <= 1 && slot.at(end - 1) != '.';
}

QVector<int> annotationSignals(const EDFLayout &layout)
{
    QVector<int> signalIndexes;
    for (int s = 0; s < layout.signalCount; ++s) {
        if (layout.isAnnotationSignal(s))
            signalIndexes << s;
    }
    return signalIndexes;
}

} // namespace

namespace EDFCompletion {

QByteArray annotationText(QByteArray utf8)
{
    if (utf8.size() > MaximumAnnotationBytes) {
        int cut = MaximumAnnotationBytes;
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80) // inside a character
            --cut;
        utf8.truncate(cut);
    }
    for (char &c : utf8) {
        if (uchar(c) < 0x20)
            c = '.';
    }
    return utf8;
}

QString finish(QFile &file, const EDFLayout &layout, qint64 records,
               const QVector<Annotation> &annotations, bool clearOld, int *lost)
{
    const QVector<int> signalIndexes = annotationSignals(layout);
    const qint64 startFractionMs =
        records > 0 && !signalIndexes.isEmpty() ? firstRecordOnsetMs(file, layout, signalIndexes.first()) : 0;
    // From the first data record on: the order EDFlib itself fills them in.
    int next = 0;
    for (qint64 r = 0; r < records && (clearOld || next < annotations.size()); ++r) {
        for (int i = 0; i < signalIndexes.size(); ++i) {
            const int s = signalIndexes.at(i);
            const qint64 offset = layout.headerBytes + r * layout.recordBytes + layout.signalOffset(s);
            file.seek(offset);
            QByteArray slot = file.read(layout.signalBytes(s));
            // A damaged record that lost its own time is left as it is: an annotation put first in
            // its slot would read as that time.
            if (i == 0 && !hasTimeKeeping(slot))
                break;
            bool changed = false;
            if (clearOld) {
                // The first annotation signal begins with the record's own time
                // ("+<t>\x14\x14\0"), which stays.
                const QByteArray before = slot;
                int keep = 0;
                if (i == 0) {
                    const int end = slot.indexOf(QByteArray("\x14\x14\0", 3));
                    keep = end < 0 ? 0 : end + 3;
                }
                slot = slot.left(keep) + QByteArray(slot.size() - keep, '\0');
                changed = slot != before;
            }
            int used = usedBytes(slot);
            while (next < annotations.size()) {
                const QByteArray text = tal(annotations.at(next).onsetMs + startFractionMs, annotations.at(next).text);
                if (used + text.size() > slot.size())
                    break;
                slot.replace(used, text.size(), text);
                used += text.size();
                changed = true;
                ++next;
            }
            if (changed) {
                file.seek(offset);
                file.write(slot);
            }
        }
    }
    if (lost)
        *lost = annotations.size() - next;
    file.seek(EDFLayout::RecordCountOffset);
    file.write(QByteArray::number(records).leftJustified(EDFLayout::RecordCountBytes, ' '));
    if (!file.resize(layout.headerBytes + records * layout.recordBytes) || !file.flush())
        return QStringLiteral("it cannot be written: ") + file.errorString();
    return QString();
}

qint64 writtenRecords(QFile &file, const EDFLayout &layout, qint64 records)
{
    const QVector<int> signalIndexes = annotationSignals(layout);
    if (signalIndexes.isEmpty())
        return records;
    const int s = signalIndexes.first();
    while (records > 0) {
        if (file.seek(layout.headerBytes + (records - 1) * layout.recordBytes + layout.signalOffset(s))
            && hasTimeKeeping(file.read(layout.signalBytes(s))))
            break;
        --records;
    }
    return records;
}

} // namespace EDFCompletion

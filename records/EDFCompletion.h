#pragma once

#include "records/EDFLayout.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QFile;

// Finishes an EDF+/BDF+ file whose writer could not: keeps its first whole data records only,
// writes their count into the header and puts annotations into the free room of the annotation
// signals. Shared by the recovery of killed records and by a writer whose disk filled up.
namespace EDFCompletion {

struct Annotation
{
    qint64 onsetMs;
    QByteArray text; // UTF-8, as stored
};

// The bytes of an annotation's text as EDFlib keeps them in a TAL: at most its 40 bytes, cut
// between two UTF-8 characters, with each control character (one would end the text) a '.'.
// Every annotation written, by EDFlib or here, goes through it, so both write the same bytes.
QByteArray annotationText(QByteArray utf8);

// `file` is open for reading and writing and laid out as `layout` says. With `clearOld` every
// annotation already in the records is removed first (the time-keeping one of each record
// stays), so annotations placed again are not doubled. Onsets count from the first data record,
// as the record's clock gave them; the file's onsets also hold the fraction of a second its
// start time has (the first record's own onset), as EDFlib writes them. Fills `lost` with the number of
// annotations that found no room; returns the reason when the file could not be written,
// else empty.
QString finish(QFile &file, const EDFLayout &layout, qint64 records,
               const QVector<Annotation> &annotations, bool clearOld, int *lost);

// How many of the first `records` data records remain once those at the end that were never
// written out are left off. A power loss can leave the room the system had given the file as
// zeros; a written record begins its first annotation signal with the time it starts at
// ("+<seconds>\x14\x14"). `records` when the file has no annotation signal.
qint64 writtenRecords(QFile &file, const EDFLayout &layout, qint64 records);

} // namespace EDFCompletion

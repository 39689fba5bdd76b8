#pragma once

#include <QString>
#include <QStringList>

// Completes the files of a record that was interrupted (the program was killed or lost power):
// "<name>.edf.part", "<name>.raw.bdf.part" and "<name>.spectrum.part". Every whole data record
// (spectrum record) on disk is kept, a trailing partial one is dropped, the record count is
// written into the header and the file gets its final name. The EDF file also gets back the
// annotations that the record's ".log" holds, as far as its annotation signals have room.
// Each recovery writes a console line and a line in the record's ".log"; a file that cannot be
// completed is left untouched and named on the console. A file killed before its first whole
// record holds nothing to keep: it is removed, with a console line and a line in the ".log".
// The side files follow the completed EDF+ file: the ".kvd" table's rows and the spectrum
// records whose time (on the record's clock, pauses left out, as the ".log" gives them) lies after
// its end are cut, so each of them belongs to a data record in the file.
// Files another writer of this process still fills are skipped.
namespace RecordRecovery {

// Every interrupted record file in the folder and its sub-folders (hidden ones and links left
// out); the final paths of the files completed.
QStringList recoverFolder(const QString &folder);
// One ".part" file; its final path, or empty when it was left as it is.
QString recoverFile(const QString &partPath);
// Cuts the ".kvd" table and the ".spectrum" file of the finished record whose EDF+ file is at
// `edfPath` to that file's end, as the recovery does, for a record stopped by a failure; each cut
// is noted in the record's ".log" and returned in words.
QStringList cutSideFiles(const QString &edfPath);

} // namespace RecordRecovery

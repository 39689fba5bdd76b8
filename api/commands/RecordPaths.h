#pragma once

#include <QString>
#include <QStringList>

// Where the recording commands may read and write: the data folder and its sub-folders, with
// links followed. Client texts never reach a file outside it.
namespace RecordPaths {

// The program's data folder, ending with "/"; empty without an application model.
QString dataFolder();

// The absolute base path (no extension) of the record a client names relative to `folder`, or by
// a full path inside it; empty when the name holds "..", or leads outside (a full path elsewhere,
// through a link).
QString resolveBase(const QString &folder, const QString &name);

// True when `path` stays inside `folder` once the links on its way (the file itself included,
// dangling ones refused) are followed; the parts that do not exist yet are taken as written.
bool staysInside(const QString &folder, const QString &path);

// True when `path` is one of the files the program keeps for itself in the data folder: a settings
// file at its top (".xml": the program's settings, the virtual devices', the mental-state actions')
// or a file of the installed web page. The API's file commands never write them, since any web page
// open in a browser on this computer can call those commands.
bool isProgramFile(const QString &path);
inline const QString ProgramFileError = QStringLiteral("The program's own files cannot be written through the API");

// True when every path of the list stays inside `folder`.
bool allStayInside(const QString &folder, const QStringList &paths);

// True when both name the same base path once the folders on their way are resolved.
bool sameBase(const QString &first, const QString &second);

// The suffixes of the files the engine writes for a record: "edf", "raw.bdf", "spectrum", "log",
// "kvd"; with the ".part" forms of the files being written as well.
const QStringList &engineSuffixes();
QStringList engineSuffixesWithParts();

// True for a plain extension (see RecordLog::isPlainExtension) that names none of the engine's
// record files in any letter case, so an attached file never replaces one of them.
bool isAttachableExtension(const QString &extension);

// The base path plus "." and each suffix.
QStringList withSuffixes(const QString &base, const QStringList &suffixes);

// The most bytes a file system takes for one file name (ext4, NTFS and most others).
constexpr int FileNameLimitBytes = 255;
// True when the file name of every path (its last part, in the file system's encoding) fits.
bool namesFit(const QStringList &paths);

} // namespace RecordPaths

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole-file access for settings files.
namespace SettingsFile {

// Replaces the file's content so that a crash or a failed write (disk full, read-only folder)
// leaves either the old file or the whole new one; false, with a log line and the system's
// reason in `error`, when the file cannot be written.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// The file's bytes; false when it cannot be opened.
bool read(const QString &path, QByteArray &bytes);

// Removes what saves killed mid-write left in the folder: the temporary files beside a settings
// file ("Settings.xml.Ab12Cd", six letters or digits after an ".xml" or ".json" name) that are
// older than a minute, so a save still running in another program is left alone. Writes a
// console line per file removed and returns their names.
QStringList removeStaleTemporaries(const QString &folder);

} // namespace SettingsFile

#pragma once

#include <QByteArray>
#include <QString>

// Whole-file access for settings files.
namespace SettingsFile {

// Replaces the file's content so that a crash leaves either the old file or the whole new one;
// false when the file cannot be written.
bool write(const QString &path, const QByteArray &bytes);
// The file's bytes; false when it cannot be opened.
bool read(const QString &path, QByteArray &bytes);

} // namespace SettingsFile

/*
 * Reads and writes settings files whole and clears out leftovers of interrupted saves. Writing
 * goes through FileUtilities::writeWholeFile, and a failure is logged here, so callers need not
 * log it again.
 */
#include "toolkit/settings/SettingsFile.h"

#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/FileUtilities.h"

namespace SettingsFile {

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (FileUtilities::writeWholeFile(path, bytes, &reason))
        return true;
    GlobalConsole::writeLine(QStringLiteral("Settings could not be saved, the earlier file is kept: ") + path
                             + QStringLiteral(" (") + reason + QLatin1Char(')'));
    // The reason is optional for the caller; on success `error` is left untouched.
    if (error)
        *error = reason;
    return false;
}

bool read(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

QStringList removeStaleTemporaries(const QString &folder)
{
    // The suffix must be exactly six characters: "Settings.xml.Ab12Cd" matches, while
    // "Settings.xml.damaged" has seven and is kept.
    static const QRegularExpression temporary(QStringLiteral("^.+\\.(xml|json)\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    constexpr int StaleAfterSeconds = 60;
    // One limit for the whole pass: at 12:00:00 a file changed at 11:59:30 stays and one changed
    // at 11:58:30 goes.
    const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-StaleAfterSeconds);
    QStringList removed;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!temporary.match(entry.fileName()).hasMatch() || entry.lastModified() > staleBefore)
            continue;
        if (QFile::remove(entry.absoluteFilePath())) {
            GlobalConsole::writeLine(QStringLiteral("Removed a settings file left by an interrupted save: ")
                                     + entry.absoluteFilePath());
            removed << entry.fileName();
        }
    }
    return removed;
}

} // namespace SettingsFile

/*
 * Keeps the log and attachment list of one record at a time, from begin through end and on until
 * the next begin. Log lines go through a single file handle, opened by the first addItem and given
 * up in end, which restores the file from that handle if its name has vanished. Attachments depend
 * on the base name alone, so they do not need an open record. One non-recursive mutex guards all
 * the state, so a method that holds it must not call a getter such as baseName.
 */
#include "core/engine/RecordLog.h"

#include "records/WriteError.h"
#include "toolkit/helpers/FileUtilities.h"

#include "toolkit/console/GlobalConsole.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// Replaces character by character, so a "\r\n" pair turns into two blanks.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
} // namespace

RecordLog::RecordLog() = default;
RecordLog::~RecordLog() = default;

void RecordLog::begin(const QString &baseName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baseName = baseName;
    m_open = true;
    // Closes a log still open from the record before; the next line opens one under the new name.
    m_file.reset();
    m_attachedFiles.clear();
}

bool RecordLog::end(QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    std::unique_ptr<QFile> file = std::move(m_file);
    // No handle means no line opened a log, so there is nothing to restore.
    if (!file || file->exists())
        return true;
    QString reason;
    if (FileUtilities::writeBack(*file, file->fileName(), &reason))
        return true;
    if (error)
        *error = notWrittenBackText(file->fileName(), reason);
    // With the name gone, this handle is what still reaches the lines, so it is kept instead of
    // closed here.
    m_removedFile = std::move(file);
    return false;
}

std::unique_ptr<QFile> RecordLog::takeRemovedFile()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_removedFile);
}

bool RecordLog::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

QString RecordLog::baseName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_baseName;
}

QString RecordLog::logPath() const
{
    // baseName takes the lock itself; locking here as well would deadlock.
    return baseName() + QStringLiteral(".log");
}

// At 1500 ms, the name "a<tab>b" with the value 3 gives the fields "1500", "a b" and "3".
QString RecordLog::lineText(const QVariant &value, const QString &name, const QDateTime &time)
{
    return QString::number(time.toMSecsSinceEpoch()) + QLatin1Char('\t') + oneLine(name)
           + QLatin1Char('\t') + oneLine(value.toString());
}

bool RecordLog::addItem(const QVariant &value, const QString &name, const QDateTime &time)
{
    // Held while writing, so lines from two threads never interleave.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || m_baseName.isEmpty())
        return false;
    // Opened by the first line, so a record without lines creates no log; Append puts new lines
    // behind what a file of that name already holds.
    if (!m_file) {
        // Readable too, for writing it back; opened again after a failure.
        auto file = std::make_unique<QFile>(m_baseName + QStringLiteral(".log"));
        if (!file->open(QIODevice::ReadWrite | QIODevice::Append))
            return false;
        m_file = std::move(file);
    }
    const QString line = lineText(value, name, time);
    GlobalConsole::writeLine(line);
    // Each line reaches the system at once: a killed record keeps its log.
    m_file->write((line + QStringLiteral("\r\n")).toUtf8());
    m_file->flush();
    return true;
}

bool RecordLog::isPlainExtension(const QString &extension)
{
    // One to four segments of at most 16 characters: "labels.txt" passes, while "../x", "a..b" and
    // a segment of 17 characters fail.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9_-]{1,16}(\\.[A-Za-z0-9_-]{1,16}){0,3}$"));
    return plain.match(extension).hasMatch();
}

bool RecordLog::attachFile(const QString &extension, const QByteArray &data)
{
    // Works on a copy of the name, so the lock is free during the file write and addItem on
    // another thread is not held up by it.
    const QString base = baseName();
    if (base.isEmpty())
        return false;
    if (!isPlainExtension(extension)) {
        GlobalConsole::writeLine(QStringLiteral("Record file refused: not a plain extension: ")
                                 + oneLine(extension));
        return false;
    }
    const QString path = base + QLatin1Char('.') + extension;
    // Written whole or not at all: an earlier file of that name survives a failed write.
    QString error;
    if (!FileUtilities::writeWholeFile(path, data, &error)) {
        GlobalConsole::writeLine(QStringLiteral("Record file could not be written: ") + path + QStringLiteral(" (")
                                 + error + QLatin1Char(')'));
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A record started meanwhile has its own files.
    if (m_baseName == base)
        m_attachedFiles.append(path);
    return true;
}

QStringList RecordLog::attachedFiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attachedFiles;
}

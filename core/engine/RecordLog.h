#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class QFile;

// The side information of a record: the event lines of its ".log" file and the files attached
// beside it. It knows the record's base name (the path without extension) from the record's
// start on, and keeps it after the stop, so files can still be attached to the last record.
// Any thread: API commands write lines and files while the engine records. The log file stays
// open while the record is, so a log removed meanwhile (its folder deleted) is written back at
// the end from the open file.
class RecordLog
{
public:
    RecordLog();
    ~RecordLog();
    // A record with this base name opens: lines are taken from now on, attached files forgotten.
    void begin(const QString &baseName);
    // The record closed: no more lines; the base name stays for attached files. A log removed
    // while the record was open is written back (false, with the reason, when it could not be:
    // takeRemovedFile then gives the open file that still reads it, for a later try).
    bool end(QString *error = nullptr);
    std::unique_ptr<QFile> takeRemovedFile();

    bool isOpen() const;
    QString baseName() const;
    QString logPath() const;

    // Appends "<ms since the epoch>\t<name>\t<value>\r\n" to the log file and the console while
    // a record is open; false when none is or the file cannot be opened.
    bool addItem(const QVariant &value, const QString &name, const QDateTime &time);

    // Writes `data` to "<base name>.<extension>" and lists the file among the record's files.
    // False without a base name, for an extension that is not a plain one (see
    // isPlainExtension) or when the file could not be written.
    bool attachFile(const QString &extension, const QByteArray &data);
    QStringList attachedFiles() const;

    // The text of one log line; tabs and line breaks inside the name and value become blanks
    // so that each item stays one line of three fields.
    static QString lineText(const QVariant &value, const QString &name, const QDateTime &time);
    // Short segments of letters, digits, "_" and "-" joined by single dots ("json", "labels.txt"):
    // nothing that leaves the record's folder or names another kind of path.
    static bool isPlainExtension(const QString &extension);

private:
    mutable std::mutex m_mutex;
    QString m_baseName;
    bool m_open = false;
    std::unique_ptr<QFile> m_file; // the open log, once its first line is written
    std::unique_ptr<QFile> m_removedFile;
    QStringList m_attachedFiles;
};

#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFile;

// Files of a record whose names were removed while they were written (their folder deleted) and
// that could not be written back when the record stopped: their open handles still read what
// they hold, and they are written back to their paths once their folder can be made again.
class RecordWriteBack
{
public:
    RecordWriteBack();
    ~RecordWriteBack();

    // Keeps the open file for `path`; nothing without a file.
    void keep(std::unique_ptr<QFile> open, const QString &path);
    // Writes back every file it can now; the paths written.
    QStringList retry();
    bool isEmpty() const { return m_pending.empty(); }

private:
    struct Pending
    {
        std::unique_ptr<QFile> file;
        QString path;
    };
    std::vector<Pending> m_pending;
};

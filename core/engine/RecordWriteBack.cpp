/*
 * Holds open files whose write-back failed and tries them again on each retry; a file leaves the
 * list, and its handle closes, only once its write has succeeded.
 */
#include "core/engine/RecordWriteBack.h"

#include "toolkit/helpers/FileUtilities.h"

#include <QFile>

#include <algorithm>

RecordWriteBack::RecordWriteBack() = default;
RecordWriteBack::~RecordWriteBack() = default;

void RecordWriteBack::keep(std::unique_ptr<QFile> open, const QString &path)
{
    if (open)
        m_pending.push_back({std::move(open), path});
}

QStringList RecordWriteBack::retry()
{
    QStringList written;
    // True marks an entry for removal, so a failed one stays for the next retry.
    const auto done = [&written](const Pending &pending) {
        if (!FileUtilities::writeBack(*pending.file, pending.path))
            return false;
        written.append(pending.path);
        return true;
    };
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), done), m_pending.end());
    return written;
}

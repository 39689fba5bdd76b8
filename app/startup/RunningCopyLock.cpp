#include "app/startup/RunningCopyLock.h"

#include "toolkit/console/GlobalConsole.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace {

// Whether another process holds the lock; anything else (a folder that cannot be written) is
// logged, and the lock is left out of the decision.
bool heldByAnother(const QLockFile &lock, const QString &path)
{
    if (lock.error() == QLockFile::LockFailedError)
        return true;
    GlobalConsole::writeLine(QStringLiteral("Cannot make the lock file %1: another copy of the program "
                                            "is found by its name alone")
                                 .arg(QDir::toNativeSeparators(path)));
    return false;
}

// A lock that names this very process was left by an earlier run that had the same process id
// (programs started first in a container do): no running copy holds it.
void dropLockOfOurOwnId(QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.isLocked() && lock.getLockInfo(&pid, &host, &application)
        && pid == QCoreApplication::applicationPid()
        && (host.isEmpty() || host == QSysInfo::machineHostName()))
        lock.removeStaleLockFile();
}

} // namespace

RunningCopyLock::RunningCopyLock(const QString &folder, const QString &name)
    : m_folder(folder),
      m_runningPath(QDir(folder).filePath(name + QStringLiteral(".lock"))),
      m_startingPath(QDir(folder).filePath(name + QStringLiteral(".start.lock"))),
      m_running(m_runningPath),
      m_starting(m_startingPath)
{
    // Held for days: only a holder that is gone makes a lock stale, never its age.
    m_running.setStaleLockTime(0);
    m_starting.setStaleLockTime(0);
}

RunningCopyLock::Claim RunningCopyLock::claim(int graceMs)
{
    QDir().mkpath(m_folder);
    dropLockOfOurOwnId(m_starting);
    dropLockOfOurOwnId(m_running);
    if (!m_starting.tryLock(0))
        return heldByAnother(m_starting, m_startingPath) ? Claim::Starting : Claim::Unavailable;
    if (m_running.tryLock(graceMs))
        return Claim::Won;
    m_starting.unlock();
    return heldByAnother(m_running, m_runningPath) ? Claim::Running : Claim::Unavailable;
}

void RunningCopyLock::checked()
{
    m_starting.unlock();
}

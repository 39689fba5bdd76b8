#include "toolkit/platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

constexpr int CommandTimeoutMs = 30000;

const ProcessList *installedList = nullptr;

const ProcessList &platformList()
{
#ifdef Q_OS_WIN
    static const TasklistProcessList list;
#else
    static const ProcfsProcessList list;
#endif
    return list;
}

QString withoutExe(const QString &name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

#ifdef Q_OS_LINUX
struct ProcfsEntry {
    qint64 pid;
    QString path;
    QString imageName;
};

// Every process whose executable link can be read, with the link's file name.
QList<ProcfsEntry> procfsEntries()
{
    QList<ProcfsEntry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        QString path = QFile::decodeName(QByteArray(target, int(length)));
        // A replaced or removed executable still runs under its old name.
        const QString deleted = QStringLiteral(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        entries.append({pid, path, QFileInfo(path).fileName()});
    }
    return entries;
}

// The parent's id from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold blanks
// and parentheses, so the fields are counted after the last ")"); -1 when unreadable.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    bool isNumber = false;
    const qint64 parent = fields.value(1).toLongLong(&isNumber);
    return isNumber ? parent : -1;
}
#endif

} // namespace

const ProcessList &ProcessList::current()
{
    return installedList ? *installedList : platformList();
}

void ProcessList::setCurrent(const ProcessList *list)
{
    installedList = list;
}

bool ProcessList::sameImageName(const QString &first, const QString &second)
{
    return withoutExe(first).compare(withoutExe(second), Qt::CaseInsensitive) == 0;
}

QStringList TasklistProcessList::runningImageNames() const
{
    QProcess tasklist;
    tasklist.start(QStringLiteral("tasklist"), {QStringLiteral("/NH"), QStringLiteral("/FO"), QStringLiteral("CSV")});
    tasklist.waitForFinished(CommandTimeoutMs);
    return parseOutput(tasklist.readAllStandardOutput());
}

void TasklistProcessList::endProcesses(const QString &imageName) const
{
    QProcess taskkill;
    taskkill.start(QStringLiteral("taskkill"), {QStringLiteral("/im"), imageName, QStringLiteral("/f")});
    taskkill.waitForFinished(CommandTimeoutMs);
}

QStringList TasklistProcessList::parseOutput(const QByteArray &output)
{
    QStringList names;
    const QStringList lines = QString::fromUtf8(output).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QStringLiteral("\","));
        if (fields.size() < 2)
            continue;
        const QString name = fields.first().mid(1).trimmed();
        if (name.contains(QLatin1Char('.')))
            names.append(name);
    }
    return names;
}

QStringList ProcfsProcessList::runningImageNames() const
{
    QStringList names;
#ifdef Q_OS_LINUX
    const qint64 self = ::getpid();
    const QList<ProcfsEntry> entries = procfsEntries();
    QString ownPath;
    for (const ProcfsEntry &entry : entries) {
        if (entry.pid == self)
            ownPath = entry.path;
    }
    for (const ProcfsEntry &entry : entries) {
        // A child that has not run its own program yet (the web engine starts its helpers so)
        // still shows this program's executable; it is no other copy.
        const bool unstartedChild = entry.path == ownPath && entry.pid != self && parentOf(entry.pid) == self;
        if (!unstartedChild)
            names.append(entry.imageName);
    }
#endif
    return names;
}

void ProcfsProcessList::endProcesses(const QString &imageName) const
{
#ifdef Q_OS_LINUX
    for (const ProcfsEntry &entry : procfsEntries()) {
        if (sameImageName(entry.imageName, imageName))
            ::kill(pid_t(entry.pid), SIGKILL);
    }
#else
    Q_UNUSED(imageName)
#endif
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The running processes of the machine, by image name (the executable's file name). Windows asks
// the "tasklist" command; Linux reads /proc. Tests may put a list of their own in place.
class ProcessList
{
public:
    virtual ~ProcessList() = default;

    // Image names of the running processes, in the order the system gives them.
    virtual QStringList runningImageNames() const = 0;
    // Ends, forcibly, every process with this image name.
    virtual void endProcesses(const QString &imageName) const = 0;

    // The list in use: the platform's own unless a test installed another.
    static const ProcessList &current();
    // Puts `list` in place (not owned); nullptr brings the platform's own back.
    static void setCurrent(const ProcessList *list);

    // Whether two image names name the same program: case is ignored, and so is a final ".exe",
    // so that Windows names and Linux names compare alike.
    static bool sameImageName(const QString &first, const QString &second);
};

// Windows: "tasklist /NH /FO CSV", "taskkill /im <name> /f".
class TasklistProcessList : public ProcessList
{
public:
    QStringList runningImageNames() const override;
    void endProcesses(const QString &imageName) const override;

    // Image names from tasklist's CSV output: the first field of each line, names with a "."
    // only (the informational lines have none).
    static QStringList parseOutput(const QByteArray &output);
};

// Linux: the file name of every /proc/<pid>/exe link (the comm field is cut at 15 characters).
// Processes whose link cannot be read (other users', kernel threads, zombies) are not listed,
// nor are this process's children that still run its executable (between fork and exec).
class ProcfsProcessList : public ProcessList
{
public:
    QStringList runningImageNames() const override;
    void endProcesses(const QString &imageName) const override;
};

#pragma once

#include <QLockFile>
#include <QString>

// Decides between copies of the program that one user starts at the same moment: each would find
// the other in the list of running programs and both would refuse to run. Two lock files in a
// folder of the user's: "<name>.lock", held by the copy that runs for as long as it runs, and
// "<name>.start.lock", held by the copy that is checking for other programs at start-up. A copy
// that finds another checking ends at once, so that the other's check no longer sees it; one
// that finds another running tells the user and waits, as the check does. A lock left by a copy
// that died is taken over (its process is gone).
class RunningCopyLock
{
public:
    enum class Claim {
        Won,        // both locks held: this copy runs once its check for other programs passes
        Starting,   // another copy is checking at this moment and will run: this one ends
        Running,    // another copy runs
        Unavailable // no lock file can be made in the folder: the check alone decides
    };

    RunningCopyLock(const QString &folder, const QString &name);

    // A copy that is closing is given `graceMs` to end before it counts as running.
    Claim claim(int graceMs);
    // The start-up check passed: copies started from now on find this one running.
    void checked();

private:
    QString m_folder;
    QString m_runningPath;
    QString m_startingPath;
    QLockFile m_running;
    QLockFile m_starting;
};

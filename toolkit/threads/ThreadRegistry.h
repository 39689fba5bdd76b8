#pragma once

#include <QList>

class QThread;

// Process-wide list of worker threads that must not outlive the program. The registry does not
// own the threads. It may be used from any thread.

// Enters a thread in the registry.
void registerThread(QThread *thread);

// The registered threads, in the order they were entered.
QList<QThread *> registeredThreads();

// Ends every registered thread that still runs and empties the registry (the thread objects are
// not deleted). Each running thread is asked to stop (interruption request and quit of its event
// loop) and waited for up to `waitMs` milliseconds in all; one that is still running then is
// terminated as a last resort, and that is logged. Logs "CLEARING THREADS <n>", one line per
// entry ("#<i>:<object name>", with "WAS UNFINISHED" for a thread that was running) and
// "Total unfinished <count>". Returns the count of threads that were still running.
int clearRegisteredThreads(int waitMs = 3000);

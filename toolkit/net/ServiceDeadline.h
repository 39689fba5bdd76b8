#pragma once

#include <QDeadlineTimer>
#include <QString>

// A time limit shared by every blocking request that the creating thread sends while the object
// lives (start-up uses one, so that slow services together cannot hold the main window back).
// A request then waits at most for what is left of it, and is not sent once it has run out.
// Scopes nest; the innermost one counts. Each object belongs to the thread that made it.
class ServiceDeadline
{
public:
    // `purpose` names the limited work in console lines ("start-up").
    ServiceDeadline(const QString &purpose, int milliseconds);
    ~ServiceDeadline();
    ServiceDeadline(const ServiceDeadline &) = delete;
    ServiceDeadline &operator=(const ServiceDeadline &) = delete;

    // How long a request of this thread may take now: ServiceConfig::requestTimeoutMs(), or less
    // within a scope; 0 when the scope's time is up.
    static int allowedMs();
    // The innermost scope's purpose; empty outside every scope.
    static QString purpose();

private:
    QString m_purpose;
    QDeadlineTimer m_deadline;
    ServiceDeadline *m_outer = nullptr;
};

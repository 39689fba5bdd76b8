/*
 * Keeps a chain of time limits for each thread: the constructor puts the object in front and the
 * destructor restores the one before, so objects must end in the reverse order of their creation,
 * as local variables do.
 */
#include "toolkit/net/ServiceDeadline.h"

#include "toolkit/net/ServiceConfig.h"

namespace {

thread_local ServiceDeadline *innermost = nullptr;

} // namespace

ServiceDeadline::ServiceDeadline(const QString &purpose, int milliseconds)
    : m_purpose(purpose), m_deadline(qMax(0, milliseconds)), m_outer(innermost)
{
    innermost = this;
}

ServiceDeadline::~ServiceDeadline()
{
    innermost = m_outer;
}

int ServiceDeadline::allowedMs()
{
    const int perRequest = ServiceConfig::requestTimeoutMs();
    if (!innermost)
        return perRequest;
    // With 30000 ms per request and 1200 ms left in the scope the result is 1200; an expired timer
    // reports 0.
    return int(qMin<qint64>(perRequest, innermost->m_deadline.remainingTime()));
}

QString ServiceDeadline::purpose()
{
    return innermost ? innermost->m_purpose : QString();
}

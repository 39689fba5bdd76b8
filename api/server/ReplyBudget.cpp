/*
 * Tracks reply bytes in two counts: the process-wide total under budgetLock, and the share this
 * thread's scope must give back. take() empties only the thread's share, so the total stays
 * charged until release() is called.
 */
#include "api/server/ReplyBudget.h"

#include <mutex>

namespace ReplyBudget {

namespace {

std::mutex budgetLock;
qint64 held = 0;

thread_local int t_scopeDepth = 0;
thread_local qint64 t_reserved = 0;

} // namespace

bool reserve(qint64 bytes, qint64 totalBytes)
{
    std::lock_guard<std::mutex> lock(budgetLock);
    // The bound is inclusive: with 80 held of 100, 20 more fit and 21 do not.
    if (held + bytes > totalBytes)
        return false;
    if (t_scopeDepth > 0) {
        held += bytes;
        t_reserved += bytes;
    }
    return true;
}

qint64 heldBytes()
{
    std::lock_guard<std::mutex> lock(budgetLock);
    return held;
}

void release(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(budgetLock);
    held -= bytes;
}

// The total already includes these bytes, so only the thread's share grows.
void adopt(qint64 bytes)
{
    if (t_scopeDepth > 0)
        t_reserved += bytes;
    else
        release(bytes);
}

Scope::Scope()
{
    ++t_scopeDepth;
}

Scope::~Scope()
{
    if (--t_scopeDepth == 0)
        release(take());
}

qint64 Scope::take()
{
    const qint64 bytes = t_reserved;
    t_reserved = 0;
    return bytes;
}

} // namespace ReplyBudget

#pragma once

#include <QtGlobal>

// The file bytes that API replies in progress hold, process-wide. A reply that carries files
// holds them several times over while it is encoded, serialised, copied to the transport and
// sent, so many clients asking at once could take the program's memory: the total is bounded,
// and a reply that would pass the bound goes without the file (the caller says so).
//
// A reservation lasts from the reading of the file until the reply has been handed to the
// transport: each transport opens a Scope around building and sending one reply on its thread.
namespace ReplyBudget {

// Takes `bytes` for the reply being built on this thread when all replies in progress then hold
// at most `totalBytes`; false (nothing taken) otherwise. Outside a Scope it only checks.
bool reserve(qint64 bytes, qint64 totalBytes);
// What all replies in progress hold now.
qint64 heldBytes();
// Gives back what another thread took and handed on (see Scope::take).
void release(qint64 bytes);
// Hands bytes taken on another thread to this thread's scope (given back at once outside one).
void adopt(qint64 bytes);

// The building and sending of one reply on this thread; what it reserved is given back when the
// outermost scope of the thread ends.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    // What this thread reserved so far, now no longer given back by the scope: for a reply that
    // another thread sends, which releases it then.
    static qint64 take();
};

} // namespace ReplyBudget

#pragma once

#include <QString>

#include <chrono>

// Why a formula is switched off, and whether and when it is tried again. The console gets the
// text in English; the windows show it in the interface's language.
struct FormulaStop {
    using Clock = std::chrono::steady_clock;
    enum Kind {
        Running,
        Overran,     // took more than its share of the step's allowance, several steps in a row
        OutOfMemory, // the process's memory grew too much while it ran
        Failed,      // the script gave an error
        Unprepared,  // its script engine could not be prepared
    };

    Kind kind = Running;
    qint64 takenMs = 0;      // Overran: the processor time of its last step
    qint64 allowanceMs = 0;  // Overran: what all formulas of a step may take together
    qint64 memoryMiB = 0;    // OutOfMemory: the growth it was allowed
    QString error;           // Failed, Unprepared: the script engine's message
    Clock::time_point retry; // Overran: when it is tried again

    bool isOff() const { return kind != Running; }
    // Only a formula that overran is tried again: an error or a memory hog stays what it is.
    bool isRetried() const { return kind == Overran; }

    // The reason, in English or in the language of the installed translators.
    QString text() const;
    QString translatedText() const;
};

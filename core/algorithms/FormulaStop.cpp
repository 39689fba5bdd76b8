/*
 * Builds the sentence for a stop from its kind and the fields that belong to that kind. The
 * English and the translated form share one function, so they differ in the lookup of the pattern
 * and in the prefix of a script error.
 */
#include "core/algorithms/FormulaStop.h"

#include <QCoreApplication>

namespace {
// The macro marks a text for the translation tools and leaves it unchanged. Its context must equal
// the one passed to translate(), or the lookup finds nothing.
struct Texts {
    const char *overran = QT_TRANSLATE_NOOP("FormulaStop", "stopped after %1 ms (all formulas together may take %2 ms per step)");
    const char *outOfMemory = QT_TRANSLATE_NOOP("FormulaStop", "out of memory (the program's memory grew by more than %1 MiB)");
    const char *unprepared = QT_TRANSLATE_NOOP("FormulaStop", "the script engine could not be prepared (%1)");
    const char *failed = QT_TRANSLATE_NOOP("FormulaStop", "script error: %1");
};

QString reason(const FormulaStop &stop, bool translated)
{
    const Texts texts;
    const auto text = [translated](const char *source) {
        return translated ? QCoreApplication::translate("FormulaStop", source) : QString::fromLatin1(source);
    };
    switch (stop.kind) {
    case FormulaStop::Running:
        return QString();
    case FormulaStop::Overran:
        // Each arg() fills the lowest marker left, so the order matters: 25 and 20 give "stopped
        // after 25 ms" and "may take 20 ms".
        return text(texts.overran).arg(stop.takenMs).arg(stop.allowanceMs);
    case FormulaStop::OutOfMemory:
        return text(texts.outOfMemory).arg(stop.memoryMiB);
    case FormulaStop::Unprepared:
        return text(texts.unprepared).arg(stop.error);
    case FormulaStop::Failed:
        // The console has always shown the script's own message alone.
        return translated ? text(texts.failed).arg(stop.error) : stop.error;
    }
    return QString();
}
} // namespace

QString FormulaStop::text() const
{
    return reason(*this, false);
}

QString FormulaStop::translatedText() const
{
    return reason(*this, true);
}

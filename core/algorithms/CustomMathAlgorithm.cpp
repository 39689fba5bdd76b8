/*
 * Runs a text formula in a script engine of its own, which is built when first needed. An
 * evaluation checks whether the formula may run, prepares the engine, puts the current values into
 * the text and runs it under the watchdog, charging the time to the step's budget. The outcome
 * gives a new value, the last value, or a stop that frees the engine. The mutex guards the stop
 * record alone, so evaluations of one formula must not overlap.
 */
#include "core/algorithms/CustomMathAlgorithm.h"

#include "core/algorithms/AlgorithmDefinition.h"
#include "core/algorithms/FormulaSandbox.h"
#include "core/algorithms/FormulaSubstitution.h"
#include "core/algorithms/ScriptWatchdog.h"
#include "toolkit/console/GlobalConsole.h"

#include <QJSEngine>

namespace {
// Preparing a fresh engine runs a long script once; it is not a formula's time.
constexpr std::chrono::milliseconds PreparationLimit{2000};
} // namespace

CustomMathAlgorithm::CustomMathAlgorithm(QString name, QString color, QString formula,
                                         QObject *parent)
    : CustomBCIAlgorithm(parent), m_name(std::move(name)), m_color(std::move(color)),
      m_formula(std::move(formula))
{
}

CustomMathAlgorithm::~CustomMathAlgorithm()
{
    // The watchdog's thread refers to the script engine: it goes first.
    m_watchdog.reset();
}

CustomMathAlgorithm *CustomMathAlgorithm::fromJson(const QString &line)
{
    const AlgorithmDefinition definition = AlgorithmDefinition::parse(line, QStringLiteral("Math"));
    if (!definition.valid)
        return nullptr;
    const QString formula = definition.object.value(QStringLiteral("func")).toString();
    if (formula.isEmpty())
        return nullptr;
    auto *algorithm = new CustomMathAlgorithm(definition.name, definition.color, formula);
    algorithm->setVisibleToControl(!definition.hidden);
    return algorithm;
}

QString CustomMathAlgorithm::substitute(const QString &formula, const QMap<QString, double> &values)
{
    return FormulaSubstitution::substitute(formula, values);
}

bool CustomMathAlgorithm::prepareEngine()
{
    // An engine that is present counts as prepared, because an error during preparation ends in
    // stop(), which deletes it. After a stop, a retry builds a fresh one here.
    if (m_engine)
        return true;
    m_engine = new QJSEngine(this);
    m_watchdog = std::make_unique<ScriptWatchdog>(m_engine);
    const QJSValue prepared = m_watchdog->evaluate(FormulaSandbox::preparationScript(), PreparationLimit);
    if (!prepared.isError())
        return true;
    // Never evaluate in an engine that still holds what the time limit cannot stop.
    FormulaStop unprepared;
    unprepared.kind = FormulaStop::Unprepared;
    unprepared.error = prepared.toString();
    stop(unprepared);
    return false;
}

bool CustomMathAlgorithm::tryAgain(FormulaStop::Clock::time_point now)
{
    // This copy is taken and the lock released before keepStopped() locks the same mutex, which
    // cannot be locked twice by one thread.
    const FormulaStop stopped = switchedOff();
    if (!stopped.isOff())
        return true;
    if (!stopped.isRetried() || now < stopped.retry)
        return false;
    // A default FormulaStop has the kind Running, which switches the formula on. The counter then
    // starts at 2 of 3, so one overrun reaches 3, while a run that finishes in time sets it back
    // to 0.
    keepStopped(FormulaStop());
    // On trial: one more overrun switches it off again.
    m_overruns = OverrunsToSwitchOff - 1;
    GlobalConsole::writeLine(QStringLiteral("Formula of \"%1\" is tried again: %2").arg(m_name, m_formula));
    return true;
}

double CustomMathAlgorithm::evaluate(StepBudget &budget)
{
    // The retry test comes first, so a formula that is switched off does not get an engine built
    // for it.
    if (!tryAgain(budget.now) || !prepareEngine())
        return 0.0;
    // Formulas evaluated earlier in the step may have used up the budget. That is not counted as
    // an overrun of this one.
    if (budget.remaining.count() <= 0)
        return m_lastValue;
    const QString expression = substitute(m_formula, currentValues());
    const QJSValue result = m_watchdog->evaluate(expression, budget.remaining);
    const std::chrono::microseconds taken = m_watchdog->lastTime();
    // This may fall below zero: 5 ms left and 6 ms taken leave -1 ms, which the test above catches
    // for the next formula.
    budget.remaining -= taken;
    // Any run uses up the first evaluation, including one that is interrupted, and a later retry
    // does not bring it back.
    const bool first = !m_evaluated;
    m_evaluated = true;
    FormulaStop stopped;
    switch (m_watchdog->lastOutcome()) {
    case ScriptWatchdog::Outcome::TimedOut:
        // With a limit of 3, the first and second overrun in a row keep the last value and the
        // third goes on to the stop.
        if (++m_overruns < OverrunsToSwitchOff)
            return m_lastValue;
        stopped.kind = FormulaStop::Overran;
        stopped.takenMs = std::chrono::duration_cast<std::chrono::milliseconds>(taken).count();
        stopped.allowanceMs = StepAllowance.count();
        stopped.retry = budget.now + RetryAfter;
        stop(stopped);
        return 0.0;
    case ScriptWatchdog::Outcome::OutOfMemory:
        stopped.kind = FormulaStop::OutOfMemory;
        stopped.memoryMiB = ScriptWatchdog::MemoryLimitBytes >> 20;
        stop(stopped);
        return 0.0;
    case ScriptWatchdog::Outcome::Finished:
        break;
    }
    m_overruns = 0;
    if (result.isError()) {
        // The engine is kept here and no stop is recorded, so the next step runs the formula
        // again; the same error is final then.
        if (first && result.errorType() == QJSValue::ReferenceError) {
            GlobalConsole::writeLine(QStringLiteral("Formula of \"%1\" gives no value yet: %2 (%3)")
                                         .arg(m_name, result.toString(), m_formula));
            return 0.0;
        }
        stopped.kind = FormulaStop::Failed;
        // The message is taken as text before stop(), since the script value loses its content
        // with the engine.
        stopped.error = result.toString();
        stop(stopped);
        return 0.0;
    }
    // Script conversion rules apply: the text "12" gives 12, and a formula that ends in undefined
    // gives NaN.
    m_lastValue = result.toNumber();
    return m_lastValue;
}

double CustomMathAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &, float)
{
    StepBudget budget;
    return evaluate(budget);
}

FormulaStop CustomMathAlgorithm::switchedOff() const
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_stop;
}

void CustomMathAlgorithm::keepStopped(const FormulaStop &stop)
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stop = stop;
}

void CustomMathAlgorithm::stop(FormulaStop stop)
{
    keepStopped(stop);
    const QString after = stop.isRetried()
                              ? QStringLiteral("it is tried again in %1 s").arg(RetryAfter.count())
                              : QStringLiteral("it runs again once its text is changed");
    GlobalConsole::writeLine(QStringLiteral("Formula of \"%1\" switched off: %2; %3: %4")
                                 .arg(m_name, stop.text(), after, m_formula));
    // What the formula built is freed with its engine.
    m_watchdog.reset();
    // The watchdog has to be gone before this, as in the destructor. The null pointer then tells
    // prepareEngine() to build a new engine.
    delete m_engine;
    m_engine = nullptr;
}

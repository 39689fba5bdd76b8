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
    if (m_engine)
        return true;
    m_engine = new QJSEngine(this);
    m_watchdog = std::make_unique<ScriptWatchdog>(m_engine);
    const QJSValue prepared = m_watchdog->evaluate(FormulaSandbox::preparationScript(), PreparationLimit);
    if (!prepared.isError())
        return true;
    // Never evaluate in an engine that still holds what the time limit cannot stop.
    stop(QStringLiteral("the script engine could not be prepared (%1)").arg(prepared.toString()));
    return false;
}

double CustomMathAlgorithm::evaluate(StepBudget &budget)
{
    if (!stopReason().isEmpty() || !prepareEngine())
        return 0.0;
    if (budget.remaining.count() <= 0)
        return m_lastValue;
    const QString expression = substitute(m_formula, currentValues());
    const QJSValue result = m_watchdog->evaluate(expression, budget.remaining);
    const std::chrono::microseconds taken = m_watchdog->lastTime();
    budget.remaining -= taken;
    const bool first = !m_evaluated;
    m_evaluated = true;
    switch (m_watchdog->lastOutcome()) {
    case ScriptWatchdog::Outcome::TimedOut:
        stop(QStringLiteral("stopped after %1 ms (all formulas together may take %2 ms per step)")
                 .arg(std::chrono::duration_cast<std::chrono::milliseconds>(taken).count())
                 .arg(StepAllowance.count()));
        return 0.0;
    case ScriptWatchdog::Outcome::OutOfMemory:
        stop(QStringLiteral("out of memory (the program's memory grew by more than %1 MiB)")
                 .arg(ScriptWatchdog::MemoryLimitBytes >> 20));
        return 0.0;
    case ScriptWatchdog::Outcome::Finished:
        break;
    }
    if (result.isError()) {
        if (first && result.errorType() == QJSValue::ReferenceError) {
            GlobalConsole::writeLine(QStringLiteral("Formula of \"%1\" gives no value yet: %2 (%3)")
                                         .arg(m_name, result.toString(), m_formula));
            return 0.0;
        }
        stop(result.toString());
        return 0.0;
    }
    m_lastValue = result.toNumber();
    return m_lastValue;
}

double CustomMathAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &, float)
{
    StepBudget budget;
    return evaluate(budget);
}

QString CustomMathAlgorithm::stopReason() const
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_stopReason;
}

void CustomMathAlgorithm::keepStopped(const QString &reason)
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stopReason = reason;
}

void CustomMathAlgorithm::stop(const QString &reason)
{
    keepStopped(reason);
    GlobalConsole::writeLine(QStringLiteral("Formula of \"%1\" switched off: %2; it runs again once its text is changed: %3")
                                 .arg(m_name, reason, m_formula));
    // What the formula built is freed with its engine.
    m_watchdog.reset();
    delete m_engine;
    m_engine = nullptr;
}

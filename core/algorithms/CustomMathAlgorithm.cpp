#include "core/algorithms/CustomMathAlgorithm.h"

#include "core/algorithms/AlgorithmDefinition.h"
#include "core/algorithms/FormulaSandbox.h"
#include "core/algorithms/FormulaSubstitution.h"
#include "core/algorithms/ScriptWatchdog.h"
#include "toolkit/console/GlobalConsole.h"

#include <QJSEngine>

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
    const QJSValue prepared = m_watchdog->evaluate(FormulaSandbox::preparationScript(), EvaluationTimeLimitMs * 10);
    if (!prepared.isError())
        return true;
    // Never evaluate in an engine that still holds what the time limit cannot stop.
    reportOnce(QStringLiteral("Formula of \"%1\" not evaluated: the script engine could not be prepared (%2)")
                   .arg(m_name, prepared.toString()));
    m_watchdog.reset();
    delete m_engine;
    m_engine = nullptr;
    return false;
}

double CustomMathAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &, float)
{
    if (!prepareEngine())
        return 0.0;
    const QString expression = substitute(m_formula, currentValues());
    const QJSValue result = m_watchdog->evaluate(expression, EvaluationTimeLimitMs);
    if (result.isError()) {
        // The formula as written: with the values filled in, the text would differ every block.
        reportOnce(QStringLiteral("Formula of \"%1\" gives no value: %2 (%3)")
                       .arg(m_name, result.toString(), m_formula));
        return 0.0;
    }
    m_lastReport.clear();
    return result.toNumber();
}

// Once per fault, not once per block.
void CustomMathAlgorithm::reportOnce(const QString &text)
{
    if (text == m_lastReport)
        return;
    m_lastReport = text;
    GlobalConsole::writeLine(text);
}

#include "core/algorithms/CustomMathAlgorithm.h"

#include "core/algorithms/AlgorithmDefinition.h"
#include "core/algorithms/ScriptWatchdog.h"
#include "toolkit/console/GlobalConsole.h"

#include <QJSEngine>
#include <QSet>

#include <cmath>

namespace {

// The members of Math a formula may name.
const QSet<QString> &mathMembers()
{
    static const QSet<QString> members = {
        QStringLiteral("abs"),    QStringLiteral("acos"),  QStringLiteral("acosh"),
        QStringLiteral("asin"),   QStringLiteral("asinh"), QStringLiteral("atan"),
        QStringLiteral("atanh"),  QStringLiteral("atan2"), QStringLiteral("cbrt"),
        QStringLiteral("ceil"),   QStringLiteral("cos"),   QStringLiteral("cosh"),
        QStringLiteral("exp"),    QStringLiteral("expm1"), QStringLiteral("floor"),
        QStringLiteral("fround"), QStringLiteral("hypot"), QStringLiteral("log"),
        QStringLiteral("log1p"),  QStringLiteral("log10"), QStringLiteral("log2"),
        QStringLiteral("max"),    QStringLiteral("min"),   QStringLiteral("pow"),
        QStringLiteral("round"),  QStringLiteral("sign"),  QStringLiteral("sin"),
        QStringLiteral("sinh"),   QStringLiteral("sqrt"),  QStringLiteral("tan"),
        QStringLiteral("tanh"),   QStringLiteral("trunc"), QStringLiteral("E"),
        QStringLiteral("LN2"),    QStringLiteral("LN10"),  QStringLiteral("LOG2E"),
        QStringLiteral("LOG10E"), QStringLiteral("PI"),    QStringLiteral("SQRT1_2"),
        QStringLiteral("SQRT2"),
    };
    return members;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isIdentifierChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char('_') || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Skips a decimal number (digits, an optional fraction, an optional exponent) starting at i;
// false when there is none.
bool skipNumber(const QString &text, int &i)
{
    const int start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    if (i - start == 1 && text[start] == QLatin1Char('.'))
        return false; // a lone dot
    if (i == start)
        return false;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j >= text.size() || !isDigit(text[j]))
            return false;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        i = j;
    }
    return true;
}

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
    QString text = formula;
    for (auto it = values.constEnd(); it != values.constBegin();) {
        --it;
        if (it.key().isEmpty())
            continue;
        QString number = QString::number(it.value(), 'g', 6);
        // "5-(-2)", not "5--2", which is no arithmetic.
        if (number.startsWith(QLatin1Char('-')))
            number = QLatin1Char('(') + number + QLatin1Char(')');
        text.replace(it.key(), number, Qt::CaseInsensitive);
    }
    return text;
}

bool CustomMathAlgorithm::isPlainArithmetic(const QString &expression)
{
    static const QString operators = QStringLiteral("+-*/%(),<>!?:&|");
    static const QString comparisonStarts = QStringLiteral("=!<>");
    static const QString mathPrefix = QStringLiteral("Math.");
    int i = 0;
    while (i < expression.size()) {
        const QChar c = expression[i];
        if (c.isSpace() || operators.contains(c)) {
            ++i;
        } else if (c == QLatin1Char('=')) {
            // Only within == != <= >= (and === !==): no assignment, no arrow function.
            const bool afterComparison = i > 0 && comparisonStarts.contains(expression[i - 1]);
            const bool beforeEquals = i + 1 < expression.size() && expression[i + 1] == QLatin1Char('=');
            if (!afterComparison && !beforeEquals)
                return false;
            ++i;
        } else if (isDigit(c) || c == QLatin1Char('.')) {
            if (!skipNumber(expression, i))
                return false;
            if (i < expression.size() && isIdentifierChar(expression[i]))
                return false; // "2x", "1e"
        } else if (expression.midRef(i, mathPrefix.size()) == mathPrefix) {
            i += mathPrefix.size();
            const int start = i;
            while (i < expression.size() && isIdentifierChar(expression[i]))
                ++i;
            if (!mathMembers().contains(expression.mid(start, i - start)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

double CustomMathAlgorithm::internalProcessSpectrum(QVector<QVector<float>> &, float)
{
    const QString expression = substitute(m_formula, currentValues());
    if (!isPlainArithmetic(expression)) {
        // The formula as written: with the values filled in, the text would differ every block.
        reportOnce(QStringLiteral("Formula of \"%1\" refused: %2 is not plain arithmetic")
                       .arg(m_name, m_formula));
        return 0.0;
    }
    if (!m_engine) {
        m_engine = new QJSEngine(this);
        m_watchdog = std::make_unique<ScriptWatchdog>(m_engine);
    }
    const QJSValue result = m_watchdog->evaluate(expression, EvaluationTimeLimitMs);
    if (result.isError()) {
        reportOnce(QStringLiteral("Formula of \"%1\" gives no value: %2")
                       .arg(m_name, result.toString()));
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

#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"

#include <memory>

class QJSEngine;
class ScriptWatchdog;

// A formula over the latest results of the other algorithms: every algorithm name in the formula
// is replaced by its current value, and the text is evaluated as a script expression.
//
// Formulas come from the settings file and from the maker's service, and run on the engine's
// thread inside its block step, so only plain arithmetic is evaluated: after the names are
// replaced, the text may hold numbers, the operators + - * / %, comparisons, ?:, && || !,
// parentheses, commas and the functions and constants of Math. Anything else gives 0 (with a
// console line naming the algorithm), and an evaluation that runs longer than
// EvaluationTimeLimitMs is interrupted (giving 0 as well).
class CustomMathAlgorithm : public CustomBCIAlgorithm
{
    Q_OBJECT
public:
    static constexpr int EvaluationTimeLimitMs = 200;

    CustomMathAlgorithm(QString name, QString color, QString formula, QObject *parent = nullptr);
    ~CustomMathAlgorithm() override;

    // {"type": "Math", "name", "color", "func", "hidden"}; null for anything else.
    static CustomMathAlgorithm *fromJson(const QString &line);

    QString name() const override { return m_name; }
    QString color() const override { return m_color; }
    CustomBCIAlgorithm_DataType dataType() const override { return DataType_Spectrum; }
    QString formula() const { return m_formula; }

    // The formula with every key replaced (case ignored) by its value ('g', 6 digits; negative
    // values in parentheses), the last key in sorted order first, so a longer name is replaced
    // before a shorter one that is its prefix.
    static QString substitute(const QString &formula, const QMap<QString, double> &values);
    // True when the text holds nothing but numbers, + - * / %, comparisons (< > <= >= == !=
    // === !==), ? :, & | ! (so && || too), parentheses, commas, blanks and Math functions and
    // constants.
    static bool isPlainArithmetic(const QString &expression);

    // The value of the formula over the current values (the arguments are not used).
    double internalProcessSpectrum(QVector<QVector<float>> &spectra, float frequencyStep) override;

private:
    void reportOnce(const QString &text);

    QString m_name;
    QString m_lastReport;
    QString m_color;
    QString m_formula;
    QJSEngine *m_engine = nullptr;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
};

#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"

#include <chrono>
#include <memory>
#include <mutex>

class QJSEngine;
class ScriptWatchdog;

// A formula over the latest results of the other algorithms: every algorithm name standing whole
// in the formula is replaced by its current value, and the text is evaluated by a script engine
// of its own (any script: statements, variables, arrays, texts, Math...). The engine has no file,
// network or process access; what the time limit cannot stop is taken out of it (FormulaSandbox).
//
// A formula that fails, or that the watchdog interrupts (it took more than its share of the
// step's allowance, or the process's memory grew by more than ScriptWatchdog::MemoryLimitBytes
// meanwhile), is switched off at once: a console line names it and says why, its script engine
// and what that held are freed, and from then on it gives 0 without being run. Only a
// ReferenceError at the first evaluation is not final: the algorithms after it in the list have
// no value yet then.
class CustomMathAlgorithm : public CustomBCIAlgorithm
{
    Q_OBJECT
public:
    // The processor time all formulas of one spectrum step may take together.
    static constexpr std::chrono::milliseconds StepAllowance{20};

    // What is left of the step's allowance; each evaluation takes its processor time from it.
    struct StepBudget {
        std::chrono::microseconds remaining = StepAllowance;
    };

    CustomMathAlgorithm(QString name, QString color, QString formula, QObject *parent = nullptr);
    ~CustomMathAlgorithm() override;

    // {"type": "Math", "name", "color", "func", "hidden"}; null for anything else.
    static CustomMathAlgorithm *fromJson(const QString &line);

    QString name() const override { return m_name; }
    QString color() const override { return m_color; }
    CustomBCIAlgorithm_DataType dataType() const override { return DataType_Spectrum; }
    QString formula() const { return m_formula; }

    // The formula with every name replaced by its value (FormulaSubstitution).
    static QString substitute(const QString &formula, const QMap<QString, double> &values);

    // The value of the formula over the current values, within what is left of the step's
    // allowance. When nothing is left, it is not run and keeps its last value.
    double evaluate(StepBudget &budget);
    // The same with a whole allowance (the arguments are not used).
    double internalProcessSpectrum(QVector<QVector<float>> &spectra, float frequencyStep) override;

    // Why the formula was switched off; empty while it runs. Any thread may ask.
    QString stopReason() const;
    // Switches it off without running it, for a text switched off before (no console line).
    void keepStopped(const QString &reason);

private:
    bool prepareEngine();
    void stop(const QString &reason);

    QString m_name;
    QString m_color;
    QString m_formula;
    QJSEngine *m_engine = nullptr;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    bool m_evaluated = false;
    double m_lastValue = 0.0;
    mutable std::mutex m_stopMutex;
    QString m_stopReason;
};

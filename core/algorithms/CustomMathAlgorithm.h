#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"
#include "core/algorithms/FormulaStop.h"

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
// A formula that fails, or that the watchdog interrupts because the process's memory grew by more
// than ScriptWatchdog::MemoryLimitBytes meanwhile, is switched off at once: a console line names
// it and says why, its script engine and what that held are freed, and from then on it gives 0
// without being run. Only a ReferenceError at the first evaluation is not final: the algorithms
// after it in the list have no value yet then.
//
// One that the watchdog interrupts for taking more than its share of the step's allowance keeps
// its last value; only OverrunsToSwitchOff such steps in a row switch it off (one slow step under
// load is not its fault). It is tried again RetryAfter later: back in time it stays on, while one
// more overrun switches it off again at once, so a runaway one costs a step's allowance that often.
class CustomMathAlgorithm : public CustomBCIAlgorithm
{
    Q_OBJECT
public:
    // The processor time all formulas of one spectrum step may take together.
    static constexpr std::chrono::milliseconds StepAllowance{20};

    static constexpr int OverrunsToSwitchOff = 3;
    static constexpr std::chrono::seconds RetryAfter{30};

    // What is left of the step's allowance; each evaluation takes its processor time from it.
    // `now` tells when a formula switched off for overrunning is due to be tried again.
    struct StepBudget {
        std::chrono::microseconds remaining = StepAllowance;
        FormulaStop::Clock::time_point now = FormulaStop::Clock::now();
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

    // Why the formula was switched off (Running while it runs). Any thread may ask.
    FormulaStop switchedOff() const;
    // The same in English; empty while it runs.
    QString stopReason() const { return switchedOff().text(); }
    // Switches it off without running it, for a text switched off before (no console line).
    void keepStopped(const FormulaStop &stop);

private:
    bool prepareEngine();
    void stop(FormulaStop stop);
    // A formula switched off for overrunning whose time has come runs again, on trial.
    bool tryAgain(FormulaStop::Clock::time_point now);

    QString m_name;
    QString m_color;
    QString m_formula;
    QJSEngine *m_engine = nullptr;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    bool m_evaluated = false;
    double m_lastValue = 0.0;
    int m_overruns = 0; // steps in a row that took more than their share
    mutable std::mutex m_stopMutex;
    FormulaStop m_stop;
};

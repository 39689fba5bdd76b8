#pragma once

#include "core/algorithms/CustomBCIAlgorithm.h"

#include <memory>

class QJSEngine;
class ScriptWatchdog;

// A formula over the latest results of the other algorithms: every algorithm name standing whole
// in the formula is replaced by its current value, and the text is evaluated by a script engine
// of its own (any script: statements, variables, arrays, texts, Math...). The engine has no file,
// network or process access; an evaluation that runs longer than EvaluationTimeLimitMs is
// interrupted, and what the time limit cannot stop is taken out of the engine (FormulaSandbox).
// A formula that fails gives 0, with a console line naming the algorithm.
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

    // The formula with every name replaced by its value (FormulaSubstitution).
    static QString substitute(const QString &formula, const QMap<QString, double> &values);

    // The value of the formula over the current values (the arguments are not used).
    double internalProcessSpectrum(QVector<QVector<float>> &spectra, float frequencyStep) override;

private:
    bool prepareEngine();
    void reportOnce(const QString &text);

    QString m_name;
    QString m_lastReport;
    QString m_color;
    QString m_formula;
    QJSEngine *m_engine = nullptr;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
};

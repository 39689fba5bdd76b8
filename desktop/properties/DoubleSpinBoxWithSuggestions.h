#pragma once

#include <QDoubleSpinBox>
#include <QList>

// A number spin box that steps along a list of suggested values (the nearest suggestion, then the
// next one in the step's direction) instead of by its single step, when it has suggestions.
class DoubleSpinBoxWithSuggestions : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DoubleSpinBoxWithSuggestions(QWidget *parent = nullptr);

    void setSuggestions(const QList<double> &suggestions);
    QList<double> suggestions() const { return m_suggestions; }
    // Trailing zeros are dropped down to this many decimals; -1 keeps them all.
    void setMinimumShownDecimals(int decimals) { m_minimumShownDecimals = decimals; }

    void stepBy(int steps) override;
    QString textFromValue(double value) const override;

private:
    QList<double> m_suggestions;
    int m_minimumShownDecimals = -1;
};

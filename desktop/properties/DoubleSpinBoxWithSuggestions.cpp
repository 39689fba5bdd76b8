/*
 * Adapts a number spin box in two ways: stepping can follow a list of values, and the shown text
 * can lose trailing zeros while the value keeps its decimals.
 */
#include "desktop/properties/DoubleSpinBoxWithSuggestions.h"

#include <algorithm>
#include <cmath>
#include <limits>

DoubleSpinBoxWithSuggestions::DoubleSpinBoxWithSuggestions(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

void DoubleSpinBoxWithSuggestions::setSuggestions(const QList<double> &suggestions)
{
    m_suggestions = suggestions;
}

void DoubleSpinBoxWithSuggestions::stepBy(int steps)
{
    if (m_suggestions.isEmpty()) {
        QDoubleSpinBox::stepBy(steps);
        return;
    }
    // A tie keeps the earlier entry, and the clamp stops at the ends: with 1, 2, 5 and value 2.4,
    // one step up finds 2 and sets 5; another stays at 5.
    int nearest = 0;
    double distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m_suggestions.size(); ++i) {
        const double candidate = std::abs(m_suggestions.at(i) - value());
        if (candidate < distance) {
            distance = candidate;
            nearest = i;
        }
    }
    const int index = std::clamp(nearest + steps, 0, int(m_suggestions.size()) - 1);
    setValue(m_suggestions.at(index));
}

QString DoubleSpinBoxWithSuggestions::textFromValue(double value) const
{
    QString text = QDoubleSpinBox::textFromValue(value);
    if (m_minimumShownDecimals < 0)
        return text;
    const int point = text.indexOf(locale().decimalPoint());
    if (point < 0)
        return text;
    int end = text.size();
    while (end - point - 1 > m_minimumShownDecimals && text.at(end - 1) == QLatin1Char('0'))
        --end;
    // With a minimum of 0, "2.000" is cut to "2." and then loses the bare point too.
    if (end == point + 1)
        --end;
    return text.left(end);
}

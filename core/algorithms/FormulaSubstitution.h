#pragma once

#include <QMap>
#include <QString>

// Fills the current values of the algorithms into a formula's text. A name is replaced only where
// it stands whole, as the script reads it: not inside a longer identifier, a number literal
// ("e" in 1e2), a string or a comment, and not as a member after "." (Math.PI stays Math.PI).
// Names are matched ignoring case; where several match at one place, the longest wins.
namespace FormulaSubstitution {

// The formula with every whole name replaced by its value ('g', 6 digits; a negative value in
// parentheses; NaN and infinities as the script names them).
QString substitute(const QString &formula, const QMap<QString, double> &values);

// The value as it is written into a formula.
QString valueText(double value);

} // namespace FormulaSubstitution

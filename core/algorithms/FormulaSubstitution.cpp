/*
 * Replaces names in a formula by number texts in one pass from left to right. At each position it
 * copies quoted texts, comments and number literals whole, then tries the names, and otherwise
 * copies a whole word or a single character. The helpers return the end of what they recognise,
 * and the main loop continues from there.
 */
#include "core/algorithms/FormulaSubstitution.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace FormulaSubstitution {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The end of the string, template or comment that starts at i, or i when none starts there.
int skipQuotedOrComment(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
        int j = i + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the text.
        // That step can pass the end of an unfinished text, which the min() below corrects.
        while (j < text.size() && text.at(j) != c)
            j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
        return std::min(j + 1, int(text.size()));
    }
    if (c == QLatin1Char('/') && i + 1 < text.size()) {
        if (text.at(i + 1) == QLatin1Char('/')) {
            const int end = text.indexOf(QLatin1Char('\n'), i);
            return end < 0 ? text.size() : end;
        }
        if (text.at(i + 1) == QLatin1Char('*')) {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            return end < 0 ? text.size() : end + 2;
        }
    }
    return i;
}

// The end of the number literal at i (digits, letters, dots, and a sign after a decimal exponent).
int skipNumber(const QString &text, int i)
{
    // In "1e+5" the sign belongs to the number, but in "0xE+1" the E is a digit and the plus an
    // operator. A zero followed by a letter therefore switches the sign rule off.
    const bool decimal = !(text.at(i) == QLatin1Char('0') && i + 1 < text.size() && text.at(i + 1).isLetter());
    int j = i;
    while (j < text.size()) {
        const QChar c = text.at(j);
        if (isIdentifierChar(c) || c == QLatin1Char('.')) {
            ++j;
        } else if (decimal && (c == QLatin1Char('+') || c == QLatin1Char('-'))
                   && (text.at(j - 1) == QLatin1Char('e') || text.at(j - 1) == QLatin1Char('E'))) {
            ++j;
        } else {
            break;
        }
    }
    return j;
}

// True when the text before i, blanks skipped, ends in a member access ("." or "?.", not "...").
bool afterMemberDot(const QString &text, int i)
{
    int j = i - 1;
    while (j >= 0 && text.at(j).isSpace())
        --j;
    if (j < 0 || text.at(j) != QLatin1Char('.'))
        return false;
    return j == 0 || text.at(j - 1) != QLatin1Char('.');
}

} // namespace

QString valueText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("(-Infinity)");
    // Six significant digits are kept: 1234567 becomes "1.23457e+06", which a script reads as a
    // number.
    const QString number = QString::number(value, 'g', 6);
    // "5-(-2)", not "5--2", which is a decrement.
    return number.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + number + QLatin1Char(')') : number;
}

QString substitute(const QString &formula, const QMap<QString, double> &values)
{
    QStringList names;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.key().isEmpty())
            names << it.key();
    }
    // Longer names are tried first, so "Alpha 2" is not taken for "Alpha" followed by a 2. Equal
    // lengths keep the order of the map, which settles which of two names differing only in case
    // is used.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });

    QString text;
    int i = 0;
    while (i < formula.size()) {
        // This comes before the names, so a name within quotes stays as written, also inside a
        // placeholder of a template text.
        const int quotedEnd = skipQuotedOrComment(formula, i);
        if (quotedEnd > i) {
            text += formula.midRef(i, quotedEnd - i);
            i = quotedEnd;
            continue;
        }
        const QChar c = formula.at(i);
        const bool afterIdentifier = i > 0 && isIdentifierChar(formula.at(i - 1));
        const bool numberStarts = isDigit(c) || (c == QLatin1Char('.') && i + 1 < formula.size() && isDigit(formula.at(i + 1)));
        // A digit after an identifier character, as in "x1", belongs to that word and starts no
        // number. Copying numbers whole keeps a name such as "e5" from being found in "1e5".
        if (!afterIdentifier && numberStarts) {
            const int end = skipNumber(formula, i);
            text += formula.midRef(i, end - i);
            i = end;
            continue;
        }
        const QString *match = nullptr;
        // With names "Alpha" and "max" and Alpha at 2.5, "Math.max(Alpha, 1)" becomes
        // "Math.max(2.5, 1)": the max after the dot is a member and stays.
        if (!(afterIdentifier && isIdentifierChar(c)) && !afterMemberDot(formula, i)) {
            for (const QString &name : qAsConst(names)) {
                // Near the end of the formula the piece is shorter than the name, so the
                // comparison fails without a range check.
                if (formula.midRef(i, name.size()).compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                const int end = i + name.size();
                // A name ending in an identifier character must not run on into one.
                if (end < formula.size() && isIdentifierChar(name.back()) && isIdentifierChar(formula.at(end)))
                    continue;
                match = &name;
                break;
            }
        }
        if (match) {
            // The position moves on in the formula, not in the result, so an inserted value is not
            // searched for names again.
            text += valueText(values.value(*match));
            i += match->size();
        } else if (isIdentifierChar(c)) {
            // The rest of this identifier is one word: no name starts inside it.
            int end = i + 1;
            while (end < formula.size() && isIdentifierChar(formula.at(end)))
                ++end;
            text += formula.midRef(i, end - i);
            i = end;
        } else {
            text += c;
            ++i;
        }
    }
    return text;
}

} // namespace FormulaSubstitution

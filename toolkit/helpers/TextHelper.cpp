/*
 * Formats, splits, compares and converts texts. The one thing these functions keep between calls
 * is the transliteration table, built on first use. Points and rectangles each have a writer and a
 * reader that must agree on separators and order, so a change to one has to be made in the other.
 * The readers skip a malformed point but turn a malformed rectangle into an empty QRect.
 */
#include "toolkit/helpers/TextHelper.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

QString boolify(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

namespace TextHelper {

QString DateTimeFileString(QDateTime time, bool withMilliseconds)
{
    if (!time.isValid())
        time = QDateTime::currentDateTime();
    // Fixed widths with the largest unit first make the names sort in time order. Dots stand in
    // for the colons of a clock, which Windows forbids in file names.
    return time.toString(withMilliseconds ? QStringLiteral("yyyy.MM.dd-hh.mm.ss.zzz")
                                          : QStringLiteral("yyyy.MM.dd-hh.mm.ss"));
}

QString TimeToText(double seconds, bool withMilliseconds)
{
    // Both totals are truncated from the same value: 3725.5 gives 3725500 ms and 3725 s, hence
    // "01:02:05" and ".500".
    const qint64 totalMs = qint64(seconds * 1000.0);
    const qint64 totalSeconds = qint64(seconds);
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 secs = totalSeconds % 60;
    QString text = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    // Hours do not wrap at a day: 90000 seconds give "25:00:00".
    if (hours >= 1)
        text = QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0')) + text;
    if (withMilliseconds)
        text += QStringLiteral(".%1").arg(totalMs % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

Qt::SplitBehaviorFlags SkipEmptyParts()
{
    return Qt::SkipEmptyParts;
}

QString FileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString join(const QStringList &list, const QString &separator, const QString &prefix, const QString &suffix)
{
    QString text;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += separator;
        text += prefix + list.at(i) + suffix;
    }
    return text;
}

QStringList splitAndTrim(const QString &text, const QString &separator)
{
    QStringList parts;
    for (const QString &part : text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive)) {
        // Trimmed before the test for emptiness, so a part made of blanks is dropped too: "a, ,b"
        // split at "," gives "a" and "b".
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

QStringList multisplit(const QStringList &texts, const QStringList &separators, Qt::SplitBehavior behavior)
{
    QStringList pieces = texts;
    // Each pass splits the pieces left by the one before: "a,b;c" at "," and then ";" goes from
    // "a", "b;c" to "a", "b", "c". Without separators the texts come back unsplit.
    for (const QString &separator : separators) {
        QStringList next;
        for (const QString &piece : qAsConst(pieces))
            next += piece.split(separator, behavior, Qt::CaseSensitive);
        pieces = next;
    }
    return pieces;
}

QStringList multisplit(const QString &text, const QStringList &separators, Qt::SplitBehavior behavior)
{
    return multisplit(QStringList{text}, separators, behavior);
}

QStringList reverse(const QStringList &list)
{
    QStringList reversed = list;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

QString randomString(const QStringList &list)
{
    if (list.isEmpty())
        return QString();
    if (list.size() == 1)
        return list.first();
    // bounded() excludes its upper limit, so the index stays inside the list.
    return list.at(int(QRandomGenerator::global()->bounded(quint32(list.size()))));
}

QString trim(const QString &text, QChar c)
{
    int start = 0;
    int end = text.size();
    // The start < end test stops the scan when the whole text consists of c; the second loop then
    // has nothing to do and the result is empty.
    while (start < end && text.at(start) == c)
        ++start;
    while (end > start && text.at(end - 1) == c)
        --end;
    return text.mid(start, end - start);
}

QString trim(const QString &text, const QString &s)
{
    // Every text starts and ends with an empty string, so without this return the loops below
    // would never finish.
    if (s.isEmpty())
        return text;
    QString result = text;
    // The front goes first, which decides overlapping matches: trimming "aba" from "ababa" leaves
    // "ba".
    while (result.startsWith(s))
        result.remove(0, s.size());
    while (result.endsWith(s))
        result.chop(s.size());
    return result;
}

QString toJsonString(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(format));
}

QString printLikeTable(const QMap<QString, QString> &map, const QString &separator)
{
    if (map.isEmpty())
        return QString();
    int longestKey = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        longestKey = qMax(longestKey, it.key().size());
    // For a one-character separator, with a longest key of 5, width is 6. A key of 2 uses 3 places
    // and gets 4 blanks, the longest uses 6 and gets 1, so both values start after 7 characters.
    const int width = longestKey + 1;
    QString text;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int used = it.key().size() + separator.size();
        text += it.key() + separator;
        // Keeps the blank count positive; a longer separator may overrun the width, and its value
        // then follows directly.
        if (used <= width)
            text += QString(width - used + 1, QLatin1Char(' '));
        text += it.value() + QStringLiteral("\r\n");
    }
    // Takes off the line break after the last row, along with any blanks at either end of the
    // whole text.
    return text.trimmed();
}

namespace {

const QHash<QChar, QString> &translitTable()
{
    static const QHash<QChar, QString> table = [] {
        const QString cyrillic = QStringLiteral(
            "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
        const QStringList latin = QStringLiteral(
            "a b v g d e e zh z i y k l m n o p r s t u f h ts ch sh sch _ y _ e yu ya "
            "A B V G D E E Zh Z I Y K L M N O P R S T U F H Ts Ch Sh Sch _ Y _ E Yu Ya")
                                      .split(QLatin1Char(' '));
        // Letters are paired by position, so both lists must keep the same length and order.
        QHash<QChar, QString> map;
        for (int i = 0; i < cyrillic.size(); ++i) {
            // "_" marks the hard and soft signs, which are dropped.
            const QString &letters = latin.at(i);
            map.insert(cyrillic.at(i), letters == QLatin1String("_") ? QString() : letters);
        }
        return map;
    }();
    return table;
}

QString withoutMarks(QString text)
{
    for (const QChar mark : {QChar('.'), QChar('!'), QChar(','), QChar('?'), QChar('-')})
        text.remove(mark);
    // Runs after the marks are gone, as removing one can leave two blanks together: "one - two"
    // becomes "one two". It is a single pass, so four blanks become two.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text.toLower().trimmed();
}

} // namespace

QString translit(const QString &text)
{
    const QHash<QChar, QString> &table = translitTable();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto it = table.constFind(c);
        if (it == table.cend())
            result += c;
        else
            result += it.value();
    }
    return result;
}

QString russianAgeSuffix(int years)
{
    // Widened before qAbs, because the smallest int has no positive counterpart in an int.
    const qint64 n = qAbs(qint64(years));
    const qint64 last = n % 10;
    // Numbers ending in 11 to 14 take "лет" whatever their last digit: 21 gives "год" and 22
    // "года", but 12 and 111 give "лет".
    const qint64 lastTwo = n > 10 ? n % 100 : 0;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("год");
    if (last >= 2 && last <= 4 && (lastTwo < 11 || lastTwo > 14))
        return QStringLiteral("года");
    return QStringLiteral("лет");
}

int LevenshteinDistance(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return qMax(a.size(), b.size());
    // Two rows of the table are enough, so texts of any length fit.
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // Turning the first i units of a into an empty text takes i deletions.
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // previous[j - 1] is the distance without the two current units, so equal units carry
            // it over at no cost.
            const int substitution = previous[size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            const int insertOrDelete = std::min(previous[size_t(j)], current[size_t(j - 1)]) + 1;
            current[size_t(j)] = std::min(substitution, insertOrDelete);
        }
        std::swap(previous, current);
    }
    // The swap after each row has put the finished one into previous; its last place covers both
    // whole texts.
    return previous[size_t(b.size())];
}

int LevenshteinDistanceNoMarksAndCases(const QString &a, const QString &b)
{
    // Marks and case alone cost nothing: "Hello, world!" and "hello world" are at distance 0.
    return LevenshteinDistance(withoutMarks(a), withoutMarks(b));
}

QString QListPointsToString(const QList<QPoint> &points)
{
    QString text;
    for (const QPoint &point : points)
        text += QString::number(point.x()) + QLatin1Char(',') + QString::number(point.y()) + QLatin1Char(';');
    return text;
}

QList<QPoint> QListPointsFromString(const QString &text)
{
    QList<QPoint> points;
    if (text.size() < 3)
        return points;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The shortest pair, such as "1,2", has three characters.
        if (part.size() < 3)
            continue;
        const QStringList pieces = part.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A piece that is not a number still counts and becomes 0, which is what toInt gives on
        // failure.
        if (pieces.size() == 2)
            points.append(QPoint(pieces.at(0).toInt(), pieces.at(1).toInt()));
    }
    return points;
}

QString QRectToString(const QRect &rect)
{
    return QStringLiteral("%1;%2;%3;%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect QRectFromString(const QString &text)
{
    // Seven characters is the shortest possible rectangle, "0;0;0;0".
    if (text.size() < 7)
        return QRect();
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return QRect();
    return QRect(pieces.at(0).toInt(), pieces.at(1).toInt(), pieces.at(2).toInt(), pieces.at(3).toInt());
}

} // namespace TextHelper

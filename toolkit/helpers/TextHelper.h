#pragma once

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// "1" for true, "0" for false.
QString boolify(bool value);

// Stateless helpers on texts and string lists.
namespace TextHelper {

// File-name time stamp "yyyy.MM.dd-hh.mm.ss", with ".zzz" appended on request; an invalid time
// means now.
QString DateTimeFileString(QDateTime time = QDateTime(), bool withMilliseconds = false);

// Duration text "mm:ss" ("hh:mm:ss" from one hour on), with ".zzz" on request; parts truncated.
QString TimeToText(double seconds, bool withMilliseconds = false);

// The flag every split that drops empty parts takes.
Qt::SplitBehaviorFlags SkipEmptyParts();

// The file-name part of the path.
QString FileName(const QString &path);

// prefix + item + suffix for every item, joined by the separator; "" for an empty list.
QString join(const QStringList &list, const QString &separator, const QString &prefix = QString(),
             const QString &suffix = QString());

// Split at the separator (case-sensitive), parts trimmed, empty parts dropped.
QStringList splitAndTrim(const QString &text, const QString &separator);

// Splits every text at the first separator, then the pieces at the next one, and so on.
QStringList multisplit(const QStringList &texts, const QStringList &separators,
                       Qt::SplitBehavior behavior = Qt::KeepEmptyParts);
QStringList multisplit(const QString &text, const QStringList &separators,
                       Qt::SplitBehavior behavior = Qt::KeepEmptyParts);

QStringList reverse(const QStringList &list);

// "" for an empty list, otherwise a randomly chosen element.
QString randomString(const QStringList &list);

// Removes every leading and trailing c (or occurrence of s; an empty s removes nothing).
QString trim(const QString &text, QChar c);
QString trim(const QString &text, const QString &s);

QString toJsonString(const QJsonObject &object,
                     QJsonDocument::JsonFormat format = QJsonDocument::Indented);

// Key and value pairs as lines whose values start in one column (for a one-character separator).
QString printLikeTable(const QMap<QString, QString> &map, const QString &separator);

// Russian Cyrillic letters replaced by Latin ones (ёж -> ezh, Щука -> Schuka).
QString translit(const QString &text);

// "год", "года" or "лет", agreeing with the number.
QString russianAgeSuffix(int years);

// Edit distance (insert, delete, substitute each cost 1), UTF-16 unit by unit.
int LevenshteinDistance(const QString &a, const QString &b);
// The same after removing . ! , ? -, halving double blanks, lower-casing and trimming.
int LevenshteinDistanceNoMarksAndCases(const QString &a, const QString &b);

// "x,y;" for every point.
QString QListPointsToString(const QList<QPoint> &points);
QList<QPoint> QListPointsFromString(const QString &text);
// "x;y;width;height" and back; a text that does not hold four parts gives QRect().
QString QRectToString(const QRect &rect);
QRect QRectFromString(const QString &text);

} // namespace TextHelper

/*
 * Declares a settings object whose entries cover the kinds of property an editor must tell apart:
 * texts, numbers, enums, dates, colours and more. An entry gives type, name and default value,
 * then a bracketed list of keys and values; the number entries put three more numbers before that
 * list. Some lists are deliberately irregular, such as a lower-case "pickfile" or suggestions with
 * a blank and a word among the numbers.
 */
#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QPoint>

#include "toolkit/settings/WVSettings.h"

// A type name spelt with a capital D; registered as a name of double before the first use.
using Double = double;

// One property of every kind the property editor tells apart.
class EditorSample : public WVSettings
{
    Q_OBJECT
public:
    // Q_ENUM makes the names readable at run time through the meta-object, so an editor can list
    // them.
    enum Speed { Slow = 0, Fast = 1, Auto = 2 };
    Q_ENUM(Speed)

    WV_SETTING(QString, PickedFile, "", (SpecialType, "PickFile:*.edf *.bdf"))
    WV_SETTING(QString, LowerPick, "", (SpecialType, "pickfile:*.txt"))
    WV_SETTING(QString, AnyFile, "", (SpecialType, "PickFile"))
    WV_SETTING(QString, Folder, "", (SpecialType, "PickFolder"))
    WV_SETTING(QString, Notes, "", (SpecialType, "Multiline", Placeholder, "Write here"))
    WV_NUMBER_SETTING(int, Volume, 5, 0, 10, 1, (SpecialType, "Slider"))
    WV_SETTING(int, Choice, 1, (SpecialType, "EnumStringList"))
    WV_SETTING(QString, ChoiceText, "b", (SpecialType, "StringList"))
    WV_SETTING(Speed, Pace, Speed::Fast, ())
    WV_SETTING(bool, Enabled, true, ())
    WV_NUMBER_SETTING(int, Count, 3, -5, 100, 0.5, ())
    WV_SETTING(uint, Size, 7, ())
    WV_SETTING(QPoint, Spot, QPoint(), ())
    WV_SETTING(QDate, Day, QDate(), ())
    WV_SETTING(QDateTime, Moment, QDateTime(), ())
    WV_NUMBER_SETTING(double, Ratio, 0.5, 0.0, 1.0, 0.1, (Precision, "2"))
    WV_NUMBER_SETTING(float, Gain, 1.5f, 0.0f, 10.0f, 0.5f, (Suffix, "!-µV", Precision, "1.5",
                                                             Suggestions, "1, , abc, 3"))
    WV_SETTING(QColor, Tint, QColor("#ff8800"), (SpecialType, "Alpha"))
    WV_SETTING(QString, Title, "hello", (Placeholder, "Type here"))
    WV_SETTING(Double, Spelt, 2.5, ())
    WV_SETTING(QString, Fixed, "x", (ReadOnly, "true"))
    WV_SETTING(int, Level, 2, (NoDefault, "true"))
    WV_SETTING(bool, Internal, false, (NotVisible, "true"))
    WV_SETTING(QString, Orphan, "", (VisibleBound, "Internal:true"))

public:
    // Passes the path on to the base class and adds no state beyond the entries above.
    explicit EditorSample(const QString &path)
        : WVSettings(path, true)
    {
    }
};

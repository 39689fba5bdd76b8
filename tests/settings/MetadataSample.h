/*
 * Supplies QObject classes whose properties carry class-info strings, as input for code that reads
 * such metadata at run time. Each string is keyed by the property name followed by a field name,
 * so "LimitsMaximum" belongs to Limits. The compiler does not check the keys or the values, which
 * lets the samples hold unparsable numbers, differently cased booleans and defaults written as C++
 * expressions. Inheritance and a missing method are covered by separate classes.
 */
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>

#include "SampleSettings.h"

// Hand-written metadata entries for the corner cases of the metadata reader.
class MetadataBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int BaseValue MEMBER m_baseValue NOTIFY baseValueChanged)
    Q_CLASSINFO("BaseValueEditable", "true")
public:
    // Writing through the property emits baseValueChanged when the value differs; assigning the
    // member directly emits nothing.
    int m_baseValue = 0;
signals:
    void baseValueChanged();
};

// Inherits BaseValue, so its meta-object lists that property before its own. Plain has no class
// info at all, while Limits mixes readable numbers ("1e3", "250.0f") with the unreadable "abc".
class MetadataSample : public MetadataBase
{
    Q_OBJECT
    Q_PROPERTY(int Plain MEMBER m_plain)
    Q_PROPERTY(int Flags MEMBER m_flags)
    Q_CLASSINFO("FlagsEditable", "True")
    Q_CLASSINFO("FlagsNotVisible", "false")
    Q_CLASSINFO("FlagsNoDefault", "false")
    Q_CLASSINFO("FlagsReadOnly", "false")
    Q_CLASSINFO("FlagsPriority", "abc")
    Q_PROPERTY(float Limits MEMBER m_limits)
    Q_CLASSINFO("LimitsEditable", "true")
    Q_CLASSINFO("LimitsMinimum", "abc")
    Q_CLASSINFO("LimitsMaximum", "1e3")
    Q_CLASSINFO("LimitsStep", "0.1f")
    Q_CLASSINFO("LimitsDefault", "250.0f")
    Q_CLASSINFO("LimitsPlaceholder", "")
    Q_CLASSINFO("LimitsPriority", "3")
    Q_CLASSINFO("LimitsDisplayName", "Limit value")
    Q_PROPERTY(QString Quoted MEMBER m_quoted)
    Q_CLASSINFO("QuotedDefault", "\"\"")
    Q_CLASSINFO("QuotedVisibleBound", "AdvancedSettings")
    Q_CLASSINFO("QuotedSpecialType", "Multiline")
    Q_PROPERTY(SampleGenerator::GeneratorType Kind MEMBER m_kind)
    Q_CLASSINFO("KindDefault", "SampleGenerator::GeneratorType::Random")
    Q_CLASSINFO("KindVisibleBound", "SignalType:!Random")
    Q_CLASSINFO("KindVisibleBinded", "Other:true")
    Q_PROPERTY(QColor Named MEMBER m_named)
    Q_CLASSINFO("NamedDefault", "Qt::red")
    Q_CLASSINFO("NamedVisibleBinded", "AdvancedSettings:true")
    Q_PROPERTY(QColor Quoting MEMBER m_quoting)
    Q_CLASSINFO("QuotingDefault", "QColor(\"blue\")")
    Q_PROPERTY(QColor Hex MEMBER m_hex)
    Q_CLASSINFO("HexDefault", "QColor(\"#FF8000\")")
    Q_PROPERTY(QString Server MEMBER m_server)
    Q_CLASSINFO("ServerDefault", "defaultServer()")
    Q_PROPERTY(QDateTime Now MEMBER m_now)
    Q_CLASSINFO("NowDefault", "QDateTime::currentDateTime()")
    Q_PROPERTY(QDateTime Never MEMBER m_never)
    Q_CLASSINFO("NeverDefault", "QDateTime()")
    Q_PROPERTY(int Computed READ computed)
    Q_CLASSINFO("ComputedEditable", "true")
public:
    // Q_INVOKABLE makes the method callable by name through the meta-object; the text
    // "defaultServer()" in the Server default refers to it. Renaming one requires renaming the
    // other.
    Q_INVOKABLE QString defaultServer() const { return QStringLiteral("https://example.org/app"); }
    // The property has no WRITE function, so it cannot be set even though its class info says it
    // is editable.
    int computed() const { return 7; }

    int m_plain = 0;
    int m_flags = 0;
    // Starts at 0 while the default text says 250.0f, so applying the default makes a visible
    // change.
    float m_limits = 0;
    // Starts non-empty for the same reason: the default text is a pair of quotes, which differs
    // from "x".
    QString m_quoted = QStringLiteral("x");
    // Sine differs from the Random named in the default text.
    SampleGenerator::GeneratorType m_kind = SampleGenerator::GeneratorType::Sine;
    // A default-constructed QColor is invalid, so a colour read from the three default notations
    // can be told from an untouched member.
    QColor m_named;
    QColor m_quoting;
    QColor m_hex;
    QString m_server;
    // The default text for Now is a call, so its result depends on the moment it is evaluated;
    // Never uses a constructor that gives a null date.
    QDateTime m_now;
    QDateTime m_never;
};

// A default naming a method the object does not have.
class MissingDefaultSample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Missing MEMBER m_missing)
    Q_CLASSINFO("MissingDefault", "missingMethod()")
public:
    // Remains null unless something writes the property.
    QString m_missing;
};

// Categories and priorities for the editors' grouping.
class GroupingSample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Zeta MEMBER m_value)
    Q_CLASSINFO("ZetaEditable", "true")
    Q_CLASSINFO("ZetaCategory", "a.lower")
    Q_CLASSINFO("ZetaPriority", "1")
    Q_PROPERTY(int Alpha MEMBER m_value)
    Q_CLASSINFO("AlphaEditable", "true")
    Q_CLASSINFO("AlphaCategory", "a.lower")
    Q_PROPERTY(int Beta MEMBER m_value)
    Q_CLASSINFO("BetaEditable", "true")
    Q_CLASSINFO("BetaCategory", "a.lower")
    Q_CLASSINFO("BetaDisplayName", "Aardvark")
    Q_PROPERTY(int Loose MEMBER m_value)
    Q_CLASSINFO("LooseEditable", "true")
    Q_PROPERTY(int Upper MEMBER m_value)
    Q_CLASSINFO("UpperEditable", "true")
    Q_CLASSINFO("UpperCategory", "B.Upper")
    Q_PROPERTY(int Hidden MEMBER m_value)
    Q_CLASSINFO("HiddenEditable", "true")
    Q_CLASSINFO("HiddenCategory", "B.Upper")
    Q_CLASSINFO("HiddenNotVisible", "")
    Q_PROPERTY(int Unstored MEMBER m_value)
    Q_CLASSINFO("UnstoredCategory", "B.Upper")
public:
    // Backs all seven properties, so writing one changes what the others read. That is enough for
    // grouping, which depends on the class info and not on the values.
    int m_value = 0;
};

#pragma once

#include <limits>

#include <QMap>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The description of one settings property: what its Qt property and its class-info metadata say
// (limits, texts, display hints) plus access to its value. Editors, the settings files and the
// API reach properties only through descriptions.
class AbstractMetaDescription : public QObject
{
    Q_OBJECT
public:
    explicit AbstractMetaDescription(QObject *parent = nullptr);

    QString defaultText;                 // processed "Default" text
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    QString typeName;                    // Qt's type name, "Enum" for an enum with a default
    QString displayName;                 // "DisplayName", else the property name
    QString visibleBoundProperty;        // "VisibleBound" before the first ":"
    QString visibleBoundCondition;       // "VisibleBound" after the first ":"
    QString name;
    QString category;                    // null when none is declared
    QString specialKind;                 // "SpecialType" before the first ":" (or all of it)
    QString specialArgument;             // "SpecialType" after the first ":"
    QString specialType;                 // the whole "SpecialType" text
    QString suffix;
    QString prefix;
    QStringList choices;                 // text choices; filled by nothing in the program
    QString icon;
    QMap<QString, QString> options;      // non-empty "Description", "Placeholder", "Precision", "Suggestions"
    int valueType = 0;                   // Qt's type id; the integer type for an enum
    int priority = std::numeric_limits<int>::max();
    bool showDefault = true;             // false when "NoDefault" is declared
    bool readOnly = false;
    bool editable = false;
    bool visible = false;
    bool hasMinimum = false;
    bool hasMaximum = false;
    bool hasDefault = false;
    bool hasStep = false;
    bool hasSpecialType = false;

    virtual QMetaEnum enumerator() const = 0;
    virtual bool isEnumType() const = 0;

    // The value as files and clients see it: an enum gives its key text (Qt hands enums over as
    // integers), a float the double of its shortest decimal text; anything else as it is.
    QVariant getExchangeValue() const;
    // The exchange value as Qt converts it to text.
    QString getValueText() const;
    // Why the property cannot take `text` (empty when it can): a truth value other than true,
    // false, 1 or 0, a number that is not one (or not whole for a whole-number property), a key
    // its enumeration lacks. A number beyond the limits is taken: the setter clamps it.
    QString refusal(const QString &text) const;

protected:
    // The key text (or keys, for flags) of an enum value; its number when no key matches.
    QString enumText(const QVariant &value) const;

public slots:
    virtual bool setValue(const QVariant &value) = 0;
    virtual QVariant getValue() const = 0;
    virtual void setDefault() = 0;
    virtual void valueChangedSlot() = 0;
    virtual bool setTextValue(const QString &value) = 0;

signals:
    void valueChanged(QVariant value);
};

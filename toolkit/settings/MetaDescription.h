#pragma once

#include <QMetaProperty>

#include "toolkit/settings/AbstractMetaDescription.h"

// The description of one Qt property of an object, filled from its meta-property and the
// class-info entries named after the property followed by a keyword ("HPFMinimum" = "0").
class MetaDescription : public AbstractMetaDescription
{
    Q_OBJECT
public:
    explicit MetaDescription(QObject *parent = nullptr);

    QMetaEnum enumerator() const override;
    bool isEnumType() const override;

    int propertyIndex() const { return m_index; }
    QObject *describedObject() const { return m_object; }

public slots:
    // Fills the description from property number `metapropertyindex` of the object's meta-object
    // and connects the property's notify signal to valueChangedSlot.
    void set(int metapropertyindex, QObject *object);

    bool setValue(const QVariant &value) override;
    QVariant getValue() const override;
    void setDefault() override;
    void valueChangedSlot() override;
    bool setTextValue(const QString &value) override;

private:
    QMetaProperty metaProperty() const;
    // The value of the class-info entry <name><keyword>: null when absent, empty when declared
    // empty.
    QString classInfo(const char *keyword) const;
    void readDefault(const QString &declared);
    static bool readNumber(const QString &text, double &number);
    // What the property can store of a value from a file or a client: a number for a char
    // property clamped to its limits (else it would wrap around), a JSON object for a StringMap.
    QVariant storableValue(const QVariant &value) const;

    int m_index = -1;
    QObject *m_object = nullptr;
};

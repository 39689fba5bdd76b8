#pragma once

#include "desktop/properties/BasePropertyView.h"

// Boolean properties: a check box.
class BoolPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    BoolPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;
};

// Enum properties: a combo box of the enum's keys, translated in the context named after the enum.
class EnumPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    EnumPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;
};

// A property with a list of choice texts: a text property stores the chosen text, any other
// property the chosen index. The stored text is the untranslated choice, so that a stored value
// does not depend on the interface language.
class EnumStringListPropertyView : public BasePropertyView
{
    Q_OBJECT
public:
    EnumStringListPropertyView(AbstractMetaDescription *description, QWidget *parent = nullptr);

protected slots:
    void metaValueChanged(QVariant value) override;

private:
    bool m_indexMode = false;
};

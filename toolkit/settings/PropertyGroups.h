#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class AbstractMetaDescription;
class AbstractMetaDescriptor;

// The editable, visible properties of one descriptor sorted into their categories, as editors lay
// them out: categories in text order (properties without a category last), each category's
// properties by priority, then display name.
class PropertyGroups
{
public:
    explicit PropertyGroups(const AbstractMetaDescriptor *descriptor);

    // Category text (null for none) to its sorted descriptions.
    QHash<QString, QList<AbstractMetaDescription *>> byCategory;
    QHash<QString, AbstractMetaDescription *> byName;
    QStringList categories;
};

/*
 * Filters a descriptor's properties to the editable, visible ones and builds three views of them:
 * lists by category, a lookup by name and the sorted category names.
 */
#include "toolkit/settings/PropertyGroups.h"

#include <algorithm>

#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"

PropertyGroups::PropertyGroups(const AbstractMetaDescriptor *descriptor)
{
    for (AbstractMetaDescription *description : descriptor->getProperties()) {
        if (!description->editable || !description->visible)
            continue;
        byCategory[description->category].append(description);
        byName.insert(description->name, description);
    }

    categories = byCategory.keys();
    std::sort(categories.begin(), categories.end(), [](const QString &a, const QString &b) {
        // Two empty names compare false both ways, as std::sort requires; "Audio" goes before "",
        // never after it.
        if (a.isEmpty() || b.isEmpty())
            return !a.isEmpty() && b.isEmpty();
        return a < b;
    });

    for (QList<AbstractMetaDescription *> &group : byCategory) {
        // Stable, so descriptions equal in priority and display name keep the descriptor's order.
        std::stable_sort(group.begin(), group.end(),
                         [](const AbstractMetaDescription *a, const AbstractMetaDescription *b) {
                             if (a->priority != b->priority)
                                 return a->priority < b->priority;
                             return a->displayName < b->displayName;
                         });
    }
}

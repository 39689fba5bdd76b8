/*
 * Walks an object's meta-object and gives each writable property other than objectName a
 * MetaDescription of its own, parented to the descriptor.
 */
#include "toolkit/settings/MetaDescriptor.h"

#include "toolkit/settings/MetaDescription.h"

MetaDescriptor::MetaDescriptor(QObject *parent)
    : AbstractMetaDescriptor(parent)
{
}

QString MetaDescriptor::getClassName() const
{
    return m_object ? QString::fromUtf8(m_object->metaObject()->className()) : QString();
}

void MetaDescriptor::setItem(QMetaProperty *item)
{
    if (m_item == item)
        return;
    m_item = item;
    emit itemChanged(item);
}

void MetaDescriptor::set(QObject *object)
{
    parse(object);
}

void MetaDescriptor::parse(QObject *object)
{
    // Dereferenced on the next line, so the object must not be null.
    m_object = object;
    const QMetaObject *meta = object->metaObject();
    // Counts from 0 rather than from propertyOffset(), which brings in the properties of the base
    // classes.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QString::fromUtf8(property.name()).compare(QLatin1String("objectName"), Qt::CaseInsensitive) == 0
            || !property.isWritable())
            continue;
        auto *description = new MetaDescription(this);
        description->set(i, object);
        append(description);
    }
}

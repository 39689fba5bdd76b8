#pragma once

#include <QMetaProperty>

#include "toolkit/settings/AbstractMetaDescriptor.h"

// The descriptor of one object: a MetaDescription for every property that has a setter (except
// objectName), in the meta-object's property order (base classes first).
class MetaDescriptor : public AbstractMetaDescriptor
{
    Q_OBJECT
    Q_PROPERTY(QMetaProperty *item READ getItem WRITE setItem NOTIFY itemChanged)
public:
    explicit MetaDescriptor(QObject *parent = nullptr);

    QString getClassName() const override;

    QMetaProperty *getItem() const { return m_item; }
    void setItem(QMetaProperty *item);

public slots:
    void set(QObject *object) override;

signals:
    void itemChanged(QMetaProperty *item);

protected:
    // Appends the descriptions of the object's properties; earlier ones are kept.
    void parse(QObject *object);

private:
    QMetaProperty *m_item = nullptr;
    QObject *m_object = nullptr;
};

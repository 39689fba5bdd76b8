#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class AbstractMetaDescriptor;

// A Qt object whose Qt properties are settings, described by a descriptor.
class AbstractSettings : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSettings(QObject *parent = nullptr);

    virtual AbstractMetaDescriptor *metaDescriptor() = 0;
    // The base has no properties: an invalid value.
    virtual QVariant getValue(const QString &name);
    virtual bool setValue(const QString &name, const QVariant &value) = 0;

signals:
    void propertyChanged(QString name);
};

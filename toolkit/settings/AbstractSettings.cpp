/*
 * Passes the parent on to QObject and supplies the fallback getter for subclasses without their
 * own.
 */
#include "toolkit/settings/AbstractSettings.h"

AbstractSettings::AbstractSettings(QObject *parent)
    : QObject(parent)
{
}

QVariant AbstractSettings::getValue(const QString &name)
{
    Q_UNUSED(name)
    return QVariant();
}

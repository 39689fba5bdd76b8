/*
 * Passes construction on to the base class and holds the two name checks that limit what the API
 * may do with a property.
 */
#include "app/settings/KorvantisSettings.h"

KorvantisSettings::KorvantisSettings(QObject *parent) : BaseKorvantisSettings(parent) {}

KorvantisSettings::KorvantisSettings(const QString &path, QObject *parent) : BaseKorvantisSettings(path, parent) {}

bool KorvantisSettings::isSecretProperty(const QString &name)
{
    // The whole name must match: "hashed" does, a longer name does not.
    return name.compare(QLatin1String("Hashed"), Qt::CaseInsensitive) == 0;
}

bool KorvantisSettings::isReadOnlyForApi(const QString &name)
{
    return name.compare(QLatin1String("ApiListenOnAllInterfaces"), Qt::CaseInsensitive) == 0;
}

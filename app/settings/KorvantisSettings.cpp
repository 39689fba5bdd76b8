#include "app/settings/KorvantisSettings.h"

KorvantisSettings::KorvantisSettings(QObject *parent) : BaseKorvantisSettings(parent) {}

KorvantisSettings::KorvantisSettings(const QString &path, QObject *parent) : BaseKorvantisSettings(path, parent) {}

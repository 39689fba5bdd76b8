/*
 * Reaches the settings through the model singleton, and turns the save error a settings object
 * keeps into the reply's error, so that commands can report a change that was not stored.
 */
#include "api/commands/ApplicationSettings.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"

namespace ApplicationSettings {

KorvantisSettings *instance()
{
    KorvantisModel *model = KorvantisModel::instance();
    return model ? model->settings() : nullptr;
}

bool saved(const WVSettings *settings, QJsonObject &result)
{
    if (!settings || settings->saveError().isEmpty())
        return true;
    result.insert(QStringLiteral("error"), QStringLiteral("Settings could not be saved: ") + settings->saveError());
    return false;
}

} // namespace ApplicationSettings

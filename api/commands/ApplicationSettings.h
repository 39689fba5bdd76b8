#pragma once

#include <QJsonObject>

class KorvantisSettings;
class WVSettings;

// The application settings as the commands reach them: their published values from any thread
// (WVSettings::publishedValue), everything else on the GUI thread only.
namespace ApplicationSettings {

// Null without a model.
KorvantisSettings *instance();
// False, with "Settings could not be saved: <reason>" as the reply's error, when the newest save
// of the settings object failed, so its file does not hold what the program holds. True for null.
bool saved(const WVSettings *settings, QJsonObject &result);

} // namespace ApplicationSettings

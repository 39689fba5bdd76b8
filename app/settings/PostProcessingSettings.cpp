/*
 * Hands path and parent to WVSettings, choosing XML as the format.
 */
#include "app/settings/PostProcessingSettings.h"

PostProcessingSettings::PostProcessingSettings(const QString &path, QObject *parent)
    : WVSettings(path, true, parent, XML)
{
}

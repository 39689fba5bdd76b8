#pragma once

#include "toolkit/settings/WVSettings.h"

// A settings object with the one property the record labels live in.
class LabelSettings : public WVSettings
{
    Q_OBJECT
    WV_SETTING(QString, RecordLabels, "", (NotVisible, "true"))
public:
    using WVSettings::WVSettings;
};

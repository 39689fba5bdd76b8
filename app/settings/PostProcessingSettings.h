/*
 * Declares a small group of stored values that start with the three cut-offs at 0 and the scale at
 * 1, each with its own limits and step.
 */
#pragma once

#include "toolkit/settings/WVSettings.h"

// Filter cut-offs and a scale for post-processing recorded data.
class PostProcessingSettings : public WVSettings
{
    Q_OBJECT

    WV_NUMBER_SETTING(float, HPF, 0.0f, 0.0f, 200.0f, 0.1f, (Suffix, "Hz", Description, "High pass filter"))
    WV_NUMBER_SETTING(float, LPF, 0.0f, 0.0f, 200.0f, 0.1f, (Suffix, "Hz", Description, "Low pass filter"))
    WV_NUMBER_SETTING(float, BSF, 0.0f, 0.0f, 200.0f, 0.1f, (Suffix, "Hz", Description, "Band stop filter"))
    WV_NUMBER_SETTING(float, Scale, 1.0f, -100.0f, 200.0f, 0.1f, ())

public:
    // Both arguments may be left out; the base then receives an empty path.
    explicit PostProcessingSettings(const QString &path = QString(), QObject *parent = nullptr);
};

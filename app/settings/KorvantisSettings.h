#pragma once

#include "app/settings/BaseKorvantisSettings.h"

// The application's settings object: the base's values plus the service mode, the meditation and
// concentration indexes, the spectrum calculation and view, the custom algorithms, the stored
// user accounts and the record labels. The application model creates the one instance and
// reloads it from its file.
class KorvantisSettings : public BaseKorvantisSettings
{
    Q_OBJECT

    WV_SETTING(bool, ServiceAppMode, false, (Category, "1.Common"))
    WV_SETTING(QString, MeditationChannels, "O1,O2",
               (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(float, MeditationLowThreshold, 0.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true", ReadOnly, "true",
                       Suffix, "%"))
    WV_NUMBER_SETTING(int, MeditationLowThresholdHistory, 1000, 10, 10000, 1,
                      (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(float, MeditationTopThreshold, 100.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true", ReadOnly, "true",
                       Suffix, "%"))
    WV_NUMBER_SETTING(int, MeditationTopThresholdHistory, 100, 10, 10000, 1,
                      (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(int, MeditationSmoothing, 16, 1, 100, 1,
                      (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(bool, MeditationLimitTo100, true,
               (Category, "4.Meditation", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(QString, ConcentrationChannels, "F3,F4,Fp1,Fp2",
               (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(float, ConcentrationLowThreshold, 0.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true", ReadOnly, "true",
                       Suffix, "%"))
    WV_NUMBER_SETTING(int, ConcentrationLowThresholdHistory, 1000, 10, 10000, 1,
                      (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(float, ConcentrationTopThreshold, 100.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true", ReadOnly, "true",
                       Suffix, "%"))
    WV_NUMBER_SETTING(int, ConcentrationTopThresholdHistory, 100, 10, 10000, 1,
                      (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(int, ConcentrationSmoothing, 16, 1, 100, 1,
                      (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(bool, ConcentrationLimitTo100, true,
               (Category, "5.Concentration", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(QString, LastVersion, "", (NotVisible, "true"))
    WV_NUMBER_SETTING(double, SpectrumWindowSizeSeconds, 4.0, 1.0, 100.0, 0.1,
                      (Category, "2.DataProcessing", VisibleBound, "AdvancedSettings:true", Suffix, "s"))
    WV_NUMBER_SETTING(double, SpectrumWindowOverlapSeconds, 0.2, 0.1, 1.0, 0.1,
                      (Category, "2.DataProcessing", VisibleBound, "AdvancedSettings:true", Suffix, "s"))
    WV_NUMBER_SETTING(double, SpectrumVisualAmplitude, 50.0, 0.0, 1000.0, 5.0, (NotVisible, "true", Suffix, "uV"))
    WV_NUMBER_SETTING(double, SpectrumVisualRange, 60.0, 1.0, 250.0, 1.0, (NotVisible, "true", Suffix, "Hz"))
    WV_SETTING(bool, SpectrumVisualAutoAmplitude, false, (NotVisible, "true"))
    WV_SETTING(bool, SpectrumVisualSquared, false, (NotVisible, "true"))
    WV_NUMBER_SETTING(double, SpectrumHammingWindowPercent, 50.0, 0.0, 50.0, 1.0,
                      (Category, "2.DataProcessing", VisibleBound, "AdvancedSettings:true", Suffix, "%"))
    // The maker's online web application; no address is built in, the user may enter one.
    WV_SETTING(QString, SynaptiqonServer, "", (Category, "1.Common", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(QString, CustomAlgorithms, "",
               (NotVisible, "true", VisibleBound, "AdvancedSettings:true", SpecialType, "Multiline"))
    WV_SETTING(bool, RecordSpectrumsFile, false,
               (Category, "2.DataProcessing", VisibleBound, "AdvancedSettings:true"))
    WV_SETTING(QString, Hashed, "", (NotVisible, "true"))
    WV_SETTING(QString, UserGuid, "", (NotVisible, "true"))
    WV_SETTING(bool, ShowEquipmentWarning, true, (NotVisible, "true"))
    WV_SETTING(QString, RecordLabels, "", (NotVisible, "true"))
    // Read at start-up: the API then listens on every interface with no check of the host name.
    WV_SETTING(bool, ApiListenOnAllInterfaces, false,
               (Category, "1.Common", VisibleBound, "AdvancedSettings:true"))

public:
    explicit KorvantisSettings(QObject *parent = nullptr);
    KorvantisSettings(const QString &path, QObject *parent);

    // Properties that hold secrets (the stored accounts with their login tokens): never read or
    // written through the API. Names compared ignoring case.
    static bool isSecretProperty(const QString &name);
    // Properties the API reads but never changes: opening the API to the network must not be in
    // reach of every web page open in a browser on this computer. Names compared ignoring case.
    static bool isReadOnlyForApi(const QString &name);
};

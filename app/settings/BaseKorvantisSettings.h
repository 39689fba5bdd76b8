#pragma once

#include "toolkit/settings/WVSettings.h"

class VirtualDevicesSettings;

// The program-wide part of the application settings: language, start-up behaviour, the engine's
// filter cut-offs and orders, the signal-view scales, the favourite device, the version-check
// switches and the debugging devices. Kept in "Settings.xml" of the data folder; the settings of
// the virtual devices live beside it in "VirtualDevices.xml".
class BaseKorvantisSettings : public WVSettings
{
    Q_OBJECT
public:
    enum KorvantisLanguage { en_US = 0, ru_RU = 1 };
    Q_ENUM(KorvantisLanguage)

    WV_SETTING(KorvantisLanguage, Language, KorvantisLanguage::ru_RU,
               (Category, "1.Common", NoDefault, "true", Icon, ":/Images/translate.svg"))
    WV_SETTING(bool, StartWithWindows, false, (Category, "1.Common"))
    WV_SETTING(bool, StartDeviceSearchOnStartup, true,
               (Category, "1.Common", VisibleBinded, "ServiceAppMode:false"))
    WV_SETTING(bool, AdvancedSettings, false, (Category, "1.Common"))
    WV_NUMBER_SETTING(float, HPF, 2.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true", Suffix, "Hz",
                       Precision, "1", Suggestions, "0, 0.1, 0.5, 1, 2, 4, 100", Description,
                       "High pass filter"))
    WV_NUMBER_SETTING(float, LPF, 40.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true", Suffix, "Hz",
                       Precision, "1", Suggestions, "0, 30, 40, 45, 50", Description, "Low pass filter"))
    WV_NUMBER_SETTING(float, BSF, 50.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true", Suffix, "Hz",
                       Precision, "1", Suggestions, "0, 50, 60", Description, "Band stop filter"))
    WV_NUMBER_SETTING(float, BSF2, 0.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true", Suffix, "Hz",
                       Precision, "1", Suggestions, "0, 25, 50, 60, 100", Description,
                       "Secondary band stop filter"))
    WV_NUMBER_SETTING(int, HPFOrder, 4, 1, 8, 1,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(int, LPFOrder, 4, 1, 8, 1,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true"))
    WV_SETTING(bool, FullScreen, false, (Category, "3.UI", VisibleBinded, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(double, VisualYScale, 10.0, 0.1, 10000.0, 10.0,
                      (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Suffix, "mkV/mm", Precision,
                       "0", Suggestions, "0.1, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000"))
    WV_NUMBER_SETTING(double, VisualXSeconds, 30.0, 10.0, 1000.0, 5.0,
                      (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Suffix, "mm/s", Precision,
                       "0", Suggestions, "10, 25, 50, 100, 200, 500, 1000"))
    WV_NUMBER_SETTING(float, VisualYOfflineScaleMKVPerMM, 0.1f, 0.01f, 10.0f, 0.01f,
                      (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Suffix, "mkV/mm"))
    WV_NUMBER_SETTING(int, VisualXOfflineMMPerSecond, 50, 10, 1000, 10,
                      (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Suffix, "mm/s"))
    WV_SETTING(bool, VisualAntialiasing, true,
               (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Icon, ":/Images/antialiasing.png"))
    WV_SETTING(bool, VisualRawGraphicMode, false,
               (Category, "3.UI", VisibleBinded, "AdvancedSettings:true", Icon, ":/Images/raw-graphic.png"))
    WV_SETTING(QString, FavoriteDevice, "", (NotVisible, "true"))
    WV_SETTING(bool, CheckForNewVersion, true, (Category, "1.Common"))
    WV_SETTING(bool, ForcedVersionCheck, true, (Category, "1.Common", VisibleBinded, "AdvancedSettings:true"))
    WV_SETTING(bool, DeviceDebug, false,
               (Category, "6.VirtualDevices", VisibleBinded, "AdvancedSettings:true"))
    WV_SETTING(bool, RecordRawEDFAlongside, false,
               (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true"))

public:
    // On the settings file fixed at start-up (AppConfig::settingsFilePath).
    explicit BaseKorvantisSettings(QObject *parent = nullptr);
    // On the given file; an empty path keeps both objects without files.
    BaseKorvantisSettings(const QString &path, QObject *parent);

    // The virtual devices' settings, on "VirtualDevices.xml" in the folder of this object's file,
    // read at construction; owned by this object.
    VirtualDevicesSettings *virtualDevicesSettings() const { return m_virtualDevices; }

    // "VirtualDevices.xml" beside the given settings file; empty for an empty path.
    static QString virtualDevicesPath(const QString &settingsPath);

private:
    VirtualDevicesSettings *m_virtualDevices = nullptr;
};

#pragma once

#include "devices/virtual/GeneratorType.h"
#include "toolkit/settings/WVSettings.h"

// Settings of the two virtual devices, the signal generator and the EDF player, kept in
// "VirtualDevices.xml" beside the application's settings. The engine offers the devices while
// IsEnabled is true and applies the generator's values to the running generator.
class VirtualDevicesSettings : public WVSettings
{
    Q_OBJECT

    WV_SETTING(bool, IsEnabled, false, (NotVisible, "true"))
    WV_SETTING(GeneratorSignal::GeneratorType, SignalType, GeneratorSignal::GeneratorType::Random,
               (Category, "VirtualDevices"))
    WV_NUMBER_SETTING(int, GeneratorSamplingRate, 125, 125, 1000, 1,
                      (Category, "VirtualDevices", Suffix, "Hz"))
    WV_NUMBER_SETTING(float, GeneratorBaseFrequency, 10.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "VirtualDevices", Suffix, "Hz", Precision, "1"))
    WV_NUMBER_SETTING(float, GeneratorSecondFrequency, 2.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "VirtualDevices", Suffix, "Hz", Precision, "1", VisibleBound,
                       "SignalType:DoubleSine|ModulatedSine"))
    WV_NUMBER_SETTING(float, GeneratorAmplitude, 250.0f, 1.0f, 10000.0f, 0.1f,
                      (Category, "VirtualDevices", Suffix, "!-µV", Prefix, "!-±", Precision, "1"))
    WV_NUMBER_SETTING(float, GeneratorFrequencyIncrement, 0.0f, 0.0f, 100.0f, 0.1f,
                      (Category, "VirtualDevices", Suffix, "Hz", Precision, "1", VisibleBound,
                       "SignalType:!Random"))
    WV_SETTING(QString, GeneratorChannelNames, "O1,T3,Fp1,Fp2,T4,O2", (Category, "VirtualDevices"))
    WV_SETTING(QString, EDFPath, "",
               (Category, "VirtualDevices", SpecialType, "PickFile:*.edf *.bdf"))

public:
    explicit VirtualDevicesSettings(const QString &path, QObject *parent = nullptr);
};

/*
 * Declares settings classes through macros that take a type, a name, a default and a list of
 * metadata pairs; the numeric form adds minimum, maximum and step after the default.
 * SampleSettings covers the usual kinds of property, DerivedSampleSettings adds one to an
 * inherited set, and StorageSettings holds types that need special care when written to a file.
 * The names, order and defaults in SampleSettings must agree with kSampleDefaultsXml in
 * SettingsTestSupport.h.
 */
#pragma once

#include <QByteArray>
#include <QColor>

#include "toolkit/settings/WVSettings.h"

// An enum declared in another class, as device classes declare theirs.
class SampleGenerator
{
    // Gives the class a meta-object without making it a QObject, which Q_ENUM needs in order to
    // register the key names.
    Q_GADGET
public:
    // The key names matter beyond this code: the expected default file stores SignalType as the
    // text Random, not as a number.
    enum class GeneratorType { Sine, Saw, Random, Meander };
    Q_ENUM(GeneratorType)
};

// A slice of the application's settings: every kind of property the program declares.
class SampleSettings : public WVSettings
{
    Q_OBJECT
public:
    // Has to come before the Language setting that uses it. Its key ru_RU appears as text in the
    // expected default file.
    enum class KorvantisLanguage { en_US, ru_RU };
    Q_ENUM(KorvantisLanguage)

    WV_SETTING(KorvantisLanguage, Language, KorvantisLanguage::ru_RU,
               (Category, "1.Common", NoDefault, "true", Icon, ":/Images/translate.svg"))
    WV_SETTING(bool, AdvancedSettings, false, (Category, "1.Common"))
    WV_NUMBER_SETTING(float, HPF, 2, 0, 100, 0.1f,
                      (Category, "2.DataProcessing", VisibleBinded, "AdvancedSettings:true", Suffix, "Hz",
                       Precision, "1", Suggestions, "0, 0.1, 0.5, 1, 2, 4, 100", Description, "High pass filter"))
    WV_NUMBER_SETTING(int, HPFOrder, 4, 1, 8, 1, (Category, "2.DataProcessing", VisibleBound, "AdvancedSettings:true"))
    WV_NUMBER_SETTING(double, VisualYScale, 10.0, 0.1, 10000.0, 10.0, (Category, "3.UI", Suffix, "mkV/mm"))
    WV_NUMBER_SETTING(float, MeditationLowThreshold, 0.0f, 0.0f, 100.0f, 0.1f, (ReadOnly, "true", Suffix, "%"))
    WV_SETTING(QString, MeditationChannels, "O1,O2", ())
    WV_SETTING(QString, FavoriteDevice, "", (NotVisible, "true"))
    WV_SETTING(SampleGenerator::GeneratorType, SignalType, SampleGenerator::GeneratorType::Random,
               (Category, "VirtualDevices"))
    WV_NUMBER_SETTING(float, GeneratorAmplitude, 250.0f, 1.0f, 10000.0f, 0.1f,
                      (Category, "VirtualDevices", Suffix, "!-µV", Prefix, "!-±", Precision, "1"))
    WV_SETTING(QString, EDFPath, "", (Category, "VirtualDevices", SpecialType, "PickFile:*.edf *.bdf"))

    // Stored by its owner, not by the file: no "Editable".
    Q_PROPERTY(int Counter READ counter WRITE setCounter)
    // No setter: never described.
    Q_PROPERTY(QString Version READ version)

public:
    // XML is the default format. Because format comes last, a caller that wants another one must
    // pass the path and the parent too.
    explicit SampleSettings(const QString &path = QString(), QObject *parent = nullptr,
                            WVSettingsFormat format = XML)
        : WVSettings(path, true, parent, format)
    {
    }

    int counter() const { return m_counter; }
    // A plain assignment: no range check and no change signal, unlike a property with NOTIFY.
    void setCounter(int counter) { m_counter = counter; }
    QString version() const { return QStringLiteral("1.0"); }

private:
    int m_counter = 0;
};

// A class derived from a settings class: its properties follow the base's.
class DerivedSampleSettings : public SampleSettings
{
    Q_OBJECT
public:
    // The inherited constructors are enough, as this setting brings its own default.
    WV_SETTING(bool, ServiceAppMode, false, (Category, "1.Common"))

public:
    using SampleSettings::SampleSettings;
};

// The property types with their own file forms.
class StorageSettings : public WVSettings
{
    Q_OBJECT
public:
    // The defaults below are chosen to strain the file forms: 200 does not fit a signed char, -5
    // is negative, and "a < b & c" contains characters that XML must escape.
    WV_SETTING(QByteArray, Blob, QByteArray("abc"), ())
    WV_SETTING(StringMap, Labels, StringMap{}, ())
    WV_SETTING(StringMap, Empty, StringMap{}, ())
    WV_SETTING(uchar, Level, 200, ())
    WV_SETTING(char, Offset, -5, ())
    WV_SETTING(QString, Note, "a < b & c", ())
    WV_SETTING(QColor, Colour, Qt::red, ())

public:
    // The format is fixed to XML here, so callers choose just the path and the parent.
    explicit StorageSettings(const QString &path = QString(), QObject *parent = nullptr)
        : WVSettings(path, true, parent, XML)
    {
    }
};

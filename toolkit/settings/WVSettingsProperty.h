#pragma once

// Declaration of settings properties: one line per property gives the Qt property, its metadata
// (Q_CLASSINFO entries named after the property followed by a keyword) and the members
// get<Name>, set<Name>, reset<Name> and the signal changed<Name>.
//
//   WV_SETTING(bool, AdvancedSettings, false, (Category, "1.Common"))
//   WV_SETTING(QString, MeditationChannels, "O1,O2", ())
//   WV_SETTING(KorvantisLanguage, Language, KorvantisLanguage::ru_RU, (NoDefault, "true"))
//   WV_NUMBER_SETTING(float, HPF, 2.0f, 0.0f, 100.0f, 0.1f,
//                     (Category, "2.DataProcessing", Suffix, "Hz", Precision, "1"))
//
// The last argument lists further keyword/value pairs in parentheses (up to 16 pairs), "()" for
// none. Every property declared this way is "Editable"; its "Default" (and for numbers "Minimum",
// "Maximum" and "Step") is the argument's text as written, which the metadata reader turns into a
// value ("2.0f" gives 2.0, "KorvantisLanguage::ru_RU" gives ru_RU, a quoted text loses its quotes).
// A number setter clamps to the minimum and maximum (NaN becomes the minimum); every setter stores
// only a changed value, then emits changed<Name> and calls WVSettings::changedProperty. A reset
// calls the setter with the default. Each declaration leaves the access at public.
//
// moc expands these macros because this header is reachable from the class header through the
// include path. Two limits follow from macros: a type whose name holds a comma needs an alias
// (StringMap), and a text default must not hold backslashes or escaped quotes (moc does not
// stringize them correctly). An enum's change signal names the type as written in the declaration,
// so register it under that name for queued connections:
// qRegisterMetaType<BaseKorvantisSettings::KorvantisLanguage>("KorvantisLanguage").

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <QString>

namespace WVSettingsRules {

// The smaller of value and maximum, then the larger of that and minimum; NaN gives the minimum.
template <typename T>
T clamp(T value, T minimum, T maximum)
{
    if constexpr (std::is_floating_point<T>::value) {
        if (std::isnan(value))
            return minimum;
    }
    return std::max(std::min(value, maximum), minimum);
}

} // namespace WVSettingsRules

#define WV_SETTINGS_CAT_(a, b) a##b
#define WV_SETTINGS_CAT(a, b) WV_SETTINGS_CAT_(a, b)
#define WV_SETTINGS_UNPAREN(...) __VA_ARGS__
#define WV_SETTINGS_NARGS(...)                                                                     \
    WV_SETTINGS_NARGS_(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,   \
                       17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define WV_SETTINGS_NARGS_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16,  \
                           a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30,   \
                           a31, a32, N, ...)                                                       \
    N

// Metadata pairs: an empty list counts as one (empty) argument and yields nothing; an odd count
// has no macro and fails to compile.
#define WV_SETTINGS_INFO_1(Name, empty)
#define WV_SETTINGS_INFO_2(Name, Keyword, Value) Q_CLASSINFO(#Name #Keyword, Value)
#define WV_SETTINGS_INFO_4(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_2(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_6(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_4(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_8(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_6(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_10(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_8(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_12(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_10(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_14(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_12(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_16(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_14(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_18(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_16(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_20(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_18(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_22(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_20(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_24(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_22(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_26(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_24(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_28(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_26(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_30(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_28(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_32(Name, K, V, ...) WV_SETTINGS_INFO_2(Name, K, V) WV_SETTINGS_INFO_30(Name, __VA_ARGS__)
#define WV_SETTINGS_INFO_LIST(Name, ...)                                                           \
    WV_SETTINGS_CAT(WV_SETTINGS_INFO_, WV_SETTINGS_NARGS(__VA_ARGS__))(Name, __VA_ARGS__)

// The part shared by every kind: property, metadata, getter, change signal, storage.
#define WV_SETTINGS_COMMON(Type, Name, DefaultValue, Metadata)                                     \
    Q_PROPERTY(Type Name READ get##Name WRITE set##Name RESET reset##Name NOTIFY changed##Name)    \
    Q_CLASSINFO(#Name "Editable", "true")                                                          \
    Q_CLASSINFO(#Name "Default", #DefaultValue)                                                    \
    WV_SETTINGS_INFO_LIST(Name, WV_SETTINGS_UNPAREN Metadata)                                      \
                                                                                                   \
public:                                                                                            \
    Type get##Name() const { return m_##Name; }                                                    \
                                                                                                   \
public Q_SLOTS:                                                                                    \
    void reset##Name() { set##Name(m_##Name##_default); }                                          \
                                                                                                   \
Q_SIGNALS:                                                                                         \
    void changed##Name(Type value);                                                                \
                                                                                                   \
private:                                                                                           \
    Type m_##Name##_default = DefaultValue;                                                        \
    Type m_##Name = DefaultValue;                                                                  \
    void store##Name(Type value)                                                                   \
    {                                                                                              \
        if (m_##Name == value)                                                                     \
            return;                                                                                \
        m_##Name = value;                                                                          \
        Q_EMIT changed##Name(m_##Name);                                                            \
        changedProperty(QStringLiteral(#Name));                                                    \
    }

// A boolean, enumeration, text or any other comparable type.
#define WV_SETTING(Type, Name, DefaultValue, Metadata)                                             \
    WV_SETTINGS_COMMON(Type, Name, DefaultValue, Metadata)                                         \
                                                                                                   \
public Q_SLOTS:                                                                                    \
    void set##Name(Type value) { store##Name(value); }                                             \
                                                                                                   \
public:

// An int, float or double with its minimum, maximum and step.
#define WV_NUMBER_SETTING(Type, Name, DefaultValue, MinimumValue, MaximumValue, StepValue, Metadata) \
    WV_SETTINGS_COMMON(Type, Name, DefaultValue, Metadata)                                         \
    Q_CLASSINFO(#Name "Minimum", #MinimumValue)                                                    \
    Q_CLASSINFO(#Name "Maximum", #MaximumValue)                                                    \
    Q_CLASSINFO(#Name "Step", #StepValue)                                                          \
                                                                                                   \
public Q_SLOTS:                                                                                    \
    void set##Name(Type value)                                                                     \
    {                                                                                              \
        store##Name(WVSettingsRules::clamp<Type>(value, m_##Name##_minimum, m_##Name##_maximum));  \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type m_##Name##_minimum = MinimumValue;                                                        \
    Type m_##Name##_maximum = MaximumValue;                                                        \
                                                                                                   \
public:

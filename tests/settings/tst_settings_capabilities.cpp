/*
 * Checks how settings describe themselves to other programs and to editors: as one JSON object per
 * property, as older-style text maps, and as groups by category. The JSON tests run through
 * capabilityOf on a SampleSettings object, so they depend on its metadata, its current values and
 * the chosen language. The grouping tests build PropertyGroups from a descriptor that has already
 * been set on an object. Parts that do not apply to a property are left out of its JSON object,
 * and the expected texts rely on that.
 */
#include <QtTest>

#include "MetadataSample.h"
#include "SampleSettings.h"
#include "SettingsTest.h"
#include "SettingsTestSupport.h"
#include "toolkit/settings/LanguageContext.h"
#include "toolkit/settings/MetaDescriptor.h"
#include "toolkit/settings/PropertyGroups.h"

using namespace SettingsTests;

// Each row names one property and the complete object expected for it, so an extra key fails as
// surely as a lost one.
void SettingsTest::capabilityObjects_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QByteArray>("expected");
    // value and the limits are JSON numbers, but default stays text. "Description" holds the
    // declared text while "description" holds its translation, so the two are equal in English and
    // differ in the Russian row.
    QTest::newRow("float en") << "en_US" << "HPF"
        << QByteArray(R"({"name":"HPF","type":"float","value":2,"default":"2","min":0,"max":100,"step":0.1,
            "category":"2.DataProcessing","categoryTranslated":"Data processing","Description":"High pass filter",
            "Precision":"1","Suggestions":"0, 0.1, 0.5, 1, 2, 4, 100","suffix":"Hz","description":"High pass filter",
            "visibleBoundTo":"AdvancedSettings","visibleBoundCondition":"true"})");
    QTest::newRow("float ru") << "ru_RU" << "HPF"
        << QByteArray(R"({"name":"HPF","type":"float","nameTranslated":"ФВЧ","value":2,"default":"2","min":0,"max":100,"step":0.1,
            "category":"2.DataProcessing","categoryTranslated":"Обработка данных","Description":"High pass filter",
            "Precision":"1","Suggestions":"0, 0.1, 0.5, 1, 2, 4, 100","suffix":"Hz","suffixTranslated":"Гц",
            "description":"Фильтр высоких частот - пропускает составляющие сигнала выше указанной частоты",
            "visibleBoundTo":"AdvancedSettings","visibleBoundCondition":"true"})");
    // enum and enumTranslations run in parallel: the second key, ru_RU, goes with the second
    // label. hideDefault is only a hint, since the default itself is still sent.
    QTest::newRow("enum ru") << "ru_RU" << "Language"
        << QByteArray(R"({"name":"Language","type":"Enum","nameTranslated":"Язык","value":"ru_RU","default":"ru_RU",
            "category":"1.Common","categoryTranslated":"Общие","enum":["en_US","ru_RU"],
            "enumTranslations":["English","Русский"],"hideDefault":true})");
    QTest::newRow("enum of another class") << "en_US" << "SignalType"
        << QByteArray(R"({"name":"SignalType","type":"Enum","nameTranslated":"Generator signal","value":"Random","default":"Random",
            "category":"VirtualDevices","enum":["Sine","Saw","Random","Meander"],
            "enumTranslations":["Sine","Saw","Random","Meander"]})");
    QTest::newRow("bool en") << "en_US" << "AdvancedSettings"
        << QByteArray(R"({"name":"AdvancedSettings","type":"bool","nameTranslated":"Advanced settings","value":false,
            "default":"false","category":"1.Common","categoryTranslated":"Common"})");
    // The metadata declares "!-±" and "!-µV". The marker is removed here and no translated form is
    // added.
    QTest::newRow("marked prefix and suffix") << "en_US" << "GeneratorAmplitude"
        << QByteArray(R"({"name":"GeneratorAmplitude","type":"float","nameTranslated":"Generator amplitude","value":250,"default":"250.0","min":1,"max":10000,
            "step":0.1,"category":"VirtualDevices","Precision":"1","suffix":"µV","prefix":"±"})");
    // The English unit is written with the Greek mu, as the unit's own text has it.
    QTest::newRow("translated unit en") << "en_US" << "VisualYScale"
        << QByteArray(R"({"name":"VisualYScale","type":"double","value":10,"default":"10.0","min":0.1,"max":10000,"step":10,
            "category":"3.UI","categoryTranslated":"UI","nameTranslated":"Vertical signal scale","suffix":"mkV/mm","suffixTranslated":"μV/mm"})");
    QTest::newRow("read-only") << "en_US" << "MeditationLowThreshold"
        << QByteArray(R"({"name":"MeditationLowThreshold","type":"float","nameTranslated":"Low threshold","value":0,"default":"0.0","min":0,"max":100,
            "step":0.1,"suffix":"%","readOnly":true})");
    // A hidden property is still described when it is asked for by name; leaving it out of lists
    // is up to the selection tested in capabilitySelection.
    QTest::newRow("hidden") << "en_US" << "FavoriteDevice"
        << QByteArray(R"({"name":"FavoriteDevice","type":"QString","value":"","default":"","hidden":true})");
    QTest::newRow("file picker") << "en_US" << "EDFPath"
        << QByteArray(R"({"name":"EDFPath","type":"QString","nameTranslated":"Virtual EDF device file","value":"","default":"","category":"VirtualDevices",
            "specialType":"PickFile:*.edf *.bdf","pickOption":"PickFile","pickExtensions":"*.edf *.bdf"})");
    // A property that is not editable gives only its name, type and value, with no default and no
    // limits.
    QTest::newRow("not editable") << "en_US" << "Counter" << QByteArray(R"({"name":"Counter","type":"int","value":0})");
}

void SettingsTest::capabilityObjects()
{
    QFETCH(QString, language);
    QFETCH(QString, property);
    QFETCH(QByteArray, expected);
    // The language is set before the settings are built. Comparing the returned code with the
    // requested one makes a fallback to another language fail here, not later as a confusing text
    // difference.
    QCOMPARE(LanguageContext::setLanguage(language), language);
    SampleSettings settings;
    // The expected text is parsed first, so its line breaks do not count, and both objects go
    // through the same compact form.
    QCOMPARE(compact(capabilityOf(settings, property)), compact(parseObject(expected)));
}

// 0.1f widened to double is about 0.1000000015, which the comparison would reject. The JSON value
// therefore has to come from the short decimal form of the float.
void SettingsTest::capabilityValueIsCurrent()
{
    SampleSettings settings;
    settings.setHPF(0.1f);
    settings.setLanguage(SampleSettings::KorvantisLanguage::en_US);
    QCOMPARE(capabilityOf(settings, QStringLiteral("HPF"))[QStringLiteral("value")].toDouble(), 0.1);
    QCOMPARE(capabilityOf(settings, QStringLiteral("Language"))[QStringLiteral("value")].toString(),
             QStringLiteral("en_US"));
}

void SettingsTest::capabilitySelection()
{
    SampleSettings settings;
    QCOMPARE(capabilityNames(settings.getAllCapabilitiesJson(true)), settings.getPropertiesNames());
    // Without the full selection two of the twelve names drop out: FavoriteDevice, which is
    // hidden, and Counter, which is not editable. The order of the rest is unchanged.
    QCOMPARE(capabilityNames(settings.getAllCapabilitiesJson(false)),
             QStringList({"Language", "AdvancedSettings", "HPF", "HPFOrder", "VisualYScale",
                          "MeditationLowThreshold", "MeditationChannels", "SignalType", "GeneratorAmplitude",
                          "EDFPath"}));
}

void SettingsTest::capabilityStrings()
{
    SampleSettings settings;
    settings.setHPF(2.5f);
    // The map has one entry, keyed by the property name, and all values inside are text. The outer
    // parentheses keep the macro from splitting the braces at their commas.
    QCOMPARE(settings.getPropertyCapabilities(QStringLiteral("HPF")),
             (QMap<QString, QString>{{"HPF", R"(["name"="HPF", "type"="float", "default"="2", "value"="2.5", )"
                                              R"("minimum"="0", "maximum"="100", "step"="0.1"])"}}));
    QCOMPARE(settings.getPropertyCapabilities(QStringLiteral("Language")),
             (QMap<QString, QString>{{"Language", R"(["name"="Language", "type"="Enum", "default"="ru_RU", "value"="ru_RU"])"}}));
    // An int without declared limits still prints zeros for them here, while the enum above prints
    // none. A reader cannot take these zeros as real limits.
    QCOMPARE(settings.getPropertyCapabilities(QStringLiteral("Counter")),
             (QMap<QString, QString>{{"Counter", R"(["name"="Counter", "type"="int", "default"="", "value"="0", )"
                                                  R"("minimum"="0", "maximum"="0", "step"="0"])"}}));
    QVERIFY(settings.getPropertyCapabilities(QStringLiteral("hpf")).isEmpty());

    const QList<QMap<QString, QString>> all = settings.getAllCapabilities();
    QCOMPARE(all.size(), settings.getPropertiesNames().size());
    // Index 2 is HPF because the list follows property order: Language, AdvancedSettings, HPF.
    QCOMPARE(all.at(2), settings.getPropertyCapabilities(QStringLiteral("HPF")));
}

void SettingsTest::propertyGroups()
{
    GroupingSample sample;
    MetaDescriptor descriptor;
    descriptor.set(&sample);
    const PropertyGroups groups(&descriptor);
    // Categories sort by character code, so the capital B comes before the small a. The group
    // without a category goes last.
    QCOMPARE(groups.categories, QStringList({"B.Upper", "a.lower", QString()}));
    // A string list comparison treats null and empty strings as equal, so null needs its own
    // check.
    QVERIFY(groups.categories.last().isNull());
    // Zeta before Alpha shows that the name alone does not decide the order within a group.
    QCOMPARE(names(groups.byCategory.value(QStringLiteral("a.lower"))), QStringList({"Zeta", "Beta", "Alpha"}));
    QCOMPARE(names(groups.byCategory.value(QStringLiteral("B.Upper"))), QStringList({"Upper"}));
    QCOMPARE(names(groups.byCategory.value(QString())), QStringList({"Loose"}));
    QStringList byName = groups.byName.keys();
    // Sorted first so that the check does not depend on the order in which the keys are returned.
    byName.sort();
    QCOMPARE(byName, QStringList({"Alpha", "Beta", "Loose", "Upper", "Zeta"}));

    SampleSettings settings;
    const PropertyGroups settingsGroups(settings.metaDescriptor());
    QCOMPARE(settingsGroups.categories,
             QStringList({"1.Common", "2.DataProcessing", "3.UI", "VirtualDevices", QString()}));
    // Language is declared before AdvancedSettings but comes after it here, so declaration order
    // does not carry over into the groups.
    QCOMPARE(names(settingsGroups.byCategory.value(QStringLiteral("1.Common"))),
             QStringList({"AdvancedSettings", "Language"}));
    QCOMPARE(names(settingsGroups.byCategory.value(QString())),
             QStringList({"MeditationChannels", "MeditationLowThreshold"}));
}

// With no categories there is still one null entry, so code that walks the categories reaches
// BaseValue without a special case.
void SettingsTest::propertyGroupsWithoutCategories()
{
    MetadataBase sample;
    MetaDescriptor descriptor;
    descriptor.set(&sample);
    const PropertyGroups groups(&descriptor);
    QCOMPARE(groups.categories.size(), 1);
    QVERIFY(groups.categories.first().isNull());
    QCOMPARE(names(groups.byCategory.value(QString())), QStringList({"BaseValue"}));
}

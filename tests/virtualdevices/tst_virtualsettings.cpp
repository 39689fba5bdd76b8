/*
 * Checks a settings object from both sides: what it holds and writes when values are set, and what
 * it takes from a hand-written file. Each test builds its own VirtualDevicesSettings, so no state
 * passes between them. The written file is judged by a separate script instead of the class's own
 * reader, so a mistake made alike in writing and reading would still show. Number limits are
 * driven by a data table, and the property descriptions are compared row by row with a fixed
 * table.
 */
#include "common/TestSupport.h"
#include "VirtualDevicesTest.h"

#include "devices/virtual/VirtualDevicesSettings.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

void VirtualDevicesTest::settingsDefaultsAndFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("data/VirtualDevices.xml");
    VirtualDevicesSettings settings(path);
    // QTemporaryDir does not create the "data" level, so finding it here shows that the
    // constructor made the parent folder. The file itself must wait for the first change.
    QVERIFY(QFileInfo(folder.filePath("data")).isDir());
    QVERIFY(!QFile::exists(path));

    QCOMPARE(settings.getIsEnabled(), false);
    QCOMPARE(settings.getSignalType(), GeneratorSignal::Random);
    QCOMPARE(settings.getGeneratorSamplingRate(), 125);
    QCOMPARE(settings.getGeneratorBaseFrequency(), 10.0f);
    QCOMPARE(settings.getGeneratorSecondFrequency(), 2.0f);
    QCOMPARE(settings.getGeneratorAmplitude(), 250.0f);
    QCOMPARE(settings.getGeneratorFrequencyIncrement(), 0.0f);
    QCOMPARE(settings.getGeneratorChannelNames(), QStringLiteral("O1,T3,Fp1,Fp2,T4,O2"));
    QCOMPARE(settings.getEDFPath(), QString());

    // The first change writes every property, in order, enums as their keys.
    QSignalSpy typeSpy(&settings, &VirtualDevicesSettings::changedSignalType);
    // The new value has to differ from the default Random, or there would be no change to signal
    // and write. Nothing waits afterwards: the file must be on disk when the setter returns,
    // because the script reads it next.
    settings.setSignalType(GeneratorSignal::ModulatedSine);
    QCOMPARE(typeSpy.count(), 1);
    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("settings_xml.py"), {path});
    QCOMPARE(result.exitCode, 0);
    // SkipEmptyParts drops the piece after the final newline. The EDFPath line survives although
    // its value is empty, because it still holds the tab.
    const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    // The whole list is compared, so a missing, extra or moved property fails. Whole floats are
    // expected without a decimal point: 250.0f becomes "250".
    const QStringList expected{"VirtualDevicesSettings",
                               "IsEnabled\tfalse",
                               "SignalType\tModulatedSine",
                               "GeneratorSamplingRate\t125",
                               "GeneratorBaseFrequency\t10",
                               "GeneratorSecondFrequency\t2",
                               "GeneratorAmplitude\t250",
                               "GeneratorFrequencyIncrement\t0",
                               "GeneratorChannelNames\tO1,T3,Fp1,Fp2,T4,O2",
                               "EDFPath\t"};
    QCOMPARE(lines, expected);
}

// The rows pin both ends of the ranges: a rate of 100 becomes 125 and 5000 becomes 1000, while an
// amplitude of 0 becomes 1 and 20000 becomes 10000. The "inside" rows catch a clamp that moves
// values it should leave alone.
void VirtualDevicesTest::settingsClampNumbers_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");

    // Comparisons with NaN are false, so it can slip through a clamp built from less-than and
    // greater-than. The row that uses it expects the lower bound, 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("rate below") << "GeneratorSamplingRate" << 100.0 << 125.0;
    QTest::newRow("rate above") << "GeneratorSamplingRate" << 5000.0 << 1000.0;
    QTest::newRow("rate inside") << "GeneratorSamplingRate" << 256.0 << 256.0;
    QTest::newRow("base below") << "GeneratorBaseFrequency" << -1.0 << 0.0;
    QTest::newRow("base above") << "GeneratorBaseFrequency" << 150.0 << 100.0;
    QTest::newRow("second above") << "GeneratorSecondFrequency" << 200.0 << 100.0;
    QTest::newRow("amplitude below") << "GeneratorAmplitude" << 0.0 << 1.0;
    QTest::newRow("amplitude above") << "GeneratorAmplitude" << 20000.0 << 10000.0;
    QTest::newRow("amplitude not a number") << "GeneratorAmplitude" << nan << 1.0;
    QTest::newRow("increment below") << "GeneratorFrequencyIncrement" << -3.0 << 0.0;
    QTest::newRow("increment inside") << "GeneratorFrequencyIncrement" << 2.5 << 2.5;
}

void VirtualDevicesTest::settingsClampNumbers()
{
    QFETCH(QString, property);
    QFETCH(double, given);
    QFETCH(double, stored);

    // The braces matter: with QString() this line would declare a function instead of an object.
    VirtualDevicesSettings settings(QString{});
    // The value is set by property name, and true is expected even when the number had to be
    // clamped.
    QVERIFY(settings.setValue(property, given));
    // Converting to double lets the integer rate and the float properties share one "stored"
    // column.
    QCOMPARE(settings.getValue(property).toDouble(), stored);
}

void VirtualDevicesTest::settingsMetadata()
{
    struct Expected {
        const char *name;
        const char *category;
        bool visible;
        const char *boundProperty;
        const char *boundCondition;
        const char *prefix;
        const char *suffix;
        const char *specialType;
    };
    // Row i is compared with descriptor->at(i), so the rows must keep the order of the descriptor.
    // A nullptr category is compared with a default QString. The bound conditions are compared as
    // plain text and not evaluated here.
    const Expected table[] = {
        {"IsEnabled", nullptr, false, "", "", "", "", ""},
        {"SignalType", "VirtualDevices", true, "", "", "", "", ""},
        {"GeneratorSamplingRate", "VirtualDevices", true, "", "", "", "Hz", ""},
        {"GeneratorBaseFrequency", "VirtualDevices", true, "", "", "", "Hz", ""},
        {"GeneratorSecondFrequency", "VirtualDevices", true, "SignalType", "DoubleSine|ModulatedSine", "", "Hz", ""},
        {"GeneratorAmplitude", "VirtualDevices", true, "", "", "!-±", "!-µV", ""},
        {"GeneratorFrequencyIncrement", "VirtualDevices", true, "SignalType", "!Random", "", "Hz", ""},
        {"GeneratorChannelNames", "VirtualDevices", true, "", "", "", "", ""},
        {"EDFPath", "VirtualDevices", true, "", "", "", "", "PickFile:*.edf *.bdf"},
    };

    VirtualDevicesSettings settings(QString{});
    AbstractMetaDescriptor *descriptor = settings.metaDescriptor();
    // A failed QCOMPARE leaves the function, so the loop below cannot index past the end of the
    // table.
    QCOMPARE(descriptor->count(), int(std::size(table)));
    for (int i = 0; i < descriptor->count(); ++i) {
        const Expected &row = table[i];
        const AbstractMetaDescription *d = descriptor->at(i);
        QCOMPARE(d->name, QString::fromUtf8(row.name));
        QVERIFY(d->editable);
        QVERIFY(d->hasDefault);
        QCOMPARE(d->category, row.category ? QString::fromUtf8(row.category) : QString());
        QCOMPARE(d->visible, row.visible);
        QCOMPARE(d->visibleBoundProperty, QString::fromUtf8(row.boundProperty));
        QCOMPARE(d->visibleBoundCondition, QString::fromUtf8(row.boundCondition));
        // The amplitude row holds ± and µ, which need the UTF-8 conversion.
        QCOMPARE(d->prefix, QString::fromUtf8(row.prefix));
        QCOMPARE(d->suffix, QString::fromUtf8(row.suffix));
        QCOMPARE(d->specialType, QString::fromUtf8(row.specialType));
    }

    const AbstractMetaDescription *type = descriptor->propertyByName("SignalType");
    QCOMPARE(type->typeName, QStringLiteral("Enum"));
    QCOMPARE(type->defaultText, QStringLiteral("Random"));
    QVERIFY(type->isEnumType());
    // The enum's registered name is GeneratorType, although its values are written as
    // GeneratorSignal::Random in these tests.
    QCOMPARE(QString::fromLatin1(type->enumerator().name()), QStringLiteral("GeneratorType"));
    const AbstractMetaDescription *amplitude = descriptor->propertyByName("GeneratorAmplitude");
    QCOMPARE(amplitude->minimum, 1.0);
    QCOMPARE(amplitude->maximum, 10000.0);
    QCOMPARE(amplitude->step, 0.1);
    // The default text carries one decimal, in line with a precision of 1, whereas the settings
    // file holds the same value as "250".
    QCOMPARE(amplitude->defaultText, QStringLiteral("250.0"));
    QCOMPARE(amplitude->options.value("Precision"), QStringLiteral("1"));
    const AbstractMetaDescription *names = descriptor->propertyByName("GeneratorChannelNames");
    QCOMPARE(names->defaultText, QStringLiteral("O1,T3,Fp1,Fp2,T4,O2"));
}

void VirtualDevicesTest::settingsReloadFromFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("VirtualDevices.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n"
               "<VirtualDevicesSettings>\n"
               "    <IsEnabled>true</IsEnabled>\n"
               "    <SignalType>Saw</SignalType>\n"
               "    <GeneratorSamplingRate>50</GeneratorSamplingRate>\n"
               "    <GeneratorAmplitude>20000</GeneratorAmplitude>\n"
               "    <GeneratorChannelNames>C3, C4</GeneratorChannelNames>\n"
               "    <EDFPath>/records/night.bdf</EDFPath>\n"
               "    <NoSuchSetting>1</NoSuchSetting>\n"
               "</VirtualDevicesSettings>\n");
    // Closing flushes the buffered text; otherwise reload() could read an empty or partial file.
    file.close();

    VirtualDevicesSettings settings(path);
    // The spy is attached after construction, so the one signal counted below comes from reload().
    QSignalSpy typeSpy(&settings, &VirtualDevicesSettings::changedSignalType);
    // The load succeeds in spite of the unknown NoSuchSetting element and two numbers outside
    // their ranges.
    QVERIFY(settings.reload());
    QCOMPARE(typeSpy.count(), 1);
    QCOMPARE(settings.getIsEnabled(), true);
    QCOMPARE(settings.getSignalType(), GeneratorSignal::Saw);
    // Limits hold for values from the file too: 50 is raised to 125, and the amplitude of 20000 is
    // lowered to 10000.
    QCOMPARE(settings.getGeneratorSamplingRate(), 125);
    QCOMPARE(settings.getGeneratorAmplitude(), 10000.0f);
    QCOMPARE(settings.getGeneratorChannelNames(), QStringLiteral("C3, C4"));
    QCOMPARE(settings.getEDFPath(), QStringLiteral("/records/night.bdf"));
    QCOMPARE(settings.getGeneratorBaseFrequency(), 10.0f); // absent: the default stays
}

/*
 * Exercises settings objects built on Qt properties and the descriptions a MetaDescriptor derives
 * from their metadata. The same property is reached through typed setters, through name-based
 * calls such as setValue and setTextValue, and through its description object, and the tests
 * compare the stored value, its text and the emitted signals. Functions ending in _data fill a
 * table, and Qt Test then runs the function of the same name once per row. Test functions build
 * their own settings or sample objects, so each starts from the declared defaults. main either
 * answers one language question and exits, or hands control to Qt Test.
 */
#include <cmath>
#include <limits>

#include <QColor>
#include <QDateTime>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "MetadataSample.h"
#include "SampleSettings.h"
#include "SettingsTest.h"
#include "SettingsTestSupport.h"
#include "toolkit/settings/LanguageContext.h"
#include "toolkit/settings/MetaDescriptor.h"

using namespace SettingsTests;

// Qt Test calls this once before the first test, and a failed check here keeps the test functions
// from running. That matters for m_dir, since setterClampsAndStoresOnlyChanges later builds a file
// path in it.
void SettingsTest::initTestCase()
{
    // One enum registered with Qt's type system and one not: both must be written as key text.
    // The change signal names the type as declared, so that is the name to register.
    qRegisterMetaType<SampleSettings::KorvantisLanguage>("KorvantisLanguage");
    QVERIFY(m_dir.isValid());
}

// Works on the plain QMetaObject, without a descriptor, so it pins down what the declarations give
// to Qt itself. metadataFields covers how those raw texts are then interpreted.
void SettingsTest::declarationExposesPropertyMembersAndMetadata()
{
    SampleSettings settings;
    const QMetaObject *meta = settings.metaObject();
    // For an unknown name indexOfProperty returns -1 and property() gives an invalid object, so a
    // renamed property fails at isWritable rather than crashing.
    const QMetaProperty hpf = meta->property(meta->indexOfProperty("HPF"));
    QVERIFY(hpf.isWritable());
    QVERIFY(hpf.isResettable());
    // Qt signatures are normalised: parameter types only, with no names and no spaces. The text
    // must match that form exactly.
    QCOMPARE(hpf.notifySignal().methodSignature(), QByteArray("changedHPF(float)"));
    QVERIFY(meta->indexOfSlot("setHPF(float)") >= 0);
    QVERIFY(meta->indexOfSlot("resetHPF()") >= 0);

    // The marker text keeps an entry that does not exist apart from one that exists with no text.
    const auto info = [meta](const char *name) {
        const int index = meta->indexOfClassInfo(name);
        return index < 0 ? QByteArray("<absent>") : QByteArray(meta->classInfo(index).value());
    };
    QCOMPARE(info("HPFEditable"), QByteArray("true"));
    QCOMPARE(info("HPFDefault"), QByteArray("2"));
    QCOMPARE(info("HPFMinimum"), QByteArray("0"));
    QCOMPARE(info("HPFMaximum"), QByteArray("100"));
    // Class info holds the declared text untouched: the f stays on 0.1f, the quotes stay around
    // O1,O2 and the scope stays before ru_RU. Code that needs a usable value must go through the
    // descriptor, which strips these.
    QCOMPARE(info("HPFStep"), QByteArray("0.1f"));
    QCOMPARE(info("HPFVisibleBinded"), QByteArray("AdvancedSettings:true"));
    QCOMPARE(info("HPFSuggestions"), QByteArray("0, 0.1, 0.5, 1, 2, 4, 100"));
    QCOMPARE(info("MeditationChannelsDefault"), QByteArray("\"O1,O2\""));
    QCOMPARE(info("LanguageDefault"), QByteArray("KorvantisLanguage::ru_RU"));
    QCOMPARE(info("GeneratorAmplitudeSuffix"), QByteArray("!-µV"));
    QCOMPARE(info("CounterEditable"), QByteArray("<absent>"));

    const QMetaProperty language = meta->property(meta->indexOfProperty("Language"));
    QVERIFY(language.isEnumType());
    QCOMPARE(QByteArray(language.enumerator().name()), QByteArray("KorvantisLanguage"));
    // This enum belongs to another class, so its scope differs from the settings class. It still
    // has to resolve as an enum, because its values are shown and stored by key.
    const QMetaProperty signalType = meta->property(meta->indexOfProperty("SignalType"));
    QVERIFY(signalType.isEnumType());
    QCOMPARE(QByteArray(signalType.enumerator().scope()), QByteArray("SampleGenerator"));

    // One setter call must give two signals: the typed one carries the new value, and the general
    // one carries the property name. 5.5 has an exact float form, so the comparison loses nothing.
    QSignalSpy changed(&settings, &SampleSettings::changedHPF);
    QSignalSpy propertyChanged(&settings, &AbstractSettings::propertyChanged);
    settings.setHPF(5.5f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toFloat(), 5.5f);
    QCOMPARE(propertyChanged.count(), 1);
    QCOMPARE(propertyChanged.at(0).at(0).toString(), QStringLiteral("HPF"));
}

// The stored column is the text read back after the call, and changes tells whether signals are
// due. A row marked false passes the value the property starts with, such as 2 for HPF.
void SettingsTest::setterClampsAndStoresOnlyChanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("changes");
    QTest::newRow("float above maximum") << "HPF" << QVariant(150.0) << "100" << true;
    QTest::newRow("float below minimum") << "HPF" << QVariant(-3.0) << "0" << true;
    // NaN compares false with both limits, so a plain range test would let it through. As a number
    // it is taken and stored as the minimum, whereas the text "nan" is refused in
    // readingMatchesExactlyWritingIgnoresCase.
    QTest::newRow("float NaN gives minimum") << "HPF" << QVariant(std::nan("")) << "0" << true;
    QTest::newRow("float inside range") << "HPF" << QVariant(5.5) << "5.5" << true;
    QTest::newRow("float unchanged") << "HPF" << QVariant(2.0) << "2" << false;
    QTest::newRow("int below minimum") << "HPFOrder" << QVariant(0) << "1" << true;
    QTest::newRow("int above maximum") << "HPFOrder" << QVariant(9) << "8" << true;
    // Text as the API hands it over: numbers beyond an int clamp like any other.
    QTest::newRow("int text beyond 32 bits") << "HPFOrder" << QVariant("4294967300") << "8" << true;
    // These numbers catch narrowing before clamping. Cut to 32 bits, 4294967300 would become 4,
    // which is in range and is also the starting value, so no change would show. 2147483648 would
    // wrap to a negative number and end at 1 instead of 8.
    QTest::newRow("int text just beyond int") << "HPFOrder" << QVariant("2147483648") << "8" << true;
    QTest::newRow("int text below int") << "HPFOrder" << QVariant("-4294967297") << "1" << true;
    // Leading white space does not make a whole number invalid.
    QTest::newRow("int text inside range") << "HPFOrder" << QVariant(" 6") << "6" << true;
    QTest::newRow("double below minimum") << "VisualYScale" << QVariant(0.01) << "0.1" << true;
    QTest::newRow("double above maximum") << "VisualYScale" << QVariant(20000.0) << "10000" << true;
    QTest::newRow("bool changed") << "AdvancedSettings" << QVariant(true) << "true" << true;
    QTest::newRow("bool unchanged") << "AdvancedSettings" << QVariant(false) << "false" << false;
    QTest::newRow("text changed") << "MeditationChannels" << QVariant("F3,F4") << "F3,F4" << true;
    QTest::newRow("text unchanged") << "MeditationChannels" << QVariant("O1,O2") << "O1,O2" << false;
    // Enum values are given and read back as key text, not as numbers.
    QTest::newRow("enum by key") << "Language" << QVariant("en_US") << "en_US" << true;
    QTest::newRow("enum unchanged") << "Language" << QVariant("ru_RU") << "ru_RU" << false;
}

void SettingsTest::setterClampsAndStoresOnlyChanges()
{
    QFETCH(QString, name);
    QFETCH(QVariant, input);
    QFETCH(QString, stored);
    QFETCH(bool, changes);

    // Every row uses the same file. "float unchanged" expects HPF to start at 2 although the row
    // before it stored 5.5, so the test relies on construction not loading what an earlier row
    // saved.
    SampleSettings settings(m_dir.filePath(QStringLiteral("clamp/Settings.xml")));
    const QMetaObject *meta = settings.metaObject();
    // Finding the change signal through the property lets one function serve every row, whatever
    // the type of the property.
    const QMetaMethod notify = meta->property(meta->indexOfProperty(name.toUtf8())).notifySignal();
    // The string form of QSignalSpy expects what the SIGNAL macro produces, which is the signature
    // with "2" in front. Without that digit the spy would not connect.
    QSignalSpy changed(&settings, QByteArray("2" + notify.methodSignature()).constData());
    QSignalSpy propertyChanged(&settings, &AbstractSettings::propertyChanged);
    QSignalSpy saved(&settings, &WVSettings::saved);

    // The result says that the value was accepted, not that anything changed: it is true for
    // clamped and unchanged values as well.
    QVERIFY(settings.setValue(name, input));
    QCOMPARE(settings.getTextValue(name), stored);
    // The typed signal, the general signal and the save go together, so a call that changes
    // nothing must not write the file either.
    const int expected = changes ? 1 : 0;
    QCOMPARE(changed.count(), expected);
    QCOMPARE(propertyChanged.count(), expected);
    QCOMPARE(saved.count(), expected);
}

// Covers both ways to reset: the typed method, and the reset function that general code reaches
// through QMetaProperty.
void SettingsTest::resetStoresDefaultAndEmitsOnlyOnChange()
{
    SampleSettings settings;
    settings.setHPF(30);
    settings.setLanguage(SampleSettings::KorvantisLanguage::en_US);
    QSignalSpy changed(&settings, &SampleSettings::changedHPF);
    settings.resetHPF();
    QCOMPARE(settings.getHPF(), 2.0f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toFloat(), 2.0f);
    // HPF already holds 2 here, so the second reset has nothing to change and the count stays at
    // 1.
    settings.resetHPF();
    QCOMPARE(changed.count(), 1);

    QVERIFY(settings.metaObject()->property(settings.metaObject()->indexOfProperty("Language")).reset(&settings));
    QCOMPARE(settings.getLanguage(), SampleSettings::KorvantisLanguage::ru_RU);
}

// Inherited properties come before those of the derived class, as in Qt's own property indexes.
// Names, XML and change signals must all follow the run-time class and not the base.
void SettingsTest::derivedClassPropertiesFollowTheBase()
{
    SampleSettings base;
    DerivedSampleSettings derived;
    QCOMPARE(derived.getPropertiesNames(), base.getPropertiesNames() << QStringLiteral("ServiceAppMode"));
    QCOMPARE(derived.getClassName(), QStringLiteral("DerivedSampleSettings"));
    // The XML element takes the name of the actual class, so a base and a derived object write
    // different elements.
    QVERIFY(derived.saveToString().contains(QStringLiteral("\n<DerivedSampleSettings>\n")));
    QSignalSpy changed(&derived, &DerivedSampleSettings::changedServiceAppMode);
    QVERIFY(derived.setTextValue(QStringLiteral("serviceappmode"), QStringLiteral("true")));
    QCOMPARE(changed.count(), 1);
}

// settingsClass chooses the object under test: SampleSettings for true, MetadataSample for false.
// The field column is resolved by a helper, so it can also ask derived questions such as
// categoryIsNull.
void SettingsTest::metadataFields_data()
{
    QTest::addColumn<bool>("settingsClass");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    const int largest = std::numeric_limits<int>::max();
    // For NotVisible, NoDefault and ReadOnly the presence of the entry counts and its value does
    // not: writing "false" still switches the effect on.
    QTest::newRow("NotVisible false still hides") << false << "Flags" << "visible" << QVariant(false);
    QTest::newRow("NoDefault false still hides the default") << false << "Flags" << "showDefault" << QVariant(false);
    QTest::newRow("ReadOnly false still marks") << false << "Flags" << "readOnly" << QVariant(true);
    QTest::newRow("Editable with a capital T") << false << "Flags" << "editable" << QVariant(false);
    QTest::newRow("Priority not a number") << false << "Flags" << "priority" << QVariant(0);
    // Without a Priority the value is the largest int, so an ascending sort puts such a property
    // after the others. A Priority that is not a number gives 0 instead, which sorts before any
    // positive one.
    QTest::newRow("no Priority") << false << "Plain" << "priority" << QVariant(largest);
    QTest::newRow("no Category is null") << false << "Plain" << "categoryIsNull" << QVariant(true);
    QTest::newRow("no metadata is visible") << false << "Plain" << "visible" << QVariant(true);
    QTest::newRow("no DisplayName gives the name") << false << "Plain" << "displayName" << QVariant("Plain");
    QTest::newRow("DisplayName") << false << "Limits" << "displayName" << QVariant("Limit value");
    QTest::newRow("Priority") << false << "Limits" << "priority" << QVariant(3);
    QTest::newRow("Minimum not a number") << false << "Limits" << "hasMinimum" << QVariant(false);
    QTest::newRow("Maximum with exponent") << false << "Limits" << "maximum" << QVariant(1000.0);
    QTest::newRow("Step 0.1f") << false << "Limits" << "step" << QVariant(0.1);
    // The declared text loses its type suffix but is otherwise kept, so the decimals in 250.0
    // survive.
    QTest::newRow("float default loses letters") << false << "Limits" << "defaultText" << QVariant("250.0");
    QTest::newRow("empty Placeholder is no option") << false << "Limits" << "optionKeys" << QVariant(QStringList());
    // Two quotes with nothing between them are a real default that happens to be empty. hasDefault
    // keeps that apart from a property with no default.
    QTest::newRow("pair of quotes gives empty default") << false << "Quoted" << "defaultText" << QVariant("");
    QTest::newRow("pair of quotes has a default") << false << "Quoted" << "hasDefault" << QVariant(true);
    QTest::newRow("VisibleBound without colon") << false << "Quoted" << "visibleBoundProperty" << QVariant("");
    QTest::newRow("SpecialType without colon") << false << "Quoted" << "specialKind" << QVariant("Multiline");
    QTest::newRow("SpecialType without argument") << false << "Quoted" << "specialArgument" << QVariant("");
    // Only the part after the last scope separator is kept, which leaves the bare key that text
    // writing accepts.
    QTest::newRow("enum default after last scope") << false << "Kind" << "defaultText" << QVariant("Random");
    QTest::newRow("enum type name") << false << "Kind" << "typeName" << QVariant("Enum");
    // typeName says Enum while the value type is int. Code that picks a conversion by value type
    // alone would treat an enum as a number.
    QTest::newRow("enum value type") << false << "Kind" << "valueType" << QVariant(int(QMetaType::Int));
    // Where both spellings are present, VisibleBound wins; the row for Named shows that
    // VisibleBinded works on its own.
    QTest::newRow("VisibleBinded ignored beside VisibleBound") << false << "Kind" << "visibleBoundProperty" << QVariant("SignalType");
    QTest::newRow("VisibleBound condition") << false << "Kind" << "visibleBoundCondition" << QVariant("!Random");
    QTest::newRow("VisibleBinded alone") << false << "Named" << "visibleBoundProperty" << QVariant("AdvancedSettings");
    QTest::newRow("Qt colour default") << false << "Named" << "defaultText" << QVariant("#ff0000");
    QTest::newRow("quoted colour default") << false << "Quoting" << "defaultText" << QVariant("#0000ff");
    QTest::newRow("hexadecimal colour default") << false << "Hex" << "defaultText" << QVariant("#FF8000");
    // The metadata here names a method, and the default is what that method returns.
    // defaultFromMissingMethodKeepsText covers a method that does not exist.
    QTest::newRow("default from a method") << false << "Server" << "defaultText" << QVariant("https://example.org/app");
    QTest::newRow("empty date default") << false << "Never" << "defaultText" << QVariant("");
    QTest::newRow("declared number default") << true << "HPF" << "defaultText" << QVariant("2");
    QTest::newRow("declared minimum") << true << "HPF" << "minimum" << QVariant(0.0);
    QTest::newRow("declared maximum") << true << "HPF" << "maximum" << QVariant(100.0);
    QTest::newRow("declared step") << true << "HPF" << "step" << QVariant(0.1);
    QTest::newRow("declared type") << true << "HPF" << "typeName" << QVariant("float");
    QTest::newRow("declared options") << true << "HPF" << "optionKeys"
                                      << QVariant(QStringList{"Description", "Precision", "Suggestions"});
    QTest::newRow("declared text default") << true << "MeditationChannels" << "defaultText" << QVariant("O1,O2");
    QTest::newRow("declared enum of another class") << true << "SignalType" << "defaultText" << QVariant("Random");
    QTest::newRow("declared icon") << true << "Language" << "icon" << QVariant(":/Images/translate.svg");
    QTest::newRow("declared NoDefault") << true << "Language" << "showDefault" << QVariant(false);
    // specialType keeps the whole text, while specialKind and specialArgument are its two sides:
    // "PickFile" before the colon and "*.edf *.bdf" after it.
    QTest::newRow("declared special type") << true << "EDFPath" << "specialType" << QVariant("PickFile:*.edf *.bdf");
    QTest::newRow("declared special kind") << true << "EDFPath" << "specialKind" << QVariant("PickFile");
    QTest::newRow("declared special argument") << true << "EDFPath" << "specialArgument" << QVariant("*.edf *.bdf");
    // The description keeps the "!-" marker. It is dropped only when the capability object is
    // built, as the "marked prefix and suffix" row of capabilityObjects shows.
    QTest::newRow("declared prefix as written") << true << "GeneratorAmplitude" << "prefix" << QVariant("!-±");
    QTest::newRow("bool without limits") << true << "AdvancedSettings" << "hasMinimum" << QVariant(false);
    QTest::newRow("undeclared property not editable") << true << "Counter" << "editable" << QVariant(false);
}

void SettingsTest::metadataFields()
{
    QFETCH(bool, settingsClass);
    QFETCH(QString, property);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    SampleSettings settings;
    // The sample is declared before the descriptor that is set on it, so it is destroyed after it.
    MetadataSample sample;
    MetaDescriptor sampleDescriptor;
    sampleDescriptor.set(&sample);
    AbstractMetaDescriptor *descriptor = settingsClass ? settings.metaDescriptor() : &sampleDescriptor;
    const AbstractMetaDescription *description = descriptor->propertyByName(property);
    QVERIFY(description);
    // The leading :: is needed because the local QString named field hides the helper function of
    // that name.
    QCOMPARE(::field(description, field), expected);
}

// A default that looks like a call but cannot be invoked stays as its own text, parentheses
// included, and Qt prints a warning.
void SettingsTest::defaultFromMissingMethodKeepsText()
{
    MissingDefaultSample sample;
    MetaDescriptor descriptor;
    // Must come before set(), because the method is invoked while the descriptor is being filled
    // and not when defaultText is read. Qt Test also fails the test if the announced warning does
    // not appear.
    QTest::ignoreMessage(QtWarningMsg, "QMetaObject::invokeMethod: No such method MissingDefaultSample::missingMethod()");
    descriptor.set(&sample);
    QCOMPARE(descriptor.propertyByName(QStringLiteral("Missing"))->defaultText, QStringLiteral("missingMethod()"));
}

// Callers may rely on this order, for example when they take a property by index. The inherited
// BaseValue comes first, then the class's own properties.
void SettingsTest::describedPropertiesInMetaObjectOrder()
{
    MetadataSample sample;
    MetaDescriptor descriptor;
    descriptor.set(&sample);
    QCOMPARE(names(descriptor.getProperties()),
             QStringList({"BaseValue", "Plain", "Flags", "Limits", "Quoted", "Kind", "Named", "Quoting", "Hex",
                          "Server", "Now", "Never"}));
    QCOMPARE(descriptor.getClassName(), QStringLiteral("MetadataSample"));
    QCOMPARE(descriptor.count(), 12);
    // Twelve properties give the indexes 0 to 11. One step outside on either side returns null, so
    // callers have to check the result.
    QVERIFY(!descriptor.at(-1));
    QVERIFY(!descriptor.at(12));
    QCOMPARE(descriptor.at(0)->name, QStringLiteral("BaseValue"));
    QVERIFY(!descriptor.propertyByName(QStringLiteral("computed")));
    // The descriptor looks names up with exact case, so "limits" does not find Limits.
    // getPropertyByName on a settings object ignores case instead.
    QVERIFY(!descriptor.propertyByName(QStringLiteral("limits")));

    SampleSettings settings;
    QCOMPARE(settings.getPropertiesNames(),
             QStringList({"Language", "AdvancedSettings", "HPF", "HPFOrder", "VisualYScale",
                          "MeditationLowThreshold", "MeditationChannels", "FavoriteDevice", "SignalType",
                          "GeneratorAmplitude", "EDFPath", "Counter"}));
    // Repeated calls return the same descriptor, so pointers to its descriptions and connections
    // made to them stay usable between calls.
    QCOMPARE(settings.metaDescriptor(), settings.metaDescriptor());
}

// Compares three ways to apply defaults: defaults() on a descriptor, setDefault() on single
// descriptions, and loadDefaults() on a whole settings object.
void SettingsTest::setDefaultAppliesTheDefaultText()
{
    MetadataSample sample;
    MetaDescriptor descriptor;
    descriptor.set(&sample);
    // defaults() serves only the editable properties.
    descriptor.defaults();
    // Limits is editable and takes 250. Kind is not, so it keeps Sine, which leaves a real change
    // for the loop below to make.
    QCOMPARE(sample.m_limits, 250.0f);
    QCOMPARE(sample.m_kind, SampleGenerator::GeneratorType::Sine);

    QSignalSpy valueChanged(descriptor.propertyByName(QStringLiteral("Kind")), &AbstractMetaDescription::valueChanged);
    // setDefault on a single description works whether or not the property is editable. Kind goes
    // from Sine to Random, hence exactly one valueChanged.
    for (AbstractMetaDescription *description : descriptor.getProperties())
        description->setDefault();
    QCOMPARE(sample.m_kind, SampleGenerator::GeneratorType::Random);
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(valueChanged.at(0).at(0).toInt(), int(SampleGenerator::GeneratorType::Random));
    QCOMPARE(sample.m_named, QColor(Qt::red));
    QCOMPARE(sample.m_quoting, QColor(Qt::blue));
    QCOMPARE(sample.m_hex, QColor(0xff, 0x80, 0x00));
    QCOMPARE(sample.m_server, QStringLiteral("https://example.org/app"));
    QCOMPARE(sample.m_flags, 0);
    QVERIFY(sample.m_quoted.isEmpty());
    // The default text was produced when set() ran, a little before this line, and it holds whole
    // seconds only. The margin of 60 seconds absorbs both.
    const QDateTime now = QDateTime::fromString(descriptor.propertyByName(QStringLiteral("Now"))->defaultText, Qt::TextDate);
    QVERIFY(now.isValid());
    QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!sample.m_never.isValid());

    SampleSettings settings;
    settings.setHPF(50);
    settings.setSignalType(SampleGenerator::GeneratorType::Saw);
    settings.setMeditationChannels(QStringLiteral("F3"));
    // Three properties of different types are changed first, so the XML comparison proves they
    // were restored. reloaded is emitted once for the whole load, not once per property.
    QSignalSpy reloaded(&settings, &WVSettings::reloaded);
    settings.loadDefaults();
    QCOMPARE(settings.saveToString(), kSampleDefaultsXml);
    QCOMPARE(reloaded.count(), 1);
}

// A description repeats changes made directly on the object, so an editor that holds only the
// description stays current.
void SettingsTest::descriptionFollowsTheProperty()
{
    SampleSettings settings;
    AbstractMetaDescription *hpf = settings.metaDescriptor()->propertyByName(QStringLiteral("HPF"));
    QSignalSpy valueChanged(hpf, &AbstractMetaDescription::valueChanged);
    settings.setHPF(7);
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(valueChanged.at(0).at(0).toFloat(), 7.0f);

    // A setter run on another thread reaches the description on the description's thread.
    // QThread::wait orders the thread's work before its return through a wait condition inside Qt,
    // which the thread sanitizer cannot see; the flag shows it the same order.
    std::atomic<bool> set{false};
    // The lambda refers to local variables, so the thread must have ended before this function
    // returns.
    QThread *worker = QThread::create([&settings, &set] {
        settings.setHPF(9);
        set.store(true, std::memory_order_release);
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(set.load(std::memory_order_acquire));
    delete worker;
    // The worker's change may still be queued for this thread. If the count is not yet 2, wait()
    // runs the event loop until the signal arrives or five seconds pass. The check also guards
    // at(1) below.
    QVERIFY(valueChanged.count() == 2 || valueChanged.wait(5000));
    QCOMPARE(valueChanged.at(1).at(0).toFloat(), 9.0f);

    AbstractMetaDescription *order = settings.metaDescriptor()->propertyByName(QStringLiteral("HPFOrder"));
    // Text that is not a number is refused and leaves the order at 4, so the description applies
    // the same rule as the settings object.
    QVERIFY(!order->setTextValue(QStringLiteral("many")));
    QCOMPARE(settings.getHPFOrder(), 4);
    QVERIFY(order->setValue(6));
    QCOMPARE(order->getValue().toInt(), 6);
}

// Reads need the exact name and give an invalid value or no text otherwise. Writes and
// getPropertyByName accept any case, so "hpf" can be set but not read.
void SettingsTest::readingMatchesExactlyWritingIgnoresCase()
{
    SampleSettings settings;
    QVERIFY(!settings.getValue(QStringLiteral("hpf")).isValid());
    QCOMPARE(settings.getValue(QStringLiteral("HPF")).toFloat(), 2.0f);
    QVERIFY(settings.setValue(QStringLiteral("hpf"), 5));
    QCOMPARE(settings.getHPF(), 5.0f);
    QVERIFY(settings.setTextValue(QStringLiteral("HPFORDER"), QStringLiteral("3")));
    QCOMPARE(settings.getHPFOrder(), 3);
    QCOMPARE(settings.getTextValue(QStringLiteral("hpf")), QString());
    QCOMPARE(settings.getTextValue(QStringLiteral("HPF")), QStringLiteral("5"));
    QCOMPARE(settings.getPropertyByName(QStringLiteral("hpf"))->name, QStringLiteral("HPF"));

    QVERIFY(!settings.setValue(QStringLiteral("NoSuchProperty"), 1));
    QVERIFY(!settings.getPropertyByName(QStringLiteral("NoSuchProperty")));
    QVERIFY(!settings.getValue(QStringLiteral("Version")).isValid());
    QVERIFY(!settings.setTextValue(QStringLiteral("HPFOrder"), QStringLiteral("many")));
    QCOMPARE(settings.getHPFOrder(), 3);
    // 1e309 is above the largest double, so it counts as infinite and is refused, unlike a finite
    // 250, which is clamped to 100. HPF is checked after each text to show that a refusal leaves
    // the 5 in place.
    for (const char *notFinite : {"NaN", "nan", "inf", "-inf", "1e309"}) {
        QVERIFY2(!settings.setTextValue(QStringLiteral("HPF"), QLatin1String(notFinite)), notFinite);
        QCOMPARE(settings.getHPF(), 5.0f);
    }
    QVERIFY(!settings.setTextValue(QStringLiteral("Language"), QStringLiteral("de_DE")));
    QVERIFY(settings.setTextValue(QStringLiteral("language"), QStringLiteral("en_US")));
    QCOMPARE(settings.getLanguage(), SampleSettings::KorvantisLanguage::en_US);
    // "ReadOnly" only informs editors: the property is still written.
    QVERIFY(settings.setValue(QStringLiteral("MeditationLowThreshold"), 12.5));
    QCOMPARE(settings.getMeditationLowThreshold(), 12.5f);
}

// A text a property cannot take is refused with the reason and changes nothing; a number beyond
// the limits is taken at the nearest limit. The published value is what the property holds.
void SettingsTest::refusesTextsItCannotTake_data()
{
    // The refusal column is the full message, including the limits or keys taken from the
    // metadata. Changing a limit of HPF or HPFOrder therefore changes these texts too.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("stored");
    QTest::newRow("bool maybe") << "AdvancedSettings" << "maybe" << "AdvancedSettings takes true or false, not 'maybe'"
                                << "false";
    QTest::newRow("bool empty") << "AdvancedSettings" << "" << "AdvancedSettings takes true or false, not ''" << "false";
    // Boolean text ignores case and also accepts 1, but it reads back as plain true.
    QTest::newRow("bool TRUE") << "AdvancedSettings" << "TRUE" << "" << "true";
    QTest::newRow("bool 1") << "AdvancedSettings" << "1" << "" << "true";
    QTest::newRow("int fraction") << "HPFOrder" << "1.5" << "HPFOrder takes a whole number from 1 to 8, not '1.5'"
                                  << "4";
    QTest::newRow("int text") << "HPFOrder" << "many" << "HPFOrder takes a whole number from 1 to 8, not 'many'" << "4";
    QTest::newRow("int above") << "HPFOrder" << "99999" << "" << "8";
    QTest::newRow("int beyond an int") << "HPFOrder" << "99999999999" << "" << "8";
    QTest::newRow("int below") << "HPFOrder" << "-3" << "" << "1";
    QTest::newRow("float text") << "HPF" << "abc" << "HPF takes a number from 0 to 100, not 'abc'" << "2";
    QTest::newRow("float nan") << "HPF" << "nan" << "HPF takes a number from 0 to 100, not 'nan'" << "2";
    QTest::newRow("float above") << "HPF" << "250" << "" << "100";
    QTest::newRow("double") << "VisualYScale" << "0.5" << "" << "0.5";
    QTest::newRow("enum unknown key") << "Language" << "de_DE" << "Language takes one of en_US, ru_RU, not 'de_DE'"
                                      << "ru_RU";
    // An enum's number is refused even though a value with that number may exist; only keys count
    // as text.
    QTest::newRow("enum number") << "Language" << "0" << "Language takes one of en_US, ru_RU, not '0'" << "ru_RU";
    QTest::newRow("enum key") << "Language" << "en_US" << "" << "en_US";
    QTest::newRow("text") << "MeditationChannels" << "anything" << "" << "anything";
}

void SettingsTest::refusesTextsItCannotTake()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(QString, stored);
    SampleSettings settings;
    const AbstractMetaDescription *description = settings.getPropertyByName(name);
    QVERIFY(description);
    // refusal() only asks and stores nothing, so it can be called before the write to learn the
    // reason.
    QCOMPARE(description->refusal(text), refusal);
    // Both calls must agree: text is stored exactly when there is no reason against it.
    QCOMPARE(settings.setTextValue(name, text), refusal.isEmpty());
    QCOMPARE(settings.getTextValue(name), stored);
    // The published copy has to match the property after a refusal as well as after a write.
    QCOMPARE(settings.publishedValue(name), settings.getValue(name));
}

// Another thread reads the published values while the owner sets them: it never waits for the
// owner and always sees a value the property held (the thread-sanitizer build checks the rest).
void SettingsTest::publishedValuesAreReadFromAnyThread()
{
    SampleSettings settings;
    settings.metaDescriptor(); // on the owner's thread, as reload makes it
    QCOMPARE(settings.publishedValue(QStringLiteral("HPFOrder")), QVariant(4));
    // Published values are found by exact name, like other reads.
    QVERIFY(!settings.publishedValue(QStringLiteral("hpforder")).isValid());
    std::atomic<bool> done{false};
    std::atomic<int> outside{0};
    // The reader uses references to locals of this function. Both counters are atomic because two
    // threads touch them.
    QThread *reader = QThread::create([&] {
        while (!done.load()) {
            const int order = settings.publishedValue(QStringLiteral("HPFOrder")).toInt();
            const QString channels = settings.publishedValue(QStringLiteral("MeditationChannels")).toString();
            // An invalid value would turn into 0 and be counted here, so a gap between two values
            // would be noticed. The default channels, O1,O2, already start with O, which keeps the
            // check true before the first write.
            if (order < 1 || order > 8 || !channels.startsWith(QLatin1Char('O')))
                ++outside;
        }
    });
    reader->start();
    for (int round = 0; round < 2000; ++round) {
        // The order runs from 1 to 8 and starts again. In the last round 1999 % 8 is 7, which
        // gives the 8 expected at the end.
        settings.setHPFOrder(1 + round % 8);
        settings.setMeditationChannels(QStringLiteral("O%1").arg(round));
    }
    // Has to be set before waiting, because the reader loops until it sees this flag.
    done = true;
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(outside.load(), 0);
    QCOMPARE(settings.publishedValue(QStringLiteral("HPFOrder")), QVariant(8));
    QCOMPARE(settings.publishedValue(QStringLiteral("MeditationChannels")), QVariant(QStringLiteral("O1999")));
}

// Besides running the tests, the executable answers two questions in a child process whose system
// locale the test chooses.
int main(int argc, char **argv)
{
    // Both language questions and the tests need only a core application; QColor is a plain value
    // type and works without a window system.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Three arguments are the program name, the switch and its value. Anything else falls through
    // to Qt Test, which reads its own options from argc and argv.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--set-language")) {
        // The answer is written without a line end, so the parent process reads just the returned
        // text.
        fputs(qPrintable(LanguageContext::setLanguage(arguments.at(2))), stdout);
        return 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--auto-detect")) {
        fputs(qPrintable(LanguageContext::AutoDetectLanguage(arguments.at(2))), stdout);
        return 0;
    }
    SettingsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

// The settings of the mental-state actions: defaults, clamps, saving only on a change, and the
// saved file as Python's own XML parser reads it.
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "desktop/views/MentalStateSettings.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"

namespace {

// Name and value as the file holds it (enums by key), in declaration order.
QList<QPair<QString, QString>> expectedDefaults()
{
    // The order of these rows matters: defaultsInDeclarationOrder compares them by index with the
    // descriptor, and savedFileReadByPython compares them with the elements in file order. Values
    // are in text form, so a number is "5555" and a flag is "true" or "false".
    QList<QPair<QString, QString>> rows{{"UDPAdress", "127.0.0.1"},
                                        {"UDPPort", "5555"},
                                        {"MentalStatesMax", "4"},
                                        {"MentalStatesActions", "false"}};
    // Four states of six fields each give 24 rows; with the four before and the two after, that
    // makes the 30 that defaultsInDeclarationOrder checks.
    for (int n = 1; n <= 4; ++n) {
        const QString prefix = QStringLiteral("MentalState%1Action").arg(n);
        // The first pair spells out its type because the nested braces after it give the compiler
        // nothing to deduce from. For n = 3 the fourth field becomes MentalState3ActionSound with
        // the value Notify3, so the sound is the one default that differs between the states.
        for (const auto &[field, value] : {std::pair<const char *, QString>{"Enabled", "true"},
                                           {"Type", "Sound"},
                                           {"CustomSound", ""},
                                           {"Sound", QStringLiteral("Notify%1").arg(n)},
                                           {"Request", ""},
                                           {"UDPPacket", ""}})
            rows.append({prefix + QLatin1String(field), value});
    }
    // These two are declared after the per-state fields, so they have to be appended last.
    rows.append({QStringLiteral("MentalStateTriggerAmount"), QStringLiteral("3")});
    rows.append({QStringLiteral("MentalStateAcceptRepeat"), QStringLiteral("true")});
    return rows;
}

QString classInfo(const QObject &object, const QString &name)
{
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfClassInfo(name.toLatin1().constData());
    return index < 0 ? QStringLiteral("<none>") : QString::fromLatin1(meta->classInfo(index).value());
}

// Element name and text of every child of the root, as settings_xml.py prints them.
QList<QPair<QString, QString>> readWithPython(const QString &path, QString *root)
{
    // The script's standard output is the root's name on the first line, then one line per child
    // with the name, a tab and the text.
    const TestSupport::ProcessResult result = TestSupport::runReference("settings_xml.py", {path});
    QList<QPair<QString, QString>> rows;
    QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'));
    // After a failed run the list is empty and root stays as the caller set it, so the caller's
    // comparison with the full list fails.
    if (result.exitCode != 0 || lines.isEmpty())
        return rows;
    *root = lines.takeFirst();
    for (const QString &line : lines) {
        // The newline that ends the output leaves an empty last piece after the split.
        if (line.isEmpty())
            continue;
        // The split is at the first tab, so a text with tabs of its own stays whole, and an
        // element without text gives an empty second value.
        const int tab = line.indexOf(QLatin1Char('\t'));
        rows.append({line.left(tab), line.mid(tab + 1)});
    }
    return rows;
}

} // namespace

// Each test builds its own settings object on a file in the shared temporary folder. The
// constructor doesn't load that file (reloadOverridesDefaults shows it), so an object starts from
// the defaults even where an earlier one has saved under the same name.
class MentalSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultsInDeclarationOrder();
    void defaultMetadata_data();
    void defaultMetadata();
    void clamps_data();
    void clamps();
    void sameValueEmitsAndSavesNothing();
    void savedFileReadByPython();
    void reloadOverridesDefaults();

private:
    // Lives as long as the test object and removes the folder with the saved files when it is
    // destroyed. Tests that look into their file use a name of their own.
    QTemporaryDir m_dir;
};

// Walks the descriptor by index, so a property that was added, dropped or moved fails here until
// expectedDefaults is brought in line.
void MentalSettingsTest::defaultsInDeclarationOrder()
{
    MentalStateSettings settings(m_dir.filePath(QStringLiteral("defaults.xml")));
    const QList<QPair<QString, QString>> expected = expectedDefaults();
    AbstractMetaDescriptor *descriptor = settings.metaDescriptor();
    // Compared before the loop, since the loop calls at(i) for each expected row and needs the
    // descriptor to have as many.
    QCOMPARE(descriptor->count(), expected.size());
    QCOMPARE(expected.size(), 30);
    for (int i = 0; i < expected.size(); ++i) {
        AbstractMetaDescription *description = descriptor->at(i);
        QCOMPARE(description->name, expected[i].first);
        QCOMPARE(settings.getTextValue(description->name), expected[i].second);
        QVERIFY(description->editable);
        QVERIFY(description->hasDefault);
        // The metadata's default text and the value read from the fresh object come by different
        // ways and have to agree.
        QCOMPARE(description->defaultText, expected[i].second);
    }
    QVERIFY(!descriptor->propertyByName(QStringLiteral("MentalStatesMax"))->visible);
    QVERIFY(!descriptor->propertyByName(QStringLiteral("MentalStatesActions"))->visible);
    QVERIFY(descriptor->propertyByName(QStringLiteral("MentalState1ActionType"))->isEnumType());
    QCOMPARE(descriptor->propertyByName(QStringLiteral("MentalStateTriggerAmount"))->category, QStringLiteral("Main"));
    QCOMPARE(descriptor->propertyByName(QStringLiteral("UDPPort"))->category, QStringLiteral("UDP"));
    // A property without a category has a null string here, which isNull tells apart from an empty
    // one.
    QVERIFY(descriptor->propertyByName(QStringLiteral("MentalState1ActionEnabled"))->category.isNull());

    // The resetter gives the default back after a change.
    settings.setMentalState3ActionSound(MentalStateSettings::Beep);
    // State 3 is a telling case: its default is Notify3, so a resetter that gave back the first
    // state's Notify1 would fail.
    settings.resetMentalState3ActionSound();
    QCOMPARE(settings.getMentalState3ActionSound(), MentalStateSettings::Notify3);

    // The enums' keys and values.
    const QMetaEnum types = QMetaEnum::fromType<MentalStateSettings::MentalStateActionType>();
    QCOMPARE(types.name(), "MentalStateActionType");
    QCOMPARE(types.keyCount(), 4);
    // The numbers are part of what is checked: moving a key would change the value behind it even
    // though its name stays.
    QCOMPARE(types.keyToValue("UDPPacket"), 3);
    const QMetaEnum sounds = QMetaEnum::fromType<MentalStateSettings::MentalStateSound>();
    QCOMPARE(sounds.keyCount(), 8);
    QCOMPARE(sounds.valueToKey(7), "Beep");
    // Both names have to be known to the meta-type system, one without the class and one with it.
    // An unregistered name gives UnknownType.
    QVERIFY(QMetaType::type("MentalStateActionType") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("MentalStateSettings::MentalStateSound") != QMetaType::UnknownType);
}

void MentalSettingsTest::defaultMetadata_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    // The expected texts are C++ expressions as text: a string default includes its quotation
    // marks, so an empty one is two quotes, and an enum value is written with its class and type.
    QTest::newRow("text") << "UDPAdressDefault" << "\"127.0.0.1\"";
    QTest::newRow("empty text") << "MentalState2ActionRequestDefault" << "\"\"";
    QTest::newRow("type") << "MentalState4ActionTypeDefault" << "MentalStateSettings::MentalStateActionType::Sound";
    QTest::newRow("sound") << "MentalState1ActionSoundDefault" << "MentalStateSettings::MentalStateSound::Notify1";
    QTest::newRow("bool") << "MentalStatesActionsDefault" << "false";
    QTest::newRow("number") << "UDPPortDefault" << "5555";
    // The same limit is seen at work in clamps_data, where 100000 is stored as 99999.
    QTest::newRow("maximum") << "UDPPortMaximum" << "99999";
    QTest::newRow("picker") << "MentalState3ActionCustomSoundSpecialType" << "PickFile:*.mp3 *.wav";
    QTest::newRow("request placeholder") << "MentalState2ActionRequestPlaceholder" << "http://127.0.0.1:80/s2";
    QTest::newRow("packet placeholder") << "MentalState1ActionUDPPacketPlaceholder" << "[host]:[port]/[msg]";
    QTest::newRow("hidden") << "MentalStatesMaxNotVisible" << "true";
    QTest::newRow("editable") << "MentalStateAcceptRepeatEditable" << "true";
}

void MentalSettingsTest::defaultMetadata()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    // Metadata belongs to the class, so the object needs no file and gets an empty path.
    MentalStateSettings settings(QString(), nullptr);
    QCOMPARE(classInfo(settings, entry), text);
}

void MentalSettingsTest::clamps_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    // The rows go past both ends of a range or stay in it: the trigger amount is held in 1 to 10,
    // the port in 1 to 99999 and the number of states in 2 to 8.
    QTest::newRow("trigger amount 0") << "MentalStateTriggerAmount" << 0 << 1;
    QTest::newRow("trigger amount 50") << "MentalStateTriggerAmount" << 50 << 10;
    QTest::newRow("trigger amount 7") << "MentalStateTriggerAmount" << 7 << 7;
    QTest::newRow("UDP port 0") << "UDPPort" << 0 << 1;
    QTest::newRow("UDP port 99999") << "UDPPort" << 99999 << 99999;
    QTest::newRow("UDP port 100000") << "UDPPort" << 100000 << 99999;
    QTest::newRow("states 1") << "MentalStatesMax" << 1 << 2;
    QTest::newRow("states 9") << "MentalStatesMax" << 9 << 8;
}

void MentalSettingsTest::clamps()
{
    QFETCH(QString, property);
    QFETCH(int, value);
    QFETCH(int, stored);
    MentalStateSettings settings(m_dir.filePath(QStringLiteral("clamps.xml")));
    // A value outside the range still counts as accepted: setValue returns true for 50, and the
    // amount stored is 10.
    QVERIFY(settings.setValue(property, value));
    QCOMPARE(settings.getValue(property).toInt(), stored);
}

void MentalSettingsTest::sameValueEmitsAndSavesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("same.xml"));
    MentalStateSettings settings(path);
    // Both values differ from the defaults, so each call is a real change and writes the file.
    settings.setMentalStateTriggerAmount(5);
    settings.setMentalState2ActionUDPPacket(QStringLiteral("127.0.0.1:9000/x"));
    const QByteArray before = TestSupport::fileBytes(path);
    QVERIFY(!before.isEmpty());
    // With the file gone, its existence further down proves that a new save took place.
    QVERIFY(QFile::remove(path));

    // The spies are made after the preparing calls, so they count from zero.
    QSignalSpy changed(&settings, &AbstractSettings::propertyChanged);
    QSignalSpy amount(&settings, &MentalStateSettings::changedMentalStateTriggerAmount);
    QSignalSpy saved(&settings, &WVSettings::saved);
    settings.setMentalStateTriggerAmount(5);
    settings.setMentalStateTriggerAmount(99); // clamps to 10 ...
    settings.setMentalStateTriggerAmount(10); // ... so this is no change
    settings.setMentalState2ActionUDPPacket(QStringLiteral("127.0.0.1:9000/x"));
    // Sound is already this state's default, so setting it is no change either.
    settings.setMentalState1ActionType(MentalStateSettings::Sound);
    // Of the five calls just one changes anything: 99 is clamped to 10 and replaces 5. Clamping
    // has to come before the comparison with the old value, or the following 10 would count as a
    // second change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(amount.count(), 1);
    QCOMPARE(saved.count(), 1);
    QVERIFY(QFile::exists(path));

    // Without any change the file is not written at all.
    const QByteArray after = TestSupport::fileBytes(path);
    settings.setMentalStateTriggerAmount(10);
    // The same rule is tried through the setter that takes a name, here written in lower case.
    settings.setValue(QStringLiteral("mentalstate2actionudppacket"), QStringLiteral("127.0.0.1:9000/x"));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(TestSupport::fileBytes(path), after);
}

void MentalSettingsTest::savedFileReadByPython()
{
    const QString path = m_dir.filePath(QStringLiteral("MentalStateActions.xml"));
    MentalStateSettings settings(path);
    settings.setMentalStatesActions(true);
    settings.setMentalState2ActionType(MentalStateSettings::HTTPRequest);
    // The ampersand and the angle brackets have to be escaped in the file, and the Cyrillic text
    // below has to be encoded properly, for another parser to give back the same strings.
    settings.setMentalState2ActionRequest(QStringLiteral("http://127.0.0.1:8080/s2?a=1&b=<2>"));
    settings.setMentalState3ActionSound(MentalStateSettings::Melodic);
    settings.setMentalState4ActionType(MentalStateSettings::UDPPacket);
    settings.setMentalState4ActionUDPPacket(QStringLiteral("127.0.0.1:9000/четыре"));
    settings.setMentalStateTriggerAmount(2);

    // Starts from the full list of defaults because the file holds the unchanged settings too, in
    // declaration order.
    QList<QPair<QString, QString>> expected = expectedDefaults();
    const QHash<QString, QString> changed{{"MentalStatesActions", "true"},
                                          {"MentalState2ActionType", "HTTPRequest"},
                                          {"MentalState2ActionRequest", "http://127.0.0.1:8080/s2?a=1&b=<2>"},
                                          {"MentalState3ActionSound", "Melodic"},
                                          {"MentalState4ActionType", "UDPPacket"},
                                          {"MentalState4ActionUDPPacket", "127.0.0.1:9000/четыре"},
                                          {"MentalStateTriggerAmount", "2"}};
    // A row without an entry in the hash keeps its own value, as that is passed as the fallback.
    for (auto &row : expected)
        row.second = changed.value(row.first, row.second);

    QString root;
    // This call also fills root, so it has to come before the check of the root's name.
    QCOMPARE(readWithPython(path, &root), expected);
    QCOMPARE(root, QStringLiteral("MentalStateSettings"));
}

void MentalSettingsTest::reloadOverridesDefaults()
{
    const QString path = m_dir.filePath(QStringLiteral("seeded.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<MentalStateSettings><MentalStateTriggerAmount>4</MentalStateTriggerAmount>"
               "<MentalState1ActionType>UDPPacket</MentalState1ActionType>"
               "<MentalState1ActionSound>Beep</MentalState1ActionSound>"
               "<MentalStateAcceptRepeat>false</MentalStateAcceptRepeat></MentalStateSettings>\n");
    // Closing flushes the text to disk before the settings read it.
    file.close();
    MentalStateSettings settings(path);
    // The file says 4, but it isn't read until reload() is called, so the default of 3 still
    // holds.
    QCOMPARE(settings.getMentalStateTriggerAmount(), 3);
    QSignalSpy saved(&settings, &WVSettings::saved);
    QVERIFY(settings.reload());
    QCOMPARE(settings.getMentalStateTriggerAmount(), 4);
    QCOMPARE(settings.getMentalState1ActionType(), MentalStateSettings::UDPPacket);
    QCOMPARE(settings.getMentalState1ActionSound(), MentalStateSettings::Beep);
    QCOMPARE(settings.getMentalStateAcceptRepeat(), false);
    // A setting that the file doesn't mention keeps its default.
    QCOMPARE(settings.getMentalState2ActionSound(), MentalStateSettings::Notify2);
    // Loading changes four values and still must not write the file back.
    QCOMPARE(saved.count(), 0);
}

// Settings need no window, so the test runs with a core application and without a display.
QTEST_GUILESS_MAIN(MentalSettingsTest)
#include "tst_mental_settings.moc"

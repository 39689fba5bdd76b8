/*
 * Tests settings objects against real files: when a file is written, how its XML or JSON is read
 * back, and what becomes of a missing, damaged or unwritable one. Typically a SampleSettings or
 * StorageSettings is built on a path under m_dir and changed through its setters, so autosave
 * writes the file. The result is then checked in the bytes on disk, in a second object that
 * reloads them, or in signal counts. Functions ending in _data supply the rows that Qt Test feeds
 * to their partner through QFETCH. The tests share m_dir and the text of GlobalConsole, so they
 * use separate file paths and look for their own path in the log.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "SampleSettings.h"
#include "SettingsTest.h"
#include "SettingsTestSupport.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/console/GlobalConsole.h"
#include "toolkit/settings/SettingsFile.h"

#include <cerrno>
#include <cstring>

using namespace SettingsTests;

void SettingsTest::folderCreatedAtConstructionFileAtFirstSave()
{
    const QString folder = m_dir.filePath(QStringLiteral("new/deeper"));
    const QString path = folder + QStringLiteral("/Settings.xml");
    // Construction alone has to create the missing folders, both levels of them, yet leave the
    // file itself unwritten. A program that changes nothing therefore leaves no settings file
    // behind.
    SampleSettings settings(path);
    QVERIFY(QDir(folder).exists());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(settings.getFilepath(), path);
    QVERIFY(settings.getAutoSave());
    QCOMPARE(settings.getFormat(), WVSettings::XML);

    // With autosave off, a setter changes only the object. The later call uses 4 instead of 3
    // again, so the test does not depend on what a setter does with an equal value.
    settings.setAutoSave(false);
    settings.setHPF(3);
    QVERIFY(!QFile::exists(path));
    settings.setAutoSave(true);
    settings.setHPF(4);
    QVERIFY(QFile::exists(path));
    // Listing the whole folder, not just looking for the file, also shows that the save left no
    // second file next to it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Settings.xml"});

    // A relative path counts from the current folder.
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It must be set before the object is
    // constructed, because the folder is created then, and is put back afterwards for the tests
    // that follow.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    SampleSettings relative(QStringLiteral("relative/folder/Settings.xml"));
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("relative/folder"))).exists());
    QDir::setCurrent(previous);
}

// The saves and reloads columns are expected signal counts. Each loader changes two properties:
// reading the object's own file writes nothing back, while the other loaders save once per changed
// property, hence 2. Only the JSON text and variant map loaders leave reloaded unemitted.
void SettingsTest::loadersAndAutosave_data()
{
    QTest::addColumn<QString>("loader");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("reloads");
    QTest::newRow("reload XML") << "reload XML" << 0 << 1;
    QTest::newRow("reload JSON") << "reload JSON" << 0 << 1;
    QTest::newRow("loadFromXMLString") << "loadFromXMLString" << 2 << 1;
    QTest::newRow("loadFromJson") << "loadFromJson" << 2 << 0;
    QTest::newRow("loadFromQVariantMap") << "loadFromQVariantMap" << 2 << 0;
    QTest::newRow("loadDefaults") << "loadDefaults" << 2 << 1;
}

void SettingsTest::loadersAndAutosave()
{
    QFETCH(QString, loader);
    QFETCH(int, saves);
    QFETCH(int, reloads);

    // The source has no path, so its setters write no file. It only supplies the content, with HPF
    // 5 and HPFOrder 3 in place of the defaults 2 and 4.
    SampleSettings source;
    source.setHPF(5);
    source.setHPFOrder(3);
    const bool json = loader == QLatin1String("reload JSON");
    const QString path = m_dir.filePath(QStringLiteral("loaders/") + QString(loader).replace(' ', '_')
                                        + (json ? ".json" : ".xml"));
    SampleSettings target(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    // Loading defaults into an object that already holds them would change nothing, so this row
    // first moves both properties away. Autosave is off meanwhile, so the preparation writes no
    // file.
    if (loader == QLatin1String("loadDefaults")) {
        target.setAutoSave(false);
        target.setHPF(5);
        target.setHPFOrder(3);
        target.setAutoSave(true);
    }
    QFile file(path);
    // The test writes the file itself so that the target has not saved anything before its reload.
    // Closing it flushes the buffered bytes, without which the reload could find an empty or
    // partial file.
    if (loader.startsWith(QLatin1String("reload"))) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((json ? source.saveToJsonString() : source.saveToString()).toUtf8());
        file.close();
    }

    // The spies are attached after the preparation, so they count only what the loader under test
    // emits.
    QSignalSpy propertyChanged(&target, &AbstractSettings::propertyChanged);
    QSignalSpy saved(&target, &WVSettings::saved);
    QSignalSpy reloaded(&target, &WVSettings::reloaded);
    if (loader.startsWith(QLatin1String("reload")))
        QVERIFY(target.reload());
    else if (loader == QLatin1String("loadFromXMLString"))
        QVERIFY(target.loadFromXMLString(source.saveToString()));
    else if (loader == QLatin1String("loadFromJson"))
        QVERIFY(target.loadFromJson(source.saveToJsonString()));
    else if (loader == QLatin1String("loadFromQVariantMap"))
        QVERIFY(target.loadFromQVariantMap(source.getQVariantMap()));
    else
        target.loadDefaults();

    // Two changes are expected in every row: 2 to 5 and 4 to 3, or the reverse for loadDefaults.
    // The remaining properties are equal in source and target and must not be reported.
    QCOMPARE(propertyChanged.count(), 2);
    QCOMPARE(saved.count(), saves);
    QCOMPARE(reloaded.count(), reloads);
    const bool defaults = loader == QLatin1String("loadDefaults");
    QCOMPARE(target.getHPF(), defaults ? 2.0f : 5.0f);
    QCOMPARE(target.getHPFOrder(), defaults ? 4 : 3);
}

// A missing file and a valid but empty JSON object are normal cases and cause no write. An
// existing file of zero bytes is damaged in either format, and so is a JSON array, because
// settings must be an object.
void SettingsTest::reloadWithoutUsableContent_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("createFile");
    // A damaged file is replaced at once by one of the defaults (the damaged one kept aside).
    QTest::addColumn<bool>("damaged");
    QTest::newRow("missing XML file") << false << QByteArray() << false << false;
    QTest::newRow("missing JSON file") << true << QByteArray() << false << false;
    QTest::newRow("JSON array") << true << QByteArray("[]") << true << true;
    QTest::newRow("JSON empty object") << true << QByteArray("{}") << true << false;
    QTest::newRow("broken JSON") << true << QByteArray("{\"HPF\": ") << true << true;
    QTest::newRow("empty JSON file") << true << QByteArray() << true << true;
    QTest::newRow("not XML") << false << QByteArray("HPF=5") << true << true;
    QTest::newRow("empty XML file") << false << QByteArray() << true << true;
}

void SettingsTest::reloadWithoutUsableContent()
{
    QFETCH(bool, json);
    QFETCH(QByteArray, content);
    QFETCH(bool, createFile);
    QFETCH(bool, damaged);

    const QString path = m_dir.filePath(QStringLiteral("unusable/") + QString::fromLatin1(QTest::currentDataTag())
                                        + (json ? ".json" : ".xml"));
    SampleSettings settings(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    // The file object lives only in this block, so its destructor flushes and closes the file
    // before the reload below reads it.
    if (createFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QSignalSpy reloaded(&settings, &WVSettings::reloaded);
    QSignalSpy saved(&settings, &WVSettings::saved);
    // Reload reports success even when the file is missing or damaged, since the object then holds
    // usable defaults. Callers cannot tell these cases apart by the return value.
    QVERIFY(settings.reload());
    QCOMPARE(reloaded.count(), 1);
    // The one save in the damaged rows is the replacement file being written during the reload.
    QCOMPARE(saved.count(), damaged ? 1 : 0);
    // saveToString gives XML whatever the file format is, so the JSON rows can be compared with
    // the same text.
    QCOMPARE(settings.saveToString(), kSampleDefaultsXml);
}

// Without a path, saving and reloading have nothing to work on: neither signal is emitted, and
// reload returns false, unlike a reload from a path whose file is missing.
void SettingsTest::noPathMeansNoFile()
{
    SampleSettings settings;
    QSignalSpy saved(&settings, &WVSettings::saved);
    QSignalSpy reloaded(&settings, &WVSettings::reloaded);
    settings.setHPF(9);
    settings.save();
    QVERIFY(!settings.reload());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(reloaded.count(), 0);
}

// The saved signal is emitted even though the write failed, so a listener that needs to know the
// outcome has to look at saveError.
void SettingsTest::unwritableFileStillReportsSaved()
{
    const QString folder = m_dir.filePath(QStringLiteral("blocked"));
    SampleSettings settings(folder + QStringLiteral("/Settings.xml"));
    // A folder of the same name blocks the file regardless of the user's rights, so the test does
    // not depend on file permissions. The last check makes sure the save did not remove that
    // folder to make way.
    QVERIFY(QDir(folder).mkpath(QStringLiteral("Settings.xml"))); // a folder where the file should be
    QSignalSpy saved(&settings, &WVSettings::saved);
    settings.setHPF(9);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!settings.saveError().isEmpty());
    QVERIFY(QFileInfo(folder + QStringLiteral("/Settings.xml")).isDir());
}

void SettingsTest::failedSaveKeepsTheEarlierFile_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("XML") << false;
    QTest::newRow("JSON") << true;
}

void SettingsTest::failedSaveKeepsTheEarlierFile()
{
    QFETCH(bool, json);
    const QString folder = m_dir.filePath(QStringLiteral("full/") + QString::fromLatin1(QTest::currentDataTag()));
    // The name ends in .xml in the JSON row as well: the format comes from the constructor
    // argument, not from the suffix.
    const QString path = folder + QStringLiteral("/Settings.xml");
    SampleSettings settings(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    settings.setHPF(5);
    settings.setMeditationChannels(QStringLiteral("O1,O2,T3"));
    // These bytes, with HPF 5 and the channel list, are the state that must survive the failed
    // saves.
    const QByteArray earlier = TestSupport::fileBytes(path);
    QVERIFY(!earlier.isEmpty());
    QVERIFY(settings.saveError().isEmpty());

    // The expected reason is taken from the system's own message for EFBIG, so the comparison
    // holds in whatever language the system words it.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QSignalSpy saved(&settings, &WVSettings::saved);
    {
        // Half the size of the present file is too little for the new content, which differs only
        // in one digit, 5 becoming 7. The write therefore fails partway. The limit has to end with
        // this block, or the later save would fail too.
        TestSupport::FileSizeLimit diskFull(earlier.size() / 2);
        settings.setHPF(7);
        QCOMPARE(settings.saveError(), tooLarge);
        QVERIFY(!settings.save());
    }
    // Two attempts were made, the autosave in setHPF and the explicit save, and both emit the
    // signal although neither succeeded.
    QCOMPARE(saved.count(), 2);
    QCOMPARE(TestSupport::fileBytes(path), earlier);
    // Hidden files are listed too, so a partly written temporary file under a dotted name would
    // also be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Settings.xml"});
    QVERIFY(GlobalConsole::currentText().contains(QStringLiteral("Settings could not be saved, the earlier file is kept: ")
                                                  + path + QStringLiteral(" (") + tooLarge + QLatin1Char(')')));
    // A second object shows what is really on disk: it reads 5 while the first one still holds 7
    // in memory.
    SampleSettings onDisk(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    QVERIFY(onDisk.reload());
    QCOMPARE(onDisk.getHPF(), 5.0f);
    QCOMPARE(onDisk.getMeditationChannels(), QStringLiteral("O1,O2,T3"));

    // With room again the next save writes the whole file and clears the error.
    QVERIFY(settings.save());
    QVERIFY(settings.saveError().isEmpty());
    // The same reader is used again, so this also shows that a repeated reload picks up the new
    // content, 5 becoming 7.
    QVERIFY(onDisk.reload());
    QCOMPARE(onDisk.getHPF(), 7.0f);
}

// The damage column is the reason expected in the log, read names the settings expected to be
// recovered, and hpf is the resulting value: 5 where the element was complete, otherwise the
// default 2.
void SettingsTest::damagedFileMovedAsideAndLogged_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("damage"); // empty: not damaged
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<float>("hpf");
    // The length 10 is given explicitly because the data contains a zero byte, at which a
    // length-less QByteArray constructor would stop.
    QTest::newRow("binary garbage") << false << QByteArray("\x01\xff\x00garbage", 10)
                                    << "line 1, column 1: Start tag expected." << QStringList() << 2.0f;
    QTest::newRow("text, not XML") << false << QByteArray("HPF=5") << "line 1, column 1: Start tag expected."
                                   << QStringList() << 2.0f;
    QTest::newRow("cut short")
        << false << QByteArray("<?xml version=\"1.0\"?>\n<SampleSettings>\n<HPF>5</HPF>\n<HPFOrder>3</HPFOrder>\n<Visual")
        << "line 5, column 7: Premature end of document." << QStringList{"HPF", "HPFOrder"} << 5.0f;
    // The file ends inside a value: "5" may be the start of "50", so the value is not taken.
    QTest::newRow("cut inside a value")
        << false << QByteArray("<?xml version=\"1.0\"?>\n<SampleSettings>\n<HPFOrder>3</HPFOrder>\n<HPF>5")
        << "line 4, column 6: Premature end of document." << QStringList{"HPFOrder"} << 2.0f;
    QTest::newRow("empty XML") << false << QByteArray() << "the file is empty" << QStringList() << 2.0f;
    // The text is eight characters long including the last space, so offset 8 is its end, where
    // the closing brace was still awaited. Unlike XML cut short, broken JSON yields no settings at
    // all.
    QTest::newRow("broken JSON") << true << QByteArray("{\"HPF\": ") << "offset 8: unterminated object" << QStringList() << 2.0f;
    QTest::newRow("JSON array") << true << QByteArray("[5]") << "not a JSON object" << QStringList() << 2.0f;
    QTest::newRow("empty JSON") << true << QByteArray() << "the file is empty" << QStringList() << 2.0f;
    // Another kind of document: nothing of it is taken for settings.
    QTest::newRow("other root element") << false << QByteArray("<Other><HPF>5</HPF></Other>")
                                        << "its root element is Other, not SampleSettings" << QStringList() << 2.0f;
    // This row is the counterexample: a valid object without any settings must be neither moved,
    // replaced nor logged.
    QTest::newRow("empty JSON object") << true << QByteArray("{}") << "" << QStringList() << 2.0f;
}

void SettingsTest::damagedFileMovedAsideAndLogged()
{
    QFETCH(bool, json);
    QFETCH(QByteArray, content);
    QFETCH(QString, damage);
    QFETCH(QStringList, read);
    QFETCH(float, hpf);
    const QString folder = m_dir.filePath(QStringLiteral("damaged/") + QString::fromLatin1(QTest::currentDataTag()));
    const QString path = folder + QStringLiteral("/Settings.xml");
    const QString kept = path + QStringLiteral(".damaged");
    SampleSettings settings(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    // The file can be opened only after the settings object exists, because its constructor
    // creates the folder.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QVERIFY(settings.reload());
    QCOMPARE(settings.getHPF(), hpf);
    // An undamaged file keeps its exact bytes, so reading it must not cause it to be rewritten in
    // the object's own form.
    if (damage.isEmpty()) {
        QVERIFY(!QFile::exists(kept));
        QCOMPARE(TestSupport::fileBytes(path), content);
        QVERIFY(!GlobalConsole::currentText().contains(path));
        return;
    }
    // The damaged file is kept byte for byte, so whatever could not be read is still there for the
    // user.
    QCOMPARE(TestSupport::fileBytes(kept), content);
    // Builds the whole log line. For the row cut short it says that 2 of 11 settings were read and
    // ends that part with "(read: HPF, HPFOrder)". The total of 11 leaves out Counter, which is
    // never stored.
    QString line = QStringLiteral("Settings file damaged (") + damage + QStringLiteral("): ") + path + QStringLiteral("; ")
                   + QString::number(read.size()) + QStringLiteral(" of 11 settings were read from it, the others are at their defaults");
    if (!read.isEmpty())
        line += QStringLiteral(" (read: ") + read.join(QStringLiteral(", ")) + QLatin1Char(')');
    line += QStringLiteral("; the damaged file is kept as ") + kept
            + QStringLiteral("; a new file holds the settings read and the defaults");
    QVERIFY2(GlobalConsole::currentText().contains(line), qPrintable(GlobalConsole::currentText()));

    // The new file is there at once: a next start that changed nothing reads what was read from
    // the damaged one, and finds nothing damaged.
    SampleSettings nextStart(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    QVERIFY(nextStart.reload());
    QCOMPARE(nextStart.getHPF(), hpf);
    // Comparing the whole maps covers the other settings too, so nothing recovered from the
    // damaged file was lost in the new one.
    QCOMPARE(nextStart.getQVariantMap(), settings.getQVariantMap());

    // A change writes a whole new file and leaves the kept one alone.
    settings.setHPFOrder(6);
    QVERIFY(settings.saveError().isEmpty());
    QCOMPARE(TestSupport::fileBytes(kept), content);
    SampleSettings again(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    QVERIFY(again.reload());
    QCOMPARE(again.getHPFOrder(), 6);
    // The path directly followed by a semicolon occurs once in the damage line, as the kept name
    // has .damaged in between. A count of 1 thus shows that the later reloads and the save
    // reported no further damage.
    QCOMPARE(GlobalConsole::currentText().count(path + QStringLiteral("; ")), 1);
}

// Only a file kept aside is replaced: one that cannot be moved stays in place, whole.
void SettingsTest::damagedFileThatCannotBeMovedStays()
{
    const QString folder = m_dir.filePath(QStringLiteral("damaged-unmovable"));
    const QString path = folder + QStringLiteral("/Settings.xml");
    // A folder that is not empty cannot be renamed over.
    QVERIFY(QDir().mkpath(path + QStringLiteral(".damaged/inside")));
    const QByteArray content("<?xml version=\"1.0\"?>\n<SampleSettings>\n<HPF>5</HPF>\n<Visual");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    SampleSettings settings(path);
    QVERIFY(settings.reload());
    // The value is still recovered although the file could not be moved. Only the writing of a new
    // file is given up, since that would destroy the sole copy of the damaged one.
    QCOMPARE(settings.getHPF(), 5.0f);
    QCOMPARE(TestSupport::fileBytes(path), content);
    // EISDIR is the expected reason because the rename target is a folder. The log line must end
    // there: the part about a new file may follow only when the damaged one was moved.
    const QString line = QStringLiteral("Settings file damaged (line 4, column 7: Premature end of document.): ") + path
                         + QStringLiteral("; 1 of 11 settings were read from it, the others are at their defaults (read: HPF)"
                                          "; the damaged file could not be moved aside (")
                         + QString::fromLocal8Bit(std::strerror(EISDIR)) + QLatin1Char(')');
    const QString log = GlobalConsole::currentText();
    QVERIFY2(log.contains(line) && !log.contains(line + QStringLiteral("; a new file")), qPrintable(log));
}

// The storage row pins the form of each type: a string map becomes nested elements, an empty map a
// self-closing one, the two char types numbers and a colour its hexadecimal name. Elements other
// than Labels and Note show the defaults of StorageSettings.
void SettingsTest::xmlDocumentForm_data()
{
    QTest::addColumn<bool>("storage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("settings defaults") << false << kSampleDefaultsXml;
    QTest::newRow("types with their own forms") << true
        << QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<StorageSettings>\n"
                          "    <Blob>YWJj</Blob>\n"
                          "    <Labels>\n"
                          "        <a>1 &amp; &lt;2&gt;</a>\n"
                          "        <b>two</b>\n"
                          "    </Labels>\n"
                          "    <Empty/>\n"
                          "    <Level>200</Level>\n"
                          "    <Offset>-5</Offset>\n"
                          "    <Note>a &lt; b &amp; &quot;c&quot;</Note>\n"
                          "    <Colour>#ff0000</Colour>\n"
                          "</StorageSettings>\n");
}

void SettingsTest::xmlDocumentForm()
{
    QFETCH(bool, storage);
    QFETCH(QString, expected);
    if (storage) {
        StorageSettings settings;
        // The entries are given as b, a but expected as a, b: the output follows the key order, so
        // equal maps give equal text.
        settings.setLabels(StringMap{{"b", "two"}, {"a", "1 & <2>"}});
        settings.setNote(QStringLiteral("a < b & \"c\""));
        QCOMPARE(settings.saveToString(), expected);
    } else {
        SampleSettings settings;
        QCOMPARE(settings.saveToString(), expected);
    }
}

void SettingsTest::xmlFileReadIndependentlyAndReloaded()
{
    const QString path = m_dir.filePath(QStringLiteral("roundtrip/Settings.xml"));
    SampleSettings settings(path);
    settings.setLanguage(SampleSettings::KorvantisLanguage::en_US);
    settings.setAdvancedSettings(true);
    // Neither 0.1f nor 250.7f is exact in binary. The file must hold the short forms "0.1" and
    // "250.7", not the long digits that appear when a float is widened to double.
    settings.setHPF(0.1f);
    settings.setHPFOrder(6);
    settings.setVisualYScale(123.25);
    settings.setMeditationChannels(QStringLiteral("F3, F4 & <x>"));
    settings.setFavoriteDevice(QStringLiteral("Корвант-8"));
    settings.setSignalType(SampleGenerator::GeneratorType::Meander);
    settings.setGeneratorAmplitude(250.7f);
    // Counter is set here only to show that it does not reach the file: it is missing from the
    // list below, and the reloaded object still has 0.
    settings.setCounter(99);

    const QJsonObject file = readIndependently(path);
    QCOMPARE(file[QStringLiteral("declaration")].toString(), QStringLiteral("<?xml version=\"1.0\"?>"));
    const QJsonObject root = file[QStringLiteral("root")].toObject();
    QCOMPARE(root[QStringLiteral("tag")].toString(), QStringLiteral("SampleSettings"));
    // The list is compared in order, so it fixes the sequence of the elements as well as their
    // texts. Settings left at their defaults, such as EDFPath with its empty text, are written
    // too.
    const QList<QPair<QString, QString>> expected{
        {"Language", "en_US"}, {"AdvancedSettings", "true"}, {"HPF", "0.1"}, {"HPFOrder", "6"},
        {"VisualYScale", "123.25"}, {"MeditationLowThreshold", "0"}, {"MeditationChannels", "F3, F4 & <x>"},
        {"FavoriteDevice", "Корвант-8"}, {"SignalType", "Meander"}, {"GeneratorAmplitude", "250.7"},
        {"EDFPath", ""}};
    QCOMPARE(childTexts(root), expected);

    SampleSettings reloaded(path);
    QVERIFY(reloaded.reload());
    QCOMPARE(reloaded.getQVariantMap(), settings.getQVariantMap());
    QCOMPARE(reloaded.getHPF(), 0.1f);
    QCOMPARE(reloaded.getGeneratorAmplitude(), 250.7f);
    QCOMPARE(reloaded.counter(), 0);
}

// Loading from a string is more lenient than reloading a file: a different root element is
// accepted here, while reload treats such a file as damaged and takes nothing from it. The order
// column is 4, the default, wherever HPFOrder was not applied.
void SettingsTest::xmlReaderAppliesWhatItRecognises_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<float>("hpf");
    QTest::addColumn<int>("order");
    QTest::newRow("other root element") << "<Other><HPF>5</HPF><HPFOrder>3</HPFOrder></Other>" << 5.0f << 3;
    QTest::newRow("nested in a document of several objects")
        << "<?xml version=\"1.0\"?><Component><SampleSettings><HPF>5</HPF></SampleSettings></Component>" << 5.0f << 4;
    QTest::newRow("unknown element ignored") << "<SampleSettings><Nope>1</Nope><HPF>5</HPF></SampleSettings>" << 5.0f << 4;
    QTest::newRow("names matched exactly") << "<SampleSettings><hpf>5</hpf></SampleSettings>" << 2.0f << 4;
    // A number outside the range is moved to its nearest end, 500 to 100, instead of being
    // dropped.
    QTest::newRow("out of range clamped") << "<SampleSettings><HPF>500</HPF></SampleSettings>" << 100.0f << 4;
    QTest::newRow("unconvertible value ignored") << "<SampleSettings><HPFOrder>many</HPFOrder><HPF>5</HPF></SampleSettings>" << 5.0f << 4;
    // The unclosed element makes the text malformed at the next closing tag, and reading stops
    // there. HPF before it is kept, while HPFOrder after it stays at 4.
    QTest::newRow("malformed text keeps what came before")
        << "<SampleSettings><HPF>5</HPF><oops></SampleSettings><HPFOrder>3</HPFOrder>" << 5.0f << 4;
}

void SettingsTest::xmlReaderAppliesWhatItRecognises()
{
    QFETCH(QString, xml);
    QFETCH(float, hpf);
    QFETCH(int, order);
    SampleSettings settings;
    // The result is true in every row, even when no name matched or the text was malformed, so it
    // does not say whether a setting was changed.
    QVERIFY(settings.loadFromXMLString(xml));
    QCOMPARE(settings.getHPF(), hpf);
    QCOMPARE(settings.getHPFOrder(), order);
}

// The exclusion has to work in both directions: Counter is left out of XML and JSON, and a value
// of 9 placed in either by hand must not replace the 5.
void SettingsTest::nonEditablePropertyNeverStored()
{
    SampleSettings settings;
    settings.setCounter(5);
    QVERIFY(!settings.saveToString().contains(QStringLiteral("Counter")));
    QVERIFY(!settings.saveToJson().contains(QStringLiteral("Counter")));
    settings.loadFromXMLString(QStringLiteral("<SampleSettings><Counter>9</Counter></SampleSettings>"));
    settings.loadFromJson(QStringLiteral("{\"Counter\": 9}"));
    QCOMPARE(settings.counter(), 5);
}

void SettingsTest::jsonFileReadIndependentlyAndReloaded()
{
    const QString path = m_dir.filePath(QStringLiteral("roundtrip/Settings.json"));
    SampleSettings settings(path, nullptr, WVSettings::JSON);
    settings.setLanguage(SampleSettings::KorvantisLanguage::en_US);
    settings.setHPF(0.1f);
    settings.setHPFOrder(6);
    settings.setMeditationChannels(QStringLiteral("F3, F4 \"quoted\""));
    settings.setSignalType(SampleGenerator::GeneratorType::Saw);
    settings.setAdvancedSettings(true);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // JSON files are written compactly, on a single line and with no space after a colon. None of
    // the values set above contains these characters, so a match could only come from the
    // formatting.
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(!bytes.contains(": "));

    const QJsonObject json = readIndependently(path)[QStringLiteral("json")].toObject();
    // QJsonObject returns its keys sorted, so this checks which settings are present but not the
    // order in which they were written.
    QCOMPARE(json.keys(), QStringList({"AdvancedSettings", "EDFPath", "FavoriteDevice", "GeneratorAmplitude", "HPF",
                                       "HPFOrder", "Language", "MeditationChannels", "MeditationLowThreshold",
                                       "SignalType", "VisualYScale"}));
    QCOMPARE(json[QStringLiteral("Language")].toString(), QStringLiteral("en_US"));
    QCOMPARE(json[QStringLiteral("SignalType")].toString(), QStringLiteral("Saw"));
    // An exact comparison with the double 0.1 works only if the file says 0.1. The float widened
    // to double would be slightly larger and fail here.
    QCOMPARE(json[QStringLiteral("HPF")].toDouble(), 0.1);
    QCOMPARE(json[QStringLiteral("HPFOrder")].toDouble(), 6.0);
    QCOMPARE(json[QStringLiteral("GeneratorAmplitude")].toDouble(), 250.0);
    QCOMPARE(json[QStringLiteral("AdvancedSettings")].toBool(), true);
    QCOMPARE(json[QStringLiteral("MeditationChannels")].toString(), QStringLiteral("F3, F4 \"quoted\""));

    SampleSettings reloaded(path, nullptr, WVSettings::JSON);
    QVERIFY(reloaded.reload());
    QCOMPARE(reloaded.getQVariantMap(), settings.getQVariantMap());
    QCOMPARE(reloaded.getLanguage(), SampleSettings::KorvantisLanguage::en_US);
    QCOMPARE(reloaded.getSignalType(), SampleGenerator::GeneratorType::Saw);
}

// The applied column is the expected return value, and debugLine the start of the expected debug
// message, empty when none is awaited. An empty object is refused here, although reloading a file
// with the same content succeeds.
void SettingsTest::jsonLoaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("debugLine");
    QTest::newRow("empty text") << "" << false << "";
    QTest::newRow("array") << "[]" << false << "JSON is not an object.";
    QTest::newRow("empty object") << "{}" << false << "JSON object is empty";
    QTest::newRow("broken") << "{\"HPF\": " << false << "Failed to create JSON doc.";
    QTest::newRow("object") << "{\"HPF\": 7, \"Language\": \"en_US\", \"Unknown\": 1}" << true << "";
    // The call succeeds, yet the language keeps its default: enums are accepted by key text, and a
    // number is passed over without failing the load.
    QTest::newRow("enum as number not accepted") << "{\"Language\": 0}" << true << "";
}

void SettingsTest::jsonLoaders()
{
    QFETCH(QString, text);
    QFETCH(bool, applied);
    QFETCH(QString, debugLine);
    SampleSettings settings;
    // The message must be announced before the call, and Qt Test fails the row if it never
    // appears. The pattern is tied only to the start, so further details may follow, and the text
    // is escaped because it contains full stops.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(debugLine)));
    QCOMPARE(settings.loadFromJson(text), applied);
    const bool objectRow = QByteArray(QTest::currentDataTag()) == "object";
    QCOMPARE(settings.getHPF(), objectRow ? 7.0f : 2.0f);
    QCOMPARE(settings.getLanguage(), objectRow ? SampleSettings::KorvantisLanguage::en_US
                                               : SampleSettings::KorvantisLanguage::ru_RU);
    QVERIFY(!settings.loadFromJson(QJsonDocument()));
}

// The expected pieces include the surrounding layout: four spaces of indentation and a line break
// in XML, no spaces at all in JSON.
void SettingsTest::enumStoredAsKeyText_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("XML") << false << "    <Language>en_US</Language>\n";
    QTest::newRow("JSON") << true << "\"Language\":\"en_US\"";
}

void SettingsTest::enumStoredAsKeyText()
{
    QFETCH(bool, json);
    QFETCH(QString, expectedText);
    const QString path = m_dir.filePath(QStringLiteral("enum/Settings.") + (json ? "json" : "xml"));
    SampleSettings settings(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    settings.setSignalType(SampleGenerator::GeneratorType::Saw);
    settings.setLanguage(SampleSettings::KorvantisLanguage::en_US);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(expectedText));
    // The key text is also what getTextValue and the variant map return, so code using the map
    // gets a string for an enum, not a number.
    QCOMPARE(settings.getTextValue(QStringLiteral("Language")), QStringLiteral("en_US"));
    QCOMPARE(settings.getTextValue(QStringLiteral("SignalType")), QStringLiteral("Saw"));
    QCOMPARE(settings.getQVariantMap().value(QStringLiteral("Language")), QVariant(QStringLiteral("en_US")));

    SampleSettings reloaded(path, nullptr, json ? WVSettings::JSON : WVSettings::XML);
    reloaded.reload();
    QCOMPARE(reloaded.getLanguage(), SampleSettings::KorvantisLanguage::en_US);
    QCOMPARE(reloaded.getSignalType(), SampleGenerator::GeneratorType::Saw);
}

void SettingsTest::typesWithTheirOwnFormsRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("storage/Storage.xml"));
    StorageSettings settings(path);
    // All 256 byte values are used, zero and the control characters among them. Most control
    // characters may not stand in XML text, which is why the bytes are stored as base64 and
    // decoded again below.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    settings.setBlob(bytes);
    settings.setLabels(StringMap{{"zeta", "last"}, {"alpha", "1 & <2>"}});
    settings.setLevel(7);
    settings.setOffset(-100);
    settings.setNote(QStringLiteral("line \"one\"\ttab"));
    settings.setColour(QColor(0x12, 0x34, 0x56));

    const QJsonObject root = readIndependently(path)[QStringLiteral("root")].toObject();
    const QJsonArray elements = root[QStringLiteral("children")].toArray();
    QCOMPARE(QByteArray::fromBase64(elements[0][QStringLiteral("text")].toString().toLatin1()), bytes);
    QCOMPARE(childTexts(elements[1].toObject()),
             (QList<QPair<QString, QString>>{{"alpha", "1 & <2>"}, {"zeta", "last"}}));
    // The first three elements are the blob, the labels and the empty map, so the plain values
    // start at index 3.
    QCOMPARE(childTexts(root).mid(3),
             (QList<QPair<QString, QString>>{{"Level", "7"}, {"Offset", "-100"}, {"Note", "line \"one\"\ttab"},
                                             {"Colour", "#123456"}}));

    StorageSettings reloaded(path);
    QVERIFY(reloaded.reload());
    QCOMPARE(reloaded.getBlob(), bytes);
    QCOMPARE(reloaded.getLabels(), settings.getLabels());
    QVERIFY(reloaded.getEmpty().isEmpty());
    // The casts make the test compare and print the values as numbers instead of characters.
    QCOMPARE(int(reloaded.getLevel()), 7);
    QCOMPARE(int(reloaded.getOffset()), -100);
    QCOMPARE(reloaded.getNote(), settings.getNote());
    QCOMPARE(reloaded.getColour(), QColor(0x12, 0x34, 0x56));
}

void SettingsTest::charsAndStringMapsThroughJson()
{
    const QString path = m_dir.filePath(QStringLiteral("storage/Storage.json"));
    // This object has no path, so the setters write nothing and the file comes only from the
    // descriptor's explicit save.
    StorageSettings settings;
    settings.setLevel(7);
    settings.setOffset(-100);
    settings.setLabels(StringMap{{"zeta", "last"}, {"alpha", "1 & <2>"}});
    QVERIFY(settings.metaDescriptor()->saveToJsonFile(path));

    const QJsonObject json = readIndependently(path)[QStringLiteral("json")].toObject();
    // Both char types must appear as JSON numbers, including the negative one, and not as
    // one-character strings.
    QCOMPARE(json[QStringLiteral("Level")].toDouble(), 7.0);
    QCOMPARE(json[QStringLiteral("Offset")].toDouble(), -100.0);
    QCOMPARE(json[QStringLiteral("Labels")].toObject(), (QJsonObject{{"alpha", "1 & <2>"}, {"zeta", "last"}}));
    QCOMPARE(json[QStringLiteral("Empty")].toObject(), QJsonObject());

    StorageSettings loaded;
    QVERIFY(loaded.metaDescriptor()->loadFromJsonFile(path));
    QCOMPARE(int(loaded.getLevel()), 7);
    QCOMPARE(int(loaded.getOffset()), -100);
    QCOMPARE(loaded.getLabels(), settings.getLabels());
}

// The limits are those of the types: 0 to 255 for Level and -128 to 127 for Offset. Each has one
// value above, one below and one inside that must pass unchanged.
void SettingsTest::charsOutOfRangeClamp_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");

    QTest::newRow("uchar above") << "Level" << "400" << 255;
    QTest::newRow("uchar below") << "Level" << "-3" << 0;
    QTest::newRow("uchar inside") << "Level" << "144" << 144;
    QTest::newRow("char above") << "Offset" << "1000" << 127;
    QTest::newRow("char below") << "Offset" << "-300" << -128;
    QTest::newRow("char inside") << "Offset" << "-5" << -5;
}

// From an XML file and from JSON alike: a number beyond the type stops at its end instead of
// wrapping around (400 would become 144).
void SettingsTest::charsOutOfRangeClamp()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(int, stored);

    StorageSettings fromXml;
    // The placeholder %1 occurs twice and both are filled with the property name, giving for
    // example <Level>400</Level> inside the root.
    fromXml.metaDescriptor()->loadFromXmlString(
        QStringLiteral("<StorageSettings><%1>%2</%1></StorageSettings>").arg(property, text));
    QCOMPARE(fromXml.getValue(property).toInt(), stored);

    StorageSettings fromJson;
    // The number is inserted without quotes, so this exercises the conversion from a JSON number
    // and not from a string.
    QVERIFY(fromJson.metaDescriptor()->loadFromJson(QStringLiteral("{\"%1\": %2}").arg(property, text)));
    QCOMPARE(fromJson.getValue(property).toInt(), stored);
}

void SettingsTest::staleSaveTemporariesRemoved()
{
    const QString folder = m_dir.filePath(QStringLiteral("stale"));
    QVERIFY(QDir().mkpath(folder));
    // The age matters as much as the name: a temporary file is taken for abandoned only when it is
    // old, so the files below are dated an hour back.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // The flag says whether the file must be removed. The removed names add six letters or digits
    // to an .xml or .json name: "Ab12" is too short, "damaged" is one letter too long, and
    // notes.txt is of another type.
    const QList<QPair<QString, bool>> files{
        {"Settings.xml", false},             // the settings themselves
        {"Settings.xml.Ab12Cd", true},       // a save killed an hour ago
        {"VirtualDevices.xml.q1w2e3", true},
        {"Settings.json.ZZ99yy", true},
        {"notes.txt.abcdef", false},         // not a settings file of ours
        {"Settings.xml.Ab12", false},        // not a temporary name
        {"Settings.xml.damaged", false},     // a damaged file kept for the user
        {"record.edf.part", false},
    };
    for (const auto &entry : files) {
        QFile file(folder + QLatin1Char('/') + entry.first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The time can only be set while the file is open. Nothing is written afterwards, so
        // closing it does not bring the date forward again.
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A save running right now in another program.
    QFile running(folder + QStringLiteral("/Settings.xml.Run123"));
    QVERIFY(running.open(QIODevice::WriteOnly));
    running.close();

    QStringList removed = SettingsFile::removeStaleTemporaries(folder);
    // Both lists are sorted before the comparison, so the test does not depend on the order in
    // which the folder is read.
    removed.sort();
    QCOMPARE(removed, QStringList({"Settings.json.ZZ99yy", "Settings.xml.Ab12Cd", "VirtualDevices.xml.q1w2e3"}));
    QStringList kept = QDir(folder).entryList(QDir::Files);
    kept.sort();
    QCOMPARE(kept, QStringList({"Settings.xml", "Settings.xml.Ab12", "Settings.xml.Run123", "Settings.xml.damaged",
                                "notes.txt.abcdef", "record.edf.part"}));
}

void SettingsTest::documentOfSeveralObjects()
{
    SampleSettings sample;
    sample.setHPF(5);
    StorageSettings storage;
    QList<WVSettings *> list{&sample, &storage};
    const QString path = m_dir.filePath(QStringLiteral("components/Components.xml"));
    // Neither object was given a path, so no constructor has created this folder and the test must
    // do it.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("components"))));
    QVERIFY(WVSettings::saveListFromString(list, path));

    const QJsonObject root = readIndependently(path)[QStringLiteral("root")].toObject();
    QCOMPARE(root[QStringLiteral("tag")].toString(), QStringLiteral("Component"));
    const QJsonArray classes = root[QStringLiteral("children")].toArray();
    QCOMPARE(classes.size(), 2);
    QCOMPARE(classes[0][QStringLiteral("tag")].toString(), QStringLiteral("SampleSettings"));
    // HPF is at index 2 because Language and AdvancedSettings come before it.
    QCOMPARE(childTexts(classes[0].toObject()).at(2), (QPair<QString, QString>("HPF", "5")));
    QCOMPARE(classes[1][QStringLiteral("tag")].toString(), QStringLiteral("StorageSettings"));
    // Here a uchar is written as its text form, not as a number.
    QCOMPARE(childTexts(classes[1].toObject()).at(3), (QPair<QString, QString>("Level", QString(QChar(200)))));

    // One object can be loaded from the joint document: it finds its own values below the shared
    // root and is not disturbed by those of the other class.
    SampleSettings loaded;
    QVERIFY(loaded.metaDescriptor()->load(path));
    QCOMPARE(loaded.getHPF(), 5.0f);
    // A missing file makes the descriptor's load fail, whereas reload on a settings object accepts
    // it and keeps the defaults.
    QVERIFY(!loaded.metaDescriptor()->load(m_dir.filePath(QStringLiteral("components/missing.xml"))));
}

void SettingsTest::descriptorFiles()
{
    SampleSettings settings;
    settings.setHPFOrder(7);
    AbstractMetaDescriptor *descriptor = settings.metaDescriptor();
    const QString xmlPath = m_dir.filePath(QStringLiteral("descriptor/Settings.xml"));
    const QString jsonPath = m_dir.filePath(QStringLiteral("descriptor/Settings.json"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("descriptor"))));
    QVERIFY(descriptor->save(xmlPath));
    QVERIFY(descriptor->saveToJsonFile(jsonPath));
    // The descriptor does not create folders: a path in a missing one makes the save return false.
    // Only constructing a settings object with a path prepares the folder.
    QVERIFY(!descriptor->save(m_dir.filePath(QStringLiteral("no/such/folder/Settings.xml"))));

    SampleSettings fromXml;
    QVERIFY(fromXml.metaDescriptor()->load(xmlPath));
    QCOMPARE(fromXml.getHPFOrder(), 7);
    SampleSettings fromJson;
    QVERIFY(fromJson.metaDescriptor()->loadFromJsonFile(jsonPath));
    QCOMPARE(fromJson.getHPFOrder(), 7);
    QVERIFY(!fromJson.metaDescriptor()->loadFromJsonFile(m_dir.filePath(QStringLiteral("descriptor/none.json"))));
    // Enums are reported under the common name "Enum" and not by their own type. Counter is listed
    // as well, so this map covers more than the stored settings.
    QCOMPARE(descriptor->getPropertiesNameAndType().value(QStringLiteral("Language")), QStringLiteral("Enum"));
    QCOMPARE(descriptor->getPropertiesNameAndType().value(QStringLiteral("Counter")), QStringLiteral("int"));
}

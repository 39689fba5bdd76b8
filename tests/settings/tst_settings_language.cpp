/*
 * Exercises LanguageContext: which languages it finds, how switching installs translators, how a
 * text is looked up in a given language, and which language is picked when the wanted one has no
 * files. Switching and lookup run in this process, where the translators of one call stay
 * installed for the next, so the order of the calls matters. Cases that depend on the system
 * locale hand a locale and arguments to runWithLocale and compare the text it returns. Qt Test
 * runs a method with a matching _data method once per row of that table.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include "SettingsTest.h"
#include "SettingsTestSupport.h"
#include "common/TestSupport.h"
#include "toolkit/settings/LanguageContext.h"

using namespace SettingsTests;

void SettingsTest::translationFilesFound()
{
    // The list is compared whole and in order, so a further language fails here until it is added.
    QCOMPARE(LanguageContext::availableLanguages(), QStringList({"en_US", "ru_RU"}));
    QVERIFY(LanguageContext::hasLanguage(QStringLiteral("ru_RU")));
    // Only the underscore form counts as a language here, although translate() also takes "en-US".
    QVERIFY(!LanguageContext::hasLanguage(QStringLiteral("ru-RU")));
    QVERIFY(QFile::exists(QStringLiteral(":/translations/KorvantisPro_en_US.qm")));
    QVERIFY(QFile::exists(QStringLiteral(":/translations/KorvantisPro_ru_RU.qm")));
    // The file below the executable's folder joins the Russian files.
    QCOMPARE(LanguageContext::translate(QStringLiteral("Generic"), QStringLiteral("TestOnlyText"),
                                        QStringLiteral("ru_RU")),
             QStringLiteral("Только тест"));
}

void SettingsTest::setLanguageInstallsTranslators()
{
    // Asks the application, not LanguageContext, so it sees what the user interface would see. Qt
    // searches the translator installed last first and returns the source text when none has an
    // entry.
    const auto shown = [](const char *text) { return QCoreApplication::translate("Generic", text); };
    // setLanguage() returns the language it really took, which can differ from the one asked for.
    QCOMPARE(LanguageContext::setLanguage(QStringLiteral("en_US")), QStringLiteral("en_US"));
    QCOMPARE(LanguageContext::currentLanguage(), QStringLiteral("en_US"));
    QCOMPARE(shown("AdvancedSettings"), QStringLiteral("Advanced settings"));
    QCOMPARE(LanguageContext::setLanguage(QStringLiteral("ru_RU")), QStringLiteral("ru_RU"));
    QCOMPARE(shown("AdvancedSettings"), QStringLiteral("Расширенные настройки"));
    QCOMPARE(shown("TestOnlyText"), QStringLiteral("Только тест"));
    // Going back has to bring the English translators to the front again, although the Russian
    // ones are still installed.
    QCOMPARE(LanguageContext::setLanguage(QStringLiteral("en_US")), QStringLiteral("en_US"));
    QCOMPARE(shown("AdvancedSettings"), QStringLiteral("Advanced settings"));
    // The Russian translators stay installed behind the English ones.
    QCOMPARE(shown("Language"), QStringLiteral("Язык"));
}

namespace {

// The messages of a translation source file: (context, source) -> translation.
QHash<QPair<QString, QString>, QString> translationMessages(const QString &relativePath)
{
    // A source that occurs twice in one context keeps the later translation, because insert()
    // replaces the value of an existing key.
    QHash<QPair<QString, QString>, QString> messages;
    QFile file(TestSupport::sourcePath(relativePath));
    // A file that cannot be opened gives an empty hash, which the caller rejects.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    // readNextStartElement() also returns false at a closing tag, so atEnd() decides whether to go
    // on. That lets one flat loop walk through nested elements. After a parse error atEnd() is
    // true, and the messages read so far are returned.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        // The context name and the source stay set until the next ones replace them, so a
        // translation is filed correctly only when it follows both. TS, context and message are
        // entered, and other elements are skipped with their content.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            messages.insert({context, source}, xml.readElementText());
        else if (xml.name() != QLatin1String("TS") && xml.name() != QLatin1String("context")
                 && xml.name() != QLatin1String("message"))
            xml.skipCurrentElement();
    }
    return messages;
}

} // namespace

// Texts written in Russian in the sources have an English translation; switched from English to
// Russian, the English translators stay installed behind the Russian ones, so every such text
// must be in the Russian files too, or it shows in English.
void SettingsTest::russianAfterEnglishShowsNoEnglish()
{
    QCOMPARE(LanguageContext::setLanguage(QStringLiteral("en_US")), QStringLiteral("en_US"));
    QCOMPARE(LanguageContext::setLanguage(QStringLiteral("ru_RU")), QStringLiteral("ru_RU"));
    // Picks the sources that hold at least one Cyrillic letter. Keys such as "AdvancedSettings"
    // are passed over.
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    int checked = 0;
    for (const char *file : {"KorvantisPro", "KorvantisShell"}) {
        const auto english = translationMessages(QStringLiteral("resources/translations/%1_en_US.ts").arg(file));
        const auto russian = translationMessages(QStringLiteral("resources/translations/%1_ru_RU.ts").arg(file));
        QVERIFY(!english.isEmpty() && !russian.isEmpty());
        for (auto message = english.cbegin(); message != english.cend(); ++message) {
            const QString &source = message.key().second;
            if (!source.contains(cyrillic))
                continue;
            const QString shown = QCoreApplication::translate(message.key().first.toUtf8().constData(),
                                                              source.toUtf8().constData());
            // Without a Russian entry the expected text is the source itself, which is what Qt
            // returns when no translator knows it. If an English translation shows through
            // instead, the two differ and the message names the text.
            QVERIFY2(shown == russian.value(message.key(), source),
                     qPrintable(QStringLiteral("%1 / %2 shows \"%3\"").arg(message.key().first, source, shown)));
            ++checked;
        }
    }
    // Without this the test would pass when no source matched the pattern.
    QVERIFY(checked > 0);
}

void SettingsTest::setLanguageFallsBack_data()
{
    // The rows follow the order of choice: the code asked for, then the system locale, then en_US.
    // "ru-RU" under a German locale ends at en_US, so the hyphenated form is not read as ru_RU.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("available code") << "C.UTF-8" << "ru_RU" << "ru_RU";
    QTest::newRow("system locale with files") << "ru_RU.UTF-8" << "de_DE" << "ru_RU";
    QTest::newRow("system locale without files") << "C.UTF-8" << "de_DE" << "en_US";
    QTest::newRow("hyphenated code") << "de_DE.UTF-8" << "ru-RU" << "en_US";
}

void SettingsTest::setLanguageFallsBack()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(runWithLocale(locale, {QStringLiteral("--set-language"), code}), expected);
}

void SettingsTest::translateIntoOneLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("debugLine");
    QTest::newRow("hyphenated English") << "en-US" << "AdvancedSettings" << "Advanced settings" << "";
    QTest::newRow("Russian") << "ru_RU" << "AdvancedSettings" << "Расширенные настройки" << "";
    // A language without files and a text without a translation both give the text back unchanged;
    // only the debug line tells them apart.
    QTest::newRow("language without files") << "de_DE" << "AdvancedSettings" << "AdvancedSettings" << "lang not found";
    QTest::newRow("unknown text") << "en_US" << "Unknown text" << "Unknown text"
                                  << "No translation found for \"Generic\" \"Unknown text\"";
}

void SettingsTest::translateIntoOneLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, debugLine);
    // The expectation must be set before the call. Qt Test fails the row if the message never
    // comes. An empty debugLine sets no expectation.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, debugLine.toUtf8().constData());
    QCOMPARE(LanguageContext::translate(QStringLiteral("Generic"), text, language), expected);
}

void SettingsTest::multilingualTranslate()
{
    // The empty key holds the source text itself. A language without a translation has no entry at
    // all, so "TestOnlyText" below has no "en_US".
    QCOMPARE(LanguageContext::multilingualTranslate(QStringLiteral("Unknown text"), QStringLiteral("Generic")),
             (QMap<QString, QString>{{"", "Unknown text"}}));
    QCOMPARE(LanguageContext::multilingualTranslate(QStringLiteral("AdvancedSettings"), QStringLiteral("Generic")),
             (QMap<QString, QString>{{"", "AdvancedSettings"},
                                     {"en_US", "Advanced settings"},
                                     {"ru_RU", "Расширенные настройки"}}));
    QCOMPARE(LanguageContext::multilingualTranslate(QStringLiteral("TestOnlyText"), QStringLiteral("Generic")),
             (QMap<QString, QString>{{"", "TestOnlyText"}, {"ru_RU", "Только тест"}}));
}

void SettingsTest::autoDetectLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English element") << "ru_RU.UTF-8" << QByteArray("<Language>en_US</Language>") << "en_US";
    QTest::newRow("Russian element") << "C.UTF-8" << QByteArray("<Language>ru_RU</Language>") << "ru_RU";
    QTest::newRow("no element, Russian locale") << "ru_RU.UTF-8" << QByteArray("<Other/>") << "ru_RU";
    QTest::newRow("no element, other locale") << "de_DE.UTF-8" << QByteArray("<Other/>") << "en_US";
    // Empty content means that no file is written, so the path leads nowhere and the locale
    // decides.
    QTest::newRow("no file, Russian locale") << "ru_RU.UTF-8" << QByteArray() << "ru_RU";
}

void SettingsTest::autoDetectLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    // The row's name becomes the file name, so no row finds the file of another.
    const QString path = m_dir.filePath(QStringLiteral("detect/") + QString::fromLatin1(QTest::currentDataTag()) + ".xml");
    if (!content.isEmpty()) {
        // QFile::open() does not create folders, so the folder has to exist first.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("detect"))));
        // The file is closed at the end of this block, which puts the content on disk before it is
        // read below.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(runWithLocale(locale, {QStringLiteral("--auto-detect"), path}), expected);
}

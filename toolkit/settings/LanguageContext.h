#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

class QTranslator;

// The process-wide translation manager: finds the translation files (".qm" in the resources and
// below the executable's folder; the language code is the five characters before ".qm"),
// switches the interface language by installing translators, and translates single texts into any
// available language without switching.
class LanguageContext : public QObject
{
    Q_OBJECT
public:
    static LanguageContext *Instance();
    // Codes with files, ascending.
    static QStringList availableLanguages();
    static bool hasLanguage(const QString &code);
    // The code last set; empty before the first setLanguage. Any thread may ask: the code is kept
    // under a lock of its own, so no caller waits for the thread that switches the language.
    static QString currentLanguage();
    static QString systemLanguage();
    // Installs the translators of the code or, when it has no files, of the system language,
    // "en-EN" or the first available one; returns the current language afterwards. Translators
    // installed earlier stay installed behind the new ones.
    static QString setLanguage(const QString &code);
    // The text in the language ("en-US" counts as "en_US"); the source text when the language or
    // the text is unknown.
    static QString translate(const QString &context, const QString &sourceText, const QString &language);
    // Language code to translation for every language that knows the text, plus "" to the text.
    static QMap<QString, QString> multilingualTranslate(const QString &sourceText, const QString &context);
    // "ru_RU" when the system locale is Russian, else "en_US"; a "<Language>" element in the
    // settings file decides over that.
    static QString AutoDetectLanguage(const QString &settingsFilePath);

private:
    LanguageContext();
    void addFiles(const QString &folder);
    // Loads, once, the translators that translate() asks; they are never installed.
    void loadTranslators();

    QMap<QString, QStringList> m_files;
    mutable std::mutex m_currentLock;
    QString m_current; // written under m_currentLock

    QMap<QString, QList<QTranslator *>> m_translators;
    // Qt's own translations of the current language (its dialogs, the standard buttons, the web
    // view's context menu), installed by setLanguage.
    QList<QTranslator *> m_qtTranslators;
};

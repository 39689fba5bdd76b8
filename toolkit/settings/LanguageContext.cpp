/*
 * Indexes the translation files by language code when the single instance is first used, then
 * serves two separate needs. Switching the interface language loads the chosen files into new
 * translators and installs them in the application. Translating single texts asks a second set of
 * translators, loaded on first demand and kept out of the application. The mutex covers only the
 * current code, so calls that switch or translate must not overlap between threads. The
 * application object has to exist first, since the constructor asks for its folder.
 */
#include "toolkit/settings/LanguageContext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "toolkit/helpers/FileUtilities.h"

LanguageContext *LanguageContext::Instance()
{
    // C++ initialises the static once even when several threads arrive together.
    static LanguageContext *instance = new LanguageContext();
    return instance;
}

LanguageContext::LanguageContext()
{
    // Files from the resources come first in each language's list. translate() therefore asks them
    // first, while an installed set is searched from the last file back, as Qt asks the newest
    // translator first.
    addFiles(QStringLiteral(":"));
    addFiles(QCoreApplication::applicationDirPath());
}

void LanguageContext::addFiles(const QString &folder)
{
    // For app_ru_RU.qm, cutting three characters leaves app_ru_RU, and the last five give ru_RU.
    // Files with the same code share one list.
    for (const QString &path : FileUtilities::getFilesOfType(folder, QStringLiteral("qm"), true, true))
        m_files[path.chopped(3).right(5)].append(path);
}

QStringList LanguageContext::availableLanguages()
{
    return Instance()->m_files.keys();
}

bool LanguageContext::hasLanguage(const QString &code)
{
    return Instance()->m_files.contains(code);
}

QString LanguageContext::currentLanguage()
{
    LanguageContext *context = Instance();
    std::lock_guard<std::mutex> lock(context->m_currentLock);
    return context->m_current;
}

QString LanguageContext::systemLanguage()
{
    return QLocale::system().name();
}

QString LanguageContext::setLanguage(const QString &code)
{
    LanguageContext *context = Instance();
    const QStringList available = availableLanguages();
    QString chosen;
    // The first candidate with files wins. Asked for de_DE on a ru_RU system with files for en_US
    // and ru_RU, this chooses ru_RU.
    for (const QString &candidate : {code, systemLanguage(), QStringLiteral("en-EN"),
                                     available.isEmpty() ? QString() : available.first()}) {
        if (hasLanguage(candidate)) {
            chosen = candidate;
            break;
        }
    }
    // Without any translation files no candidate matches; the installed translators and the
    // current code stay as they are.
    if (chosen.isEmpty())
        return currentLanguage();

    // Qt's own texts (the file dialogs, the standard buttons of message boxes, the web view's
    // context menu) come from Qt's translation files of the language, where the system has them
    // (Debian's qttranslations5-l10n). Those of the language before are taken out: asked first,
    // they would keep Qt's dialogs in that language.
    for (QTranslator *earlier : qAsConst(context->m_qtTranslators)) {
        QCoreApplication::removeTranslator(earlier);
        delete earlier;
    }
    // The pointers were just deleted; left in the list, they would be deleted again at the next
    // switch.
    context->m_qtTranslators.clear();
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : {QStringLiteral("qtbase_"), QStringLiteral("qtwebengine_")}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        // QTranslator also tries shorter names, so qtbase_ru_RU can be served by a file for
        // qtbase_ru. A missing catalogue is no error: the language is still switched.
        if (translator->load(catalogue + chosen, qtFolder) && QCoreApplication::installTranslator(translator))
            context->m_qtTranslators.append(translator);
        else
            delete translator;
    }

    // These go in after Qt's catalogues and after those of earlier languages, so Qt asks them
    // first. The application object is their parent and frees them.
    for (const QString &file : context->m_files.value(chosen)) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(file))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // The lock is taken only now because installing a translator sends a language change event: a
    // handler calling currentLanguage() would block on a mutex this thread already held. Such a
    // handler still gets the previous code.
    std::lock_guard<std::mutex> lock(context->m_currentLock);
    context->m_current = chosen;
    return chosen;
}

void LanguageContext::loadTranslators()
{
    // A map left empty because no file loaded makes the next call try again. A language whose
    // files all fail gets no entry, so translate() treats it as unknown.
    if (!m_translators.isEmpty())
        return;
    for (auto language = m_files.cbegin(); language != m_files.cend(); ++language) {
        for (const QString &file : language.value()) {
            auto *translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(file))
                m_translators[language.key()].append(translator);
            else
                delete translator;
        }
    }
}

QString LanguageContext::translate(const QString &context, const QString &sourceText, const QString &language)
{
    LanguageContext *self = Instance();
    self->loadTranslators();
    const QString code = QString(language).replace(QLatin1Char('-'), QLatin1Char('_'));
    if (!self->m_translators.contains(code)) {
        qDebug() << "lang not found";
        return sourceText;
    }
    // Source texts are UTF-8, as in the translation sources.
    const QByteArray contextBytes = context.toUtf8();
    const QByteArray sourceBytes = sourceText.toUtf8();
    // The first file that knows the text decides, in the order the files were found.
    for (const QTranslator *translator : self->m_translators.value(code)) {
        const QString translation = translator->translate(contextBytes.constData(), sourceBytes.constData());
        if (!translation.isEmpty())
            return translation;
    }
    qDebug() << "No translation found for" << context << sourceText;
    return sourceText;
}

QMap<QString, QString> LanguageContext::multilingualTranslate(const QString &sourceText, const QString &context)
{
    LanguageContext *self = Instance();
    self->loadTranslators();
    const QByteArray contextBytes = context.toUtf8();
    const QByteArray sourceBytes = sourceText.toUtf8();
    QMap<QString, QString> translations;
    // Here a later file of the same language replaces the text of an earlier one, unlike in
    // translate(), where the first hit decides.
    for (auto language = self->m_translators.cbegin(); language != self->m_translators.cend(); ++language) {
        for (const QTranslator *translator : language.value()) {
            const QString translation = translator->translate(contextBytes.constData(), sourceBytes.constData());
            if (!translation.isEmpty())
                translations.insert(language.key(), translation);
        }
    }
    // Added last, so the result has at least this entry even when no language knows the text.
    translations.insert(QString(), sourceText);
    return translations;
}

// Does not touch the instance, so it can run before the translation files are searched.
QString LanguageContext::AutoDetectLanguage(const QString &settingsFilePath)
{
    const QString locale = systemLanguage();
    QString language = locale.startsWith(QLatin1String("ru")) ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
    qDebug() << "Locale" << locale;
    QFile file(settingsFilePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        // This is a plain text search, not XML parsing: the element has to appear exactly in this
        // form. With both present en_US wins; any other code, or a file that cannot be opened,
        // leaves the choice made from the locale.
        if (text.contains(QLatin1String("<Language>en_US</Language>")))
            language = QStringLiteral("en_US");
        else if (text.contains(QLatin1String("<Language>ru_RU</Language>")))
            language = QStringLiteral("ru_RU");
    }
    return language;
}

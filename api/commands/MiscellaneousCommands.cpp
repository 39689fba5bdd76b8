/*
 * Answers the commands not tied to any measurement: version, list of controls, closing, logging a
 * text, screens and settings. The thread decides how each is written: the version and a single
 * setting are read from values kept ready for any thread, while screens, full setting lists and
 * setting changes go through onGuiThread, whose lambdas fill locals that the reply is then built
 * from. Settings live in two objects, the application's own and the virtual devices' that it
 * holds: getallsettings lists both, setsettings writes to either, and getsettings reads only the
 * application's.
 */
#include "api/commands/MiscellaneousCommands.h"

#include "api/commands/ApplicationSettings.h"
#include "api/commands/CommandFamilies.h"
#include "api/commands/RecordPaths.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/engine/CortexCore.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/LanguageContext.h"
#include "devices/virtual/VirtualDevicesSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <QMetaObject>
#include <QScreen>
#include <QThread>

void addMiscellaneousCommands(CommandCatalogue &catalogue)
{
    HTWSCommandCategory *section = catalogue.sections.miscellaneous;
    catalogue.add<Version>(section);
    catalogue.add<ControlOptions>(section);
    catalogue.add<Close>(section);
    catalogue.add<AddLogItem>(section);
    catalogue.add<ScreenInfo>(section);
    catalogue.add<GetAllSettings>(section);
    catalogue.add<GetSettings>(section);
    catalogue.add<SetSettings>(section);
}

// --- version ---

bool Version::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // Every value here is kept ready for any thread: a busy GUI thread delays no client.
    KorvantisModel *model = KorvantisModel::instance();
    result.insert(QStringLiteral("version"), AppHelper::appVersion(true));
    // 0 stands for having no model. The command still succeeds, so a client must not take 0 for a
    // port it can connect to.
    result.insert(QStringLiteral("port"), model ? model->httpPort() : 0);
    result.insert(QStringLiteral("locale"), LanguageContext::currentLanguage());
    return true;
}

QString Version::getDescription() const
{
    return tr("Returns version of KorvantisPro software");
}

QMap<QString, QString> Version::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("version"), tr("Application version")}});
}

// --- controloptions ---

bool ControlOptions::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    // Without a model the command succeeds with an empty array.
    QJsonArray controls;
    if (KorvantisModel *model = KorvantisModel::instance()) {
        // Keyed by algorithm name. A name with no entry gets an empty "color" rather than being
        // left out.
        const QMap<QString, QString> colors = model->customAlgorithmColors();
        auto append = [&](const QStringList &names, const QString &type) {
            for (const QString &name : names)
                controls.append(QJsonObject{{QStringLiteral("type"), type},
                                            {QStringLiteral("name"), name},
                                            {QStringLiteral("color"), colors.value(name)}});
        };
        // Proportional controls come before discrete ones, each group in the model's order. The
        // type is known only from the list a name came from, so the two calls must keep their own
        // labels.
        append(model->proportionalAlgorithms(), QStringLiteral("proportional"));
        append(model->discreteAlgorithms(), QStringLiteral("discrete"));
    }
    result.insert(QStringLiteral("controls"), controls);
    return true;
}

QString ControlOptions::getDescription() const
{
    return tr("Provides information about all proportional and discrete controls available. These values can be "
              "fetched by the 'bci' command");
}

QMap<QString, QString> ControlOptions::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("controls"),
                        QStringLiteral("An array of {\"name\":\"CONTROLNAME\", \"type\":\"proportional\"/\"discrete\"}")}});
}

// --- close ---

bool Close::processCommand(Referrer, QJsonObject &, QMap<QString, QString>)
{
    QCoreApplication *application = QCoreApplication::instance();
    // With no application object there is nothing to quit, which counts as done.
    if (!application)
        return true;
    // Quitting belongs to the application's thread. From any other thread the call is queued
    // there, and this one goes on to return its result without waiting for the application to
    // close.
    if (QThread::currentThread() == application->thread())
        AppHelper::quit();
    else
        QMetaObject::invokeMethod(application, [] { AppHelper::quit(); }, Qt::QueuedConnection);
    return true;
}

QString Close::getDescription() const
{
    return tr("Closes the applcation");
}

// --- addlogitem ---

bool AddLogItem::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // Fails without an error text, unlike the cases below, which name their reason.
    if (!m_core)
        return false;
    // Only a missing argument is refused: an empty text is passed on to the log, and a missing
    // "type" is passed on as an empty string.
    if (!args.contains(QStringLiteral("text"))) {
        result.insert(QStringLiteral("error"), QStringLiteral("Provide 'text' parameter"));
        return false;
    }
    // Stamped on the record's clock, which rises with its data.
    if (m_core->addLogItem(args.value(QStringLiteral("text")), args.value(QStringLiteral("type"))))
        return true;
    // The recording state is asked only after the failure, to choose the message: while a record
    // is running its log must have failed, otherwise there was no record to write to.
    result.insert(QStringLiteral("error"), m_core->isRecording() ? QStringLiteral("The record's log could not be written")
                                                                  : QStringLiteral("No record is being written"));
    return false;
}

QString AddLogItem::getDescription() const
{
    return tr("Log the text");
}

QMap<QString, QString> AddLogItem::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("text"), tr("Message to log")},
                       {QStringLiteral("type"), tr("[Optional] Type of message")}});
}

// --- screeninfo ---

bool ScreenInfo::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QJsonArray screens;
    // Screens are objects of the GUI thread, so they are read there. The array is complete when
    // onGuiThread returns, which is what allows it to be captured by reference.
    onGuiThread([&screens] {
        // A console application, or none at all, has no screens to ask for. The array then stays
        // empty and the command fails below.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        for (QScreen *screen : QGuiApplication::screens()) {
            // Position and size are in device-independent pixels, so a width of 1280 with a
            // "pixelRatio" of 1.5 is 1920 pixels on the panel. "x" and "y" place the screen on the
            // whole desktop and can be negative, for instance for a screen left of the primary
            // one.
            const QRect geometry = screen->geometry();
            // An inch is 25.4 mm, so 127 dots per inch are sent as a "dpmm" of 5.
            const double dpi = screen->physicalDotsPerInch();
            screens.append(QJsonObject{{QStringLiteral("width"), geometry.width()},
                                       {QStringLiteral("height"), geometry.height()},
                                       {QStringLiteral("x"), geometry.x()},
                                       {QStringLiteral("y"), geometry.y()},
                                       {QStringLiteral("pixelRatio"), screen->devicePixelRatio()},
                                       {QStringLiteral("dpi"), dpi},
                                       {QStringLiteral("dpmm"), dpi / 25.4}});
        }
    });
    // Having no screens is a failure without an error text, not a success with an empty list.
    if (screens.isEmpty())
        return false;
    result.insert(QStringLiteral("screens"), screens);
    return true;
}

QMap<QString, QString> ScreenInfo::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("screens"), tr("Array of screens infos")}});
}

// --- getallsettings ---

bool GetAllSettings::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QJsonArray settings;
    QJsonArray virtualDevices;
    // Both lists are gathered in one visit to the GUI thread, so no change made on that thread can
    // fall between them. Without a settings object both stay empty and the command still succeeds.
    onGuiThread([&] {
        if (KorvantisSettings *application = ApplicationSettings::instance()) {
            settings = application->getAllCapabilitiesJson(false);
            virtualDevices = application->virtualDevicesSettings()->getAllCapabilitiesJson(false);
        }
    });
    result.insert(QStringLiteral("settings"), settings);
    result.insert(QStringLiteral("virtualDeviceSettings"), virtualDevices);
    return true;
}

QString GetAllSettings::getDescription() const
{
    return tr("Get all the settings");
}

QMap<QString, QString> GetAllSettings::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("settings"), tr("Application settings")},
                       {QStringLiteral("virtualDeviceSettings"), tr("Virtual device settings")}});
}

// --- getsettings ---

namespace {

// Used both for names that do not exist and for secret settings, so the reply does not tell the
// two apart. Keep it the only answer for a secret name.
QString unknownSetting(const QString &key)
{
    return QStringLiteral("There is no setting named '") + key + QLatin1Char('\'');
}

} // namespace

bool GetSettings::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // Catches only a missing argument; an empty or unknown key is answered further down as a
    // setting that does not exist.
    if (!args.contains(QStringLiteral("key"))) {
        result.insert(QStringLiteral("error"), tr("Provide 'key'"));
        return false;
    }
    const QString key = args.value(QStringLiteral("key"));
    // The value as the settings last published it, with no wait for the GUI thread. Settings that
    // hold secrets (stored accounts with their tokens) are not reachable here.
    KorvantisSettings *settings = ApplicationSettings::instance();
    // No settings object, a secret name and a name with no published value all end as an invalid
    // variant and get the same reply. The secret test comes before the lookup, so a secret value
    // is never fetched.
    const QVariant value = settings && !KorvantisSettings::isSecretProperty(key) ? settings->publishedValue(key) : QVariant();
    if (!value.isValid()) {
        result.insert(QStringLiteral("error"), unknownSetting(key));
        return false;
    }
    // Numbers and booleans keep their JSON type; a type that JSON does not have goes out as its
    // text form.
    result.insert(QStringLiteral("value"), QJsonValue::fromVariant(value));
    return true;
}

QString GetSettings::getDescription() const
{
    return tr("Returns settings for a key");
}

QMap<QString, QString> GetSettings::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("key"), tr("Key for the value")}});
}

QMap<QString, QString> GetSettings::getReturnsDescriptions() const
{
    return createArgs({{QStringLiteral("value"), tr("Requested value")}});
}

// --- setsettings ---

bool SetSettings::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    // An empty value is accepted here, since it is how a text setting is cleared.
    if (!args.contains(QStringLiteral("key")) || !args.contains(QStringLiteral("value"))) {
        result.insert(QStringLiteral("error"), tr("Provide 'key' and 'value'"));
        return false;
    }
    const QString key = args.value(QStringLiteral("key"));
    const QString value = args.value(QStringLiteral("value"));
    // Compared in any letter case. A missing or different "type" means the application's own
    // settings.
    const bool virtualDevices = args.value(QStringLiteral("type")).toLower() == QLatin1String("virtualdevices");
    // The secret and read-only names belong to the application's settings, so they are not applied
    // to the virtual devices. This test must stay ahead of the read-only one: otherwise a name on
    // both lists would be reported as unchangeable, which admits that it exists.
    if (!virtualDevices && KorvantisSettings::isSecretProperty(key)) {
        result.insert(QStringLiteral("error"), unknownSetting(key));
        return false;
    }
    if (!virtualDevices && KorvantisSettings::isReadOnlyForApi(key)) {
        result.insert(QStringLiteral("error"), tr("This setting cannot be changed through the API"));
        return false;
    }
    // Set through the API, the player's file stays inside the data folder, as the record commands'
    // files do, so that no web page can have a recording from elsewhere on the disk played to it.
    // A relative path is taken from the current folder, as the player takes it.
    if (virtualDevices && key.compare(QLatin1String("EDFPath"), Qt::CaseInsensitive) == 0 && !value.isEmpty()
        && !RecordPaths::staysInside(RecordPaths::dataFolder(), QFileInfo(value).absoluteFilePath())) {
        // Reached only for a non-empty path, so the setting can still be cleared. With the data
        // folder /data and the current folder /home, "a.edf" becomes /home/a.edf and is refused,
        // while "/data/a.edf" passes.
        result.insert(QStringLiteral("error"), tr("The EDF player's file must lie inside the data folder when it is set through the API"));
        return false;
    }
    // These carry the outcome out of the lambda. Every early return leaves ok false, and without a
    // settings object the refusal stays empty too, so the command then fails with no error text.
    bool ok = false;
    QString refusal;
    QVariant stored;
    onGuiThread([&] {
        KorvantisSettings *settings = ApplicationSettings::instance();
        if (!settings)
            return;
        // The casts give both branches their common base type, so everything below treats the two
        // settings objects alike.
        WVSettings *target = virtualDevices ? static_cast<WVSettings *>(settings->virtualDevicesSettings())
                                            : static_cast<WVSettings *>(settings);
        // Null when the chosen object has no such setting. A name of the virtual devices is
        // therefore unknown unless "type" asks for them.
        const AbstractMetaDescription *description = target->getPropertyByName(key);
        if (!description) {
            refusal = unknownSetting(key);
            return;
        }
        // Asked before anything is changed; an empty text means the value may be set.
        refusal = description->refusal(value);
        if (!refusal.isEmpty())
            return;
        // Setting can still fail after refusal() has let the value pass, so its result is checked
        // separately.
        if (!target->setTextValue(key, value)) {
            refusal = description->name + QStringLiteral(" did not take '") + value + QLatin1Char('\'');
            return;
        }
        // A number beyond the limits is stored clamped: the reply says what was stored.
        stored = description->getExchangeValue();
        // A value the file did not take is not set as far as the caller can tell.
        ok = ApplicationSettings::saved(target, result);
    });
    // An empty refusal does not mean success: the value may have been taken but not saved. Only ok
    // tells that both steps worked.
    if (!refusal.isEmpty())
        result.insert(QStringLiteral("error"), refusal);
    // This is the value read back after setting, not the text that was sent: with an upper limit
    // of 100, sending "250" returns 100.
    if (ok)
        result.insert(QStringLiteral("value"), QJsonValue::fromVariant(stored));
    return ok;
}

QString SetSettings::getDescription() const
{
    return tr("Sets the setting value by key");
}

QMap<QString, QString> SetSettings::getArgumentDescriptions() const
{
    return createArgs({{QStringLiteral("key"), tr("Key for the value")},
                       {QStringLiteral("value"), tr("New value")},
                       {QStringLiteral("type"), tr("[Optional] 'VirtualDevices' sets a setting of the virtual devices")}});
}

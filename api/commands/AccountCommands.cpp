/*
 * Carries out the account command: the "action" argument picks the operation and the model's
 * UserManager does the work. Actions that change the accounts end in stored(), so a failed
 * settings save makes the reply fail even though the manager accepted the change. Login and
 * register first pass a throttle whose times live in this file, outside the command object, and
 * are therefore shared by the whole process. Without a model there is no UserManager, and the
 * branches that need one fail.
 */
#include "api/commands/AccountCommands.h"

#include "api/commands/ApplicationSettings.h"
#include "api/commands/CommandFamilies.h"
#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/users/UserManager.h"
#include "devices/ble/BleDiscovery.h"
#include "toolkit/helpers/SteadyClock.h"

#include <QDebug>
#include <QJsonArray>

namespace {

const QString Action = QStringLiteral("action");
const QString Email = QStringLiteral("email");
const QString Password = QStringLiteral("password");
const QString Guid = QStringLiteral("guid");

// Steady-clock milliseconds of the last accepted call. Login and register have one each, so a
// login does not hold back a registration.
std::atomic<qint64> lastLogin{0};
std::atomic<qint64> lastRegister{0};

QString actionOf(const QMap<QString, QString> &args)
{
    return args.value(Action).trimmed().toLower();
}

// Refuses a call that comes too soon after the last accepted one of its action.
bool throttled(std::atomic<qint64> &last, const char *debugLine, QJsonObject &result)
{
    // On the steady clock: a wall clock set back must not bar sign-ins until it catches up.
    if (UserManage::passThrottle(last, SteadyClock::nowMs()))
        return false;
    qDebug() << debugLine;
    result.insert(QStringLiteral("error"), QStringLiteral("ERROR_TOO_FAST"));
    return true;
}

// The e-mail when given, else the guid.
QString userId(const QMap<QString, QString> &args)
{
    // Presence decides, not content: an e-mail argument with an empty text still wins over the
    // guid.
    return args.contains(Email) ? args.value(Email) : args.value(Guid);
}

// Every argument as a {"name", "value"} pair, in ascending key order.
QJsonArray argumentPairs(const QMap<QString, QString> &args)
{
    QJsonArray pairs;
    for (auto it = args.constBegin(); it != args.constEnd(); ++it)
        pairs.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
    return pairs;
}

} // namespace

void addAccountCommands(CommandCatalogue &catalogue)
{
    catalogue.add<UserManage>(catalogue.sections.miscellaneous);
}

// With ThrottleMs 2000 and last at 5000, a call at 6999 is refused and one at 7000 passes and
// stores 7000. A failed exchange reloads seen, so the loop tests the gap again: a second thread
// also at 7000 then sees a gap of 0 and is refused, while a spurious failure just tries once more.
bool UserManage::passThrottle(std::atomic<qint64> &last, qint64 now)
{
    qint64 seen = last.load();
    while (now - seen >= ThrottleMs) {
        if (last.compare_exchange_weak(seen, now))
            return true;
    }
    return false;
}

bool UserManage::processCommand(Referrer, QJsonObject &result, QMap<QString, QString> args)
{
    if (!args.contains(Action))
        return false;
    const QString action = actionOf(args);
    // The reply carries the trimmed, lower-case form, and carries it for an unknown action too.
    result.insert(Action, action);
    KorvantisModel *model = KorvantisModel::instance();
    UserManager *users = model ? model->userManager() : nullptr;
    // The accounts are kept in the settings: a change their file did not take is not done.
    const auto stored = [this, &result] {
        // The lambda writes to this local and to the reply by reference, so both must outlive the
        // work on the GUI thread. The settings may only be touched there.
        bool saved = true;
        onGuiThread([&] { saved = ApplicationSettings::saved(ApplicationSettings::instance(), result); });
        return saved;
    };
    // Only the manager's copies, which hold no password, become reply objects.
    if (action == QLatin1String("list")) {
        if (!users)
            return false;
        QJsonArray list;
        for (const KorvantisUser &user : users->users())
            list.append(user.toJson());
        result.insert(QStringLiteral("users"), list);
        result.insert(QStringLiteral("currentUser"), users->currentUser().toJson());
        return true;
    }
    if (action == QLatin1String("current")) {
        if (!users)
            return false;
        result.insert(QStringLiteral("currentUser"), users->currentUser().toJson());
        return true;
    }
    if (action == QLatin1String("login")) {
        // The throttle is tested last, because passing it uses up the slot: a call with a missing
        // argument must not delay the next proper one. A sign-in that then fails has still used
        // it.
        if (!args.contains(Email) || !args.contains(Password) || throttled(lastLogin, "Too fast login", result))
            return false;
        // The chain stops at the first failure, so the save is looked at only after a successful
        // login.
        return users && users->login(args.value(Email), args.value(Password)) && stored();
    }
    if (action == QLatin1String("autologin")) {
        if (!args.contains(Email) && !args.contains(Guid))
            return false;
        return users && users->login(userId(args), QString()) && stored();
    }
    if (action == QLatin1String("register")) {
        if (!args.contains(Email) || !args.contains(Password) || throttled(lastRegister, "Too fast reg", result))
            return false;
        if (!users)
            return false;
        QString error;
        const bool registered = users->registerUser(args.value(QStringLiteral("name")), args.value(QStringLiteral("nick")),
                                                    args.value(Email), args.value(Password), &error);
        // The manager's own reason goes into the reply first; if the registration succeeds but the
        // save fails, stored() replaces it under the same key.
        if (!error.isEmpty())
            result.insert(QStringLiteral("error"), error);
        return registered && stored();
    }
    if (action == QLatin1String("logout")) {
        if (users)
            users->logout();
        return users != nullptr && stored();
    }
    if (action == QLatin1String("clear")) {
        if (users)
            users->clearUsers();
        return users != nullptr && stored();
    }
    if (action == QLatin1String("remove")) {
        qDebug() << "Removing user";
        if (!args.contains(Email) && !args.contains(Guid))
            return false;
        return users && users->removeUser(userId(args)) && stored();
    }
    if (action == QLatin1String("ping") || action == QLatin1String("pong")) {
        if (!users)
            return false;
        // The pairs hold all arguments of the call, "action" included.
        const QJsonArray pairs = argumentPairs(args);
        const QJsonDocument answer = action == QLatin1String("ping") ? users->ping(pairs) : users->pong(pairs);
        // An answer that is not a JSON object becomes an empty "response" object, and the command
        // still succeeds.
        result.insert(QStringLiteral("response"), answer.object());
        return true;
    }
    if (action == QLatin1String("allow")) {
        if (args.contains(QStringLiteral("dev"))) {
            // Names are separated by semicolons, and empty pieces stay in the list: "A;;B" gives
            // three entries, the middle one empty.
            const QString names = args.value(QStringLiteral("dev"));
            qDebug() << "Allow!" << names;
            BleDiscovery::ALLOWEDDEVICES.set(names.split(QLatin1Char(';')));
        }
        return false;
    }
    return false;
}

/*
 * Keeps the known accounts and the current one in memory, signs in and registers with the account
 * server over HTTP, and stores the list in the settings as scrambled JSON. An accepted reply is
 * merged into the list by addUser(), and the resulting record goes to setCurrent(). m_mutex guards
 * m_users and m_current; methods whose names end in "Locked" expect the caller to hold it. It is
 * released before a request is sent and before a write is handed to the settings' thread through
 * onSettingsThread().
 */
#include "app/users/UserManager.h"

#include "app/settings/KorvantisSettings.h"
#include "core/engine/OwnerThreadCalls.h"
#include "toolkit/helpers/CryptographicHelper.h"
#include "toolkit/helpers/StringScrambler.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <QDebug>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>

#include <mutex>

namespace {

// The parameter is a copy, so clearing it leaves the stored record its token.
KorvantisUser withoutPassword(KorvantisUser user)
{
    user.password.clear();
    return user;
}

// Both signs are needed: "result" must be a JSON true (a 1 or the string "true" reads as false)
// and a guid must be present.
bool replyAccepted(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("result")).toBool() && !reply.value(QStringLiteral("guid")).toString().isEmpty();
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

UserManager::UserManager(KorvantisSettings *settings, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_settingsCalls(new OwnerThreadCalls(this)),
      m_address(ServiceConfig::address(ServiceConfig::Service::Repository, QString::fromLatin1(ServiceConfig::AccountsPath)))
{
    // Registered by name so that the type can be passed in queued signal connections.
    qRegisterMetaType<KorvantisUser>("KorvantisUser");
    load();
}

void UserManager::load()
{
    if (!m_settings)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(
        StringScrambler::Instance().unscramble(m_settings->getHashed()).toUtf8());
    // Settings that hold no list yet, or text that is not a JSON object, leave the manager empty.
    if (!document.isObject())
        return;

    bool converted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QJsonValue &value : document.object().value(QStringLiteral("users")).toArray()) {
            if (!value.isObject())
                continue;
            KorvantisUser user = KorvantisUser::fromJson(value.toObject());
            // Records lacking an e-mail or a guid are skipped, and of several with the same e-mail
            // the first one stays.
            if (user.email.isEmpty() || user.guid.isEmpty() || indexOfUserLocked(user.email) >= 0)
                continue;
            // Lists written before tokens were kept hold the password itself.
            if (!user.password.isEmpty() && !isLoginToken(user.password)) {
                user.password = loginToken(user.password);
                converted = true;
            }
            m_users.append(user);
        }
        // An empty stored guid, as logout() leaves it, finds no record, so no user is current.
        const int current = indexOfUserLocked(m_settings->getUserGuid());
        if (current >= 0)
            m_current = m_users.at(current);
    }
    // Must stay outside the block above: save() locks m_mutex itself, and a std::mutex cannot be
    // locked twice by one thread.
    if (converted)
        save();
}

bool UserManager::login(const QString &user, const QString &password)
{
    if (indexOfUser(user) < 0) {
        // A provisional record, so that the server's answer lands on it; the password is not kept.
        const bool isEmail = user.contains(QLatin1Char('@'));
        addUser(QString(), QString(), isEmail ? user : QString(), isEmail ? QString() : user, QString());
    }
    KorvantisUser record;
    {
        // Looked up again under the lock, since another thread may have changed the list after the
        // first look; the copy is then used without the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        const int index = indexOfUserLocked(user);
        if (index < 0)
            return false;
        record = m_users.at(index);
    }
    if (record.guid.isEmpty() && record.email.isEmpty()) {
        qDebug() << "Empty email or guid";
        return false;
    }
    // An empty password means signing in again with the stored token. A provisional record has
    // none, so a first login without a password stops here.
    const QString token = password.isEmpty() ? record.password : loginToken(password);
    if (token.isEmpty()) {
        qDebug() << "Empty password";
        return false;
    }

    const QJsonObject reply = HttpHelper::getJson(HttpHelper::withQuery(
        m_address, {{QStringLiteral("action"), QStringLiteral("login")},
                    {QStringLiteral("user"), user},
                    {QStringLiteral("token"), token}})).object();
    // A refused or unreadable reply leaves the current user as it was.
    if (!replyAccepted(reply))
        return false;
    setCurrent(addUser(text(reply, "name"), text(reply, "nickname"), text(reply, "email"), text(reply, "guid"), token));
    return true;
}

bool UserManager::registerUser(const QString &name, const QString &nickname, const QString &email,
                               const QString &password, QString *error)
{
    if (email.isEmpty() || password.isEmpty())
        return false;
    const QString address = HttpHelper::withQuery(m_address, {{QStringLiteral("action"), QStringLiteral("register")},
                                                              {QStringLiteral("email"), email},
                                                              {QStringLiteral("password"), password},
                                                              {QStringLiteral("nickname"), nickname},
                                                              {QStringLiteral("name"), name}});
    qDebug() << "REG" << HttpHelper::printable(QUrl(address)) << email;
    const QJsonDocument document = HttpHelper::getJson(address);
    const QJsonObject reply = document.object();
    const QJsonValue result = reply.value(QStringLiteral("result"));
    // No "result" means no usable answer, and `error` is left untouched.
    if (result.isUndefined() || result.isNull())
        return false;
    // Filled before the reply is judged, so that the server's reason for a refusal reaches the
    // caller.
    if (error)
        *error = reply.value(QStringLiteral("error")).toString();
    if (!replyAccepted(reply))
        return false;
    setCurrent(addUser(text(reply, "name"), text(reply, "nickname"), text(reply, "email"), text(reply, "guid"),
                       loginToken(password)));
    return true;
}

void UserManager::logout()
{
    // An empty record stands for "nobody". The account stays in the list with its token, so
    // login() with an empty password can bring it back.
    setCurrent(KorvantisUser());
}

QList<KorvantisUser> UserManager::users() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<KorvantisUser> copies;
    for (const KorvantisUser &user : m_users)
        copies.append(withoutPassword(user));
    return copies;
}

KorvantisUser UserManager::currentUser() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return withoutPassword(m_current);
}

bool UserManager::removeUser(const QString &id)
{
    bool wasCurrent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int index = indexOfUserLocked(id);
        if (index < 0)
            return false;
        // Decided before the removal, while the index is still valid. The check for an empty guid
        // keeps a provisional record from matching the state in which nobody is signed in.
        wasCurrent = !m_current.guid.isEmpty() && m_users.at(index).guid == m_current.guid;
        m_users.removeAt(index);
    }
    // logout() and save() take m_mutex themselves, so they run after the block has released it.
    if (wasCurrent)
        logout();
    save();
    return true;
}

void UserManager::clearUsers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_users.clear();
    }
    save();
}

QJsonDocument UserManager::ping(const QJsonArray &pairs)
{
    // A list keeps the caller's order and any repeated names.
    QList<QPair<QString, QString>> items = {{QStringLiteral("action"), QStringLiteral("ping")}};
    for (const QJsonValue &pair : pairs) {
        const QJsonObject object = pair.toObject();
        items.append({text(object, "name"), text(object, "value")});
    }
    return HttpHelper::getJson(HttpHelper::withQuery(m_address, items));
}

QJsonDocument UserManager::pong(const QJsonArray &pairs)
{
    // Here a repeated name keeps its last value only, and values keep their JSON type instead of
    // being read as text.
    QVariantMap fields;
    for (const QJsonValue &pair : pairs) {
        const QJsonObject object = pair.toObject();
        fields.insert(text(object, "name"), object.value(QStringLiteral("value")).toVariant());
    }
    return HttpHelper::postJson(HttpHelper::withQuery(m_address, {{QStringLiteral("action"), QStringLiteral("pong")}}),
                                fields);
}

int UserManager::indexOfUser(const QString &text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return indexOfUserLocked(text);
}

// Compares without regard to case. The guids of the whole list are tried before any e-mail, so a
// guid match wins even over an earlier record whose e-mail matches.
int UserManager::indexOfUserLocked(const QString &text) const
{
    // An empty text would otherwise match the empty guid of a provisional record.
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < m_users.size(); ++i) {
        if (m_users.at(i).guid.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < m_users.size(); ++i) {
        if (m_users.at(i).email.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString UserManager::loginToken(const QString &password)
{
    CryptographicHelper hash;
    // MD5 is applied twice, the second time to what the first call returned; login() sends this
    // value instead of the password.
    return hash.encrypt(QCryptographicHash::Md5, hash.encrypt(QCryptographicHash::Md5, password));
}

bool UserManager::isLoginToken(const QString &text)
{
    // load() hashes every stored password that does not match, so this pattern and the output of
    // loginToken() have to agree, or tokens would be hashed again at each start.
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{32}$"));
    return token.match(text).hasMatch();
}

KorvantisUser UserManager::addUser(const QString &name, const QString &nickname, const QString &email,
                                   const QString &guid, const QString &token)
{
    const QString lowerEmail = email.toLower();
    KorvantisUser stored;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int index = indexOfUserLocked(guid);
        if (index < 0)
            index = indexOfUserLocked(lowerEmail);
        if (index < 0) {
            m_users.append(KorvantisUser{name, nickname, lowerEmail, token, guid});
            index = m_users.size() - 1;
        } else {
            KorvantisUser &user = m_users[index];
            // Empty values never erase a field: a reply without a nickname keeps the known one.
            const auto replace = [](QString &field, const QString &value) {
                if (!value.isEmpty())
                    field = value;
            };
            replace(user.name, name);
            replace(user.nickname, nickname);
            replace(user.email, lowerEmail);
            replace(user.password, token);
            replace(user.guid, guid);
        }
        // Copied under the lock, token included, so the caller can pass it to setCurrent().
        stored = m_users.at(index);
    }
    save();
    return stored;
}

void UserManager::setCurrent(const KorvantisUser &user)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current = user;
    }
    const QString guid = user.guid;
    // The guid is captured by value, so the write depends neither on `user` nor on the lock.
    onSettingsThread([this, guid] { m_settings->setUserGuid(guid); });
}

QString UserManager::storedFormLocked() const
{
    QJsonArray stored;
    for (const KorvantisUser &user : m_users) {
        // Provisional records without an e-mail are not stored. One with an e-mail but no guid is
        // written, yet load() skips it.
        if (!user.email.isEmpty())
            stored.append(user.toJson());
    }
    const QJsonObject object{{QStringLiteral("users"), stored}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void UserManager::save()
{
    QString stored;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The text is built under the lock, so it shows the list at one moment.
        stored = storedFormLocked();
    }
    // The scrambler is used on the settings' thread only.
    onSettingsThread([this, stored] { m_settings->setHashed(StringScrambler::Instance().scramble(stored)); });
}

void UserManager::onSettingsThread(const std::function<void()> &write)
{
    // Without settings the manager still works, in memory only.
    if (!m_settings)
        return;
    m_settingsCalls->run(write);
}

#pragma once

#include "app/users/KorvantisUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class KorvantisSettings;
class OwnerThreadCalls;

// The accounts of the maker's account server known to this program and the one signed in now.
// The list is kept scrambled in the setting "Hashed" (users with an e-mail only), the current
// user's guid in "UserGuid". A password leaves the program only at registration, as typed; the
// server is otherwise given, and the list keeps, the login token derived from it.
//
// May be called from any thread (the API's connection threads among them): the list is guarded
// by a lock that is never held during a server call, and every settings write runs on the
// settings' own thread, where the manager is made.
class UserManager : public QObject
{
    Q_OBJECT
public:
    // Reads the stored users and the current user from the settings (none without settings).
    explicit UserManager(KorvantisSettings *settings, QObject *parent = nullptr);

    // Signs in with an e-mail or a guid; an empty password uses the stored token.
    bool login(const QString &user, const QString &password);
    // `error` receives the server's "error" text when the server answered.
    bool registerUser(const QString &name, const QString &nickname, const QString &email,
                      const QString &password, QString *error = nullptr);
    void logout();
    // Copies without passwords.
    QList<KorvantisUser> users() const;
    KorvantisUser currentUser() const;
    // By guid or e-mail; false when no stored user matches.
    bool removeUser(const QString &id);
    // Forgets every stored user; the current user stays signed in.
    void clearUsers();

    // Free-form requests to the account server, with the {"name", "value"} pairs as query items
    // (ping) or form fields (pong); null documents on failure.
    QJsonDocument ping(const QJsonArray &pairs);
    QJsonDocument pong(const QJsonArray &pairs);

    // Index of the first user whose guid, failing that whose e-mail, equals the text ignoring
    // case; -1 when none or for an empty text.
    int indexOfUser(const QString &text) const;

    // What the account server checks instead of the password: the lower-case hexadecimal MD5 of
    // the hexadecimal MD5 of the password's UTF-8 bytes.
    static QString loginToken(const QString &password);
    static bool isLoginToken(const QString &text);

private:
    // Adds a user or fills a stored one's non-empty fields; saves; returns the stored record.
    KorvantisUser addUser(const QString &name, const QString &nickname, const QString &email,
                          const QString &guid, const QString &token);
    void load();
    void save();
    void setCurrent(const KorvantisUser &user);
    int indexOfUserLocked(const QString &text) const;
    QString storedFormLocked() const;
    void onSettingsThread(const std::function<void()> &write);

    mutable std::mutex m_mutex;
    QList<KorvantisUser> m_users;
    KorvantisUser m_current;
    KorvantisSettings *m_settings;
    // Hands the writes to the settings' thread; the servers run such calls while they wait for
    // their threads at the program's end, where a queued connection would never be delivered.
    OwnerThreadCalls *m_settingsCalls;
    QString m_address;
};

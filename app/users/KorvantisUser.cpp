/*
 * Turns an account record into JSON and back under the same five keys, so what toJson() writes
 * fromJson() reads unchanged.
 */
#include "app/users/KorvantisUser.h"

namespace {

QString text(const QJsonObject &object, const char *key)
{
    // A value that is missing or not a string gives an empty string.
    return object.value(QLatin1String(key)).toString();
}

} // namespace

bool KorvantisUser::isEmpty() const
{
    return name.isEmpty() && nickname.isEmpty() && email.isEmpty() && password.isEmpty() && guid.isEmpty();
}

QJsonObject KorvantisUser::toJson() const
{
    QJsonObject object{{QStringLiteral("email"), email},
                       {QStringLiteral("guid"), guid},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("name"), name}};
    // Without a password the key is left out, which fromJson() reads back as an empty field.
    if (!password.isEmpty())
        object.insert(QStringLiteral("password"), password);
    return object;
}

KorvantisUser KorvantisUser::fromJson(const QJsonObject &object)
{
    KorvantisUser user;
    user.email = text(object, "email");
    user.name = text(object, "name");
    user.guid = text(object, "guid");
    user.nickname = text(object, "nickname");
    user.password = text(object, "password");
    return user;
}

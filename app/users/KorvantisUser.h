#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One account of the maker's account server. `password` holds the login token the server
// accepts (never the typed password); copies handed out by UserManager leave it empty.
struct KorvantisUser {
    QString name;
    QString nickname;
    QString email;
    QString password;
    QString guid;

    bool isEmpty() const;
    // "email", "guid", "nickname", "name", and "password" only when it is not empty.
    QJsonObject toJson() const;
    // Missing or null keys leave fields empty.
    static KorvantisUser fromJson(const QJsonObject &object);
};

Q_DECLARE_METATYPE(KorvantisUser)

#pragma once

#include "api/server/HttpResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

// A path handler that fills the JSON reply. Tried for every request path that begins with "/"
// followed by its name (ignoring case).
class ActionHandler : public QObject
{
    Q_OBJECT
public:
    explicit ActionHandler(const QString &name) : m_name(name) {}
    QString name() const { return m_name; }
    virtual bool action(QMap<QString, QString> args, QByteArray &body, QJsonObject &result);

private:
    QString m_name;
};

// A path handler that writes the whole response itself (the API reference page).
class RawActionHandler : public QObject
{
    Q_OBJECT
public:
    explicit RawActionHandler(const QString &name) : m_name(name) {}
    QString name() const { return m_name; }
    virtual bool action(QMap<QString, QString> args, QByteArray &body, HttpResponse &response);

private:
    QString m_name;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Where a command call came from: its transport, and the client it belongs to, whose own place
// in the engine's data-grab histories its grab commands use (each WebSocket connection is a client
// of its own, all HTTP requests are one; 0 keeps no place).
class Referrer
{
public:
    enum Transport { Http = 0, WebSocket = 1 };
    constexpr Referrer(Transport transport, quint64 client = 0) : m_transport(transport), m_client(client) {}
    constexpr operator Transport() const { return m_transport; }
    constexpr quint64 client() const { return m_client; }

private:
    Transport m_transport;
    quint64 m_client;
};

// One name and its description, for the argument and reply descriptions of a command.
struct ArgumentInfo {
    QString name;
    QString description;
};

// A section of the API reference page. It does not own its children or its commands.
class HTWSCommandCategory : public QObject
{
    Q_OBJECT
public:
    explicit HTWSCommandCategory(QObject *parent = nullptr);
    HTWSCommandCategory(const QString &name, const QString &description, const QList<HTWSCommandCategory *> &children,
                        QObject *parent = nullptr);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QList<HTWSCommandCategory *> children() const { return m_children; }

private:
    QString m_name;
    QString m_description;
    QList<HTWSCommandCategory *> m_children;
};

// Base of every API command. The class name, lower-cased, is the command name. A command adds its
// own members to the shared reply object (never "command" or "time"); on failure it sets "error"
// and returns false. Argument values are always text.
//
// Commands run on the GUI thread (WebSocket, manual messages) and on several HTTP connection
// threads at once: a command keeps no state per call.
class HTWSCommand : public QObject
{
    Q_OBJECT
public:
    HTWSCommand(QObject *parent, HTWSCommandCategory *category);

    void setCategory(HTWSCommandCategory *category) { m_category = category; }
    HTWSCommandCategory *category() const { return m_category; }
    // The class name as declared ("AddEDFAnnotation"), shown on the reference page.
    QString className() const;

    virtual QString name() const;
    // A secret command is left out of help and the reference page but can be called.
    virtual bool isSecret() const { return false; }
    virtual bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) = 0;
    virtual bool processCommandWithBody(Referrer referrer, QJsonObject &result, QMap<QString, QString> args,
                                        QByteArray &body);
    virtual QString getDescription() const { return QString(); }
    virtual QMap<QString, QString> getArgumentDescriptions() const { return {}; }
    virtual QMap<QString, QString> getReturnsDescriptions() const { return {}; }

    // The value of the first argument (in key order) whose key equals `name` ignoring case.
    static QString argumentCaseInsensitive(const QMap<QString, QString> &args, const QString &name,
                                           const QString &defaultValue = QString());
    static QMap<QString, QString> createArgs(QList<ArgumentInfo> &&list);
    // The first of `names` present as an exact key; otherwise "error" names them all and the
    // result is an invalid QVariant.
    static QVariant getAnyArgumentOrErrorIfNeeded(const QStringList &names, QString &foundName, QJsonObject &result,
                                                  const QMap<QString, QString> &args);

private:
    HTWSCommandCategory *m_category = nullptr;
};

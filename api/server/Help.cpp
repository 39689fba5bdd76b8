/*
 * Answers the help command from maps copied out of a CommandInfoHolder, so running it touches no
 * other command. Until setCommandInfo has been called, the reply holds an empty list. The keys of
 * m_names set the order of the entries, but the other maps are looked up by the name stored under
 * that key.
 */
#include "api/server/Help.h"

#include "api/server/CommandInfoHolder.h"

#include <QJsonArray>

namespace {

// Gives one object per entry in ascending key order: id mapped to "Device" becomes
// [{"name":"id","value":"Device"}].
QJsonArray namedValues(const QMap<QString, QString> &map)
{
    QJsonArray array;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        array.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
    return array;
}

} // namespace

Help::Help(QObject *parent, HTWSCommandCategory *category)
    : HTWSCommand(parent, category)
{
}

void Help::setCommandInfo(CommandInfoHolder *holder)
{
    m_names = holder->names;
    m_descriptions = holder->descriptions;
    m_arguments = holder->arguments;
    m_returns = holder->returns;
    m_commandNames = m_names.keys();
}

QString Help::getDescription() const
{
    return QStringLiteral("Returns all available commands with their descriptions and arguments");
}

bool Help::processCommand(Referrer, QJsonObject &result, QMap<QString, QString>)
{
    QJsonArray commands;
    for (const QString &key : qAsConst(m_commandNames)) {
        const QString name = m_names.value(key);
        QJsonObject entry{{QStringLiteral("command"), name},
                          {QStringLiteral("description"), m_descriptions.value(name)}};
        const QMap<QString, QString> args = m_arguments.value(name);
        // "args" and "returns" are left out when empty, so a reader of the reply must take a
        // missing member as none.
        if (!args.isEmpty())
            entry.insert(QStringLiteral("args"), namedValues(args));
        const QMap<QString, QString> returns = m_returns.value(name);
        if (!returns.isEmpty())
            entry.insert(QStringLiteral("returns"), namedValues(returns));
        commands.append(entry);
    }
    result.insert(QStringLiteral("commands"), commands);
    return true;
}

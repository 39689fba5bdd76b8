#pragma once

#include "api/server/HTWSCommand.h"

#include <QStringList>

class CommandInfoHolder;

// "help": every non-secret command with its description, arguments and reply keys.
class Help : public HTWSCommand
{
    Q_OBJECT
public:
    Help(QObject *parent, HTWSCommandCategory *category);
    // Copies the holder's data; help is read-only afterwards, so any thread may run it.
    void setCommandInfo(CommandInfoHolder *holder);

    bool processCommand(Referrer referrer, QJsonObject &result, QMap<QString, QString> args) override;
    QString getDescription() const override;

private:
    QStringList m_commandNames;
    QMap<QString, QString> m_names;
    QMap<QString, QString> m_descriptions;
    QMap<QString, QMap<QString, QString>> m_arguments;
    QMap<QString, QMap<QString, QString>> m_returns;
};

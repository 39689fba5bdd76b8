#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class HTWSCommand;

// The descriptions of every non-secret command, collected once for the help command.
class CommandInfoHolder : public QObject
{
    Q_OBJECT
public:
    explicit CommandInfoHolder(QObject *parent = nullptr);
    void fill(const QList<HTWSCommand *> &commands);

    QMap<QString, QString> descriptions;
    QMap<QString, QMap<QString, QString>> arguments;
    QMap<QString, QMap<QString, QString>> returns;
    QMap<QString, QString> names; // lower-cased name to name
};

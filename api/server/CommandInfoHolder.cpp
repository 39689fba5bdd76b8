/*
 * Copies the texts of the non-secret commands into maps keyed by name, with a lower-cased index
 * that leads back to the exact key.
 */
#include "api/server/CommandInfoHolder.h"

#include "api/server/HTWSCommand.h"

CommandInfoHolder::CommandInfoHolder(QObject *parent)
    : QObject(parent)
{
}

void CommandInfoHolder::fill(const QList<HTWSCommand *> &commands)
{
    for (HTWSCommand *command : commands) {
        if (command->isSecret())
            continue;
        const QString name = command->name();
        descriptions.insert(name, command->getDescription());
        arguments.insert(name, command->getArgumentDescriptions());
        returns.insert(name, command->getReturnsDescriptions());
        // Names that differ only in case share one entry here, and the later command takes it.
        names.insert(name.toLower(), name);
    }
}

#include "api/commands/CommandFamilies.h"

void addAccountCommands(CommandCatalogue &)
{
}

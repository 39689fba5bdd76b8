#include "api/commands/CommandFamilies.h"

void addGameCommands(CommandCatalogue &)
{
}

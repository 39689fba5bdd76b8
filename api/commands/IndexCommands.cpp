#include "api/commands/CommandFamilies.h"

void addIndexCommands(CommandCatalogue &)
{
}

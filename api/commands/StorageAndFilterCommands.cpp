#include "api/commands/CommandFamilies.h"

void addStorageAndFilterCommands(CommandCatalogue &)
{
}

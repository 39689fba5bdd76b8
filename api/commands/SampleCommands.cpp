#include "api/commands/CommandFamilies.h"

void addSampleCommands(CommandCatalogue &)
{
}

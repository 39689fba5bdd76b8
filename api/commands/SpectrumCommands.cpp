#include "api/commands/CommandFamilies.h"

void addSpectrumCommands(CommandCatalogue &)
{
}

#include "api/commands/CommandFamilies.h"

void addDeviceCommands(CommandCatalogue &)
{
}

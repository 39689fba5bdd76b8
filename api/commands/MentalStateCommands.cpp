#include "api/commands/CommandFamilies.h"

void addMentalStateCommands(CommandCatalogue &)
{
}

#include "api/commands/CommandFamilies.h"

void addRecordFileCommands(CommandCatalogue &)
{
}

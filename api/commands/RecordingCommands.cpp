#include "api/commands/CommandFamilies.h"

void addRecordingCommands(CommandCatalogue &)
{
}

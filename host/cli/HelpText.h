// The help texts of orbelune and its commands, with the ranges and defaults of the settings
// filled in from the settings table.
#pragma once

#include "commands/CommandOptions.h"

#include <string>

// The help text of a command, or the general help for kCommandNone.
const char* HelpText(HostCommand command);

// "orbelune" followed by the command's name, for hints.
std::string CommandDisplayName(HostCommand command);

// The commands of orbelune, each run from a parsed command line and returning its exit status
// (0, 1 or 2). Results go to the console's out (one summary line per file, settings, info);
// notes, errors and the progress bar go to its err.
#pragma once

#include "commands/CommandOptions.h"
#include "commands/CommandReports.h"

// apply: every input through the plug-in into its output.
int RunApply(const CommandLine& line, const HostConsole& console);

// settings: shows the stored settings, after changing those the command line names.
int RunSettingsCommand(const CommandLine& line, const HostConsole& console);

// options: the plug-in's own dialog on the stored settings (the Windows build only).
int RunOptions(const CommandLine& line, const HostConsole& console);

// info: the plug-in, its title and list values, and the settings file.
int RunInfo(const CommandLine& line, const HostConsole& console);

// orbelune as a function: what main runs, and what the tests run in process.
#pragma once

#include "commands/CommandReports.h"

// Runs orbelune with these arguments; returns the exit status (0, 1 or 2).
int RunOrbelune(int argc, const char* const* argv, const HostConsole& console);

// The command line of orbelune: commands and GNU-style options into a CommandLine record.
// Parsing checks everything that can be checked before any file is touched, so that every usage
// error exits with status 2 before work begins.
#pragma once

#include "commands/CommandOptions.h"
#include "system/HostStatus.h"

#include <cstdint>
#include <string>

// Parses argv. A usage error fails with a one-line message, and line->command is the command
// whose help the hint should name (kCommandNone for the general help).
HostStatus ParseCommandLine(int argc, const char* const* argv, CommandLine* line);

// Parses a whole decimal number that fits 32 bits ("+" or "-" allowed, nothing else).
int ParseWholeNumber(const std::string& text, int32_t* value);

// Parses a size in bytes: digits with an optional K, M, G or T (powers of 1024, any case, "B" or
// "iB" may follow), at least 1 and at most 2^62.
int ParseMemorySize(const std::string& text, uint64_t* bytes);

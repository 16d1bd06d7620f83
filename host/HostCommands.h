// The commands of orbelune, run from a parsed command line. Results go to `out` (one summary
// line per file, settings, info); notes, errors and the progress bar go to `err`.
#pragma once

#include <cstdio>
#include <string>

struct HostConsole {
    std::FILE* out;
    std::FILE* err;
    int errIsTerminal; // the progress bar is drawn only on a terminal
    // When set, lines for out and err are kept here, to be printed when their file's turn comes.
    std::string* heldOut;
    std::string* heldErr;
};

// Runs orbelune with these arguments; returns the exit status (0, 1 or 2).
int RunOrbelune(int argc, const char* const* argv, const HostConsole& console);

// The command line of orbelune: commands, GNU-style options and the help texts. Parsing checks
// everything that can be checked before any file is touched, so that every usage error exits
// with status 2 before work begins.
#pragma once

#include "ImageCodec.h"
#include "ImageFile.h"
#include "SettingsFolder.h"

#include <cstdint>
#include <string>
#include <vector>

enum HostCommand { kCommandNone, kCommandApply, kCommandSettings, kCommandOptions, kCommandInfo };

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr int32_t kDefaultQuality = kDefaultEncoderQuality;

// --jobs: files read and written side by side, at most this many, as many as the temporary files
// the host removes on an interrupt (HostSystem.cpp watches 64).
constexpr int32_t kMostJobs = 64;

struct CommandLine {
    HostCommand command;
    int showHelp;    // --help: print the help of `command` (the general help for none)
    int showVersion; // --version
    std::vector<std::string> inputs;
    std::string output;         // -o, --output
    std::string outputFolder;   // --out-dir
    SettingsChanges changes;    // --radius ... for apply; NAME=VALUE for settings
    std::string settingsFolder; // --settings-dir; empty: the user's folder
    std::string pluginPath;     // --plugin; empty: TUVANEL.dll beside the executable
    int32_t quality;            // --quality: JPEG and lossy WebP
    int32_t compression;        // --compression: PNG and TIFF's deflate
    int lossless;               // --lossless: WebP
    int keepOrientation;        // --no-auto-orient: filter as stored, keep the orientation tag
    uint64_t memoryLimit;       // --max-memory: most bytes of one input's file or samples
    int quiet;                  // --quiet
    int32_t jobs;               // --jobs; 0: one per processor
};

// Parses argv. On a usage error returns 0 with a one-line message and the command whose help
// the hint should name (kCommandNone for the general help).
int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error);

// The help text of a command, or the general help for kCommandNone.
const char* HelpText(HostCommand command);

// "orbelune" followed by the command's name, for hints.
std::string CommandDisplayName(HostCommand command);

// Parses a whole decimal number that fits 32 bits ("+" or "-" allowed, nothing else).
int ParseWholeNumber(const std::string& text, int32_t* value);

// Parses a size in bytes: digits with an optional K, M, G or T (powers of 1024, any case, "B" or
// "iB" may follow), at least 1 and at most 2^62.
int ParseMemorySize(const std::string& text, uint64_t* bytes);

// The output path for an input written into a folder: the folder joined with the input's name
// (an empty folder is the current one, giving the name alone).
std::string OutputPathInFolder(const std::string& folder, const std::string& input);

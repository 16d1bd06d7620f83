// What the user asked for, parsed from the command line: the command, its inputs and outputs,
// the settings to change and the encoders' options, with the exit statuses every command returns.
#pragma once

#include "codecs/ImageCodec.h"
#include "plugin/SettingsFolder.h"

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

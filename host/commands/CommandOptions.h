// What the user asked for, parsed from the command line: the command, its inputs and outputs,
// the settings to change and the encoders' options, with the exit statuses every command returns.
#pragma once

#include "codecs/ImageCodec.h"
#include "plugin/SettingsFolder.h"
#include "system/HostSystem.h"

#include <cstdint>
#include <string>
#include <vector>

enum HostCommand { kCommandNone, kCommandApply, kCommandSettings, kCommandOptions, kCommandInfo };

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr int32_t kDefaultQuality = kDefaultEncoderQuality;

// --jobs: files read and written side by side, at most this many. A batch holds at most one file
// more than it has jobs, each with one temporary output, all of which an interrupt must find.
constexpr int32_t kMostJobs = 64;
static_assert(kMostJobs + 1 <= kMostWatchedReplacements,
              "every temporary output of a batch must fit the interrupt's watch");

// One file of an apply run as the command line plans it: where it is read and written, or why
// it fails without being read.
struct ApplyFile {
    std::string input;
    std::string output;
    std::string outputFolder; // the folder to create just before the output is written; or empty
    int fromFolder;           // 1: found in a folder INPUT, skipped with a note when no image
    HostStatus status;        // failed: the file fails so without being read ("no file matches")
};

struct CommandLine {
    HostCommand command;
    int showHelp;    // --help: print the help of `command` (the general help for none)
    int showVersion; // --version
    std::vector<std::string> inputs; // as given: files, folders (and patterns on Windows)
    std::vector<ApplyFile> files;    // the inputs planned: each file with its output
    std::string output;              // -o, --output
    std::string outputFolder;        // --out-dir
    std::string suffix;              // --suffix: added to each output's name before its extension
    int recursive;                   // -r, --recursive: a folder's subfolders too
    int noClobber;                   // -n, --no-clobber: an existing output is left as it is
    SettingsChanges changes;         // --radius ... for apply; NAME=VALUE for settings
    std::string settingsFolder;      // --settings-dir; empty: the user's folder
    std::string pluginPath;          // --plugin; empty: TUVANEL.dll beside the executable
    int32_t quality;                 // --quality: JPEG and lossy WebP
    int32_t compression;             // --compression: PNG and TIFF's deflate
    int lossless;                    // --lossless: WebP
    int keepOrientation;             // --no-auto-orient: filter as stored, keep the orientation tag
    uint64_t memoryLimit;            // --max-memory: most bytes of one input's file or samples
    int quiet;                       // --quiet
    int32_t jobs;                    // --jobs; 0: one per processor
};

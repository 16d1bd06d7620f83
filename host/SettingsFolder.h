// The settings folder as the host handles it: where it is, the 20-byte settings file in it, and
// the private folder that carries one run's overrides. The record, its ranges and its file
// format are the plug-in's own (settings/SettingsRecord.h).
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>
#include <string>

// Values given for one run or one update; a field is changed only when `given` is 1.
struct SettingsChanges {
    int32_t values[kSettingCount];
    int given[kSettingCount];
};

// Copies the given values over the record.
void ApplySettingsChanges(const SettingsChanges& changes, ReliefSettings* settings);

// 1 when any value is given.
int AnySettingsChanges(const SettingsChanges& changes);

// The folder with a trailing separator.
std::string FolderAsDirectory(const std::string& folder);

// The directory string handed to the plug-in for a folder: the folder with a trailing separator,
// since the plug-in appends the file name directly. 0 with a reason when it is too long.
int MakeSettingsDirectory(const std::string& folder, std::string* directory, std::string* reason);

// The folder in force: `requested` when not empty, else DefaultSettingsFolder.
int ResolveSettingsFolder(const std::string& requested, std::string* folder, std::string* reason);

// The settings file of a directory string.
std::string SettingsFilePath(const std::string& directory);

// What the settings file holds, read as the plug-in reads it.
struct SettingsFileState {
    int present;           // 0: no file, and the plug-in uses its defaults
    int64_t size;          // bytes in the file; anything but 20 means a damaged file
    ReliefSettings values; // the defaults, overlaid by the file's leading bytes
};

// Reads the settings file; a missing file gives the defaults. 0 with a reason when the file
// exists but cannot be read.
int ReadSettingsFile(const std::string& directory, SettingsFileState* state, std::string* reason);

// Writes the 20-byte file through a temporary file, so that the old file stays whole on failure.
int WriteSettingsFile(const std::string& directory, const ReliefSettings& settings,
                      std::string* reason);

// A private temporary folder holding the settings file for one run. `directory` is the string
// handed to the plug-in; RemoveRunSettings deletes the file and the folder.
struct RunSettings {
    std::string folder;
    std::string directory;
};
int CreateRunSettings(const ReliefSettings& settings, RunSettings* run, std::string* reason);
void RemoveRunSettings(RunSettings* run);

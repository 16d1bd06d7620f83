// The settings folder as the host handles it: where it is, the 20-byte settings file in it, and
// the private folder that carries one run's overrides. The record, its ranges and its file
// format are the plug-in's own (settings/SettingsRecord.h).
#pragma once

#include "settings/SettingsRecord.h"
#include "system/HostStatus.h"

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
// since the plug-in appends the file name directly. Failed when it is too long.
HostStatus MakeSettingsDirectory(const std::string& folder, std::string* directory);

// The folder in force: `requested` when not empty, else DefaultSettingsFolder.
HostStatus ResolveSettingsFolder(const std::string& requested, std::string* folder);

// The settings file of a directory string.
std::string SettingsFilePath(const std::string& directory);

// What the settings file gives the plug-in, which is loaded once per run and so starts from its
// zeroed record: a file it cannot open means the defaults; a file it opens replaces the record's
// leading bytes with its first 20 bytes (fewer when it is short), and the rest stay 0.
struct SettingsFileState {
    int present;           // 0: no file, and the plug-in uses its defaults
    int opened;            // 1: the plug-in opens the file and reads its leading bytes
    std::string refusal;   // why a file that is there cannot be opened ("is a folder")
    int64_t size;          // bytes in the file; anything but 20 means a damaged file
    int32_t bytesTaken;    // the file's leading bytes in the record, at most 20
    ReliefSettings values; // the record the plug-in holds after loading
};

// Reads the settings file as the plug-in reads it. It cannot fail: every file gives some values,
// a missing or unreadable one the defaults.
void ReadSettingsFile(const std::string& directory, SettingsFileState* state);

// The bytes of a setting (or, for kSettingCount, of the reserved value) that came from the
// file: 4 when it is wholly in the file, 0 when the plug-in left it as its zeroed record has it.
int32_t SettingBytesFromFile(const SettingsFileState& state, int field);

// The settings file in brackets after its path when it is not a whole 20-byte file: "not
// present: ...", "cannot be opened (is a folder): ..." or "damaged: 4 bytes instead of 20".
// Empty for a whole file.
std::string DescribeSettingsFileState(const SettingsFileState& state);

// The remark after a value the file does not wholly hold: "(not in the file: ...)". Empty for
// a value the file holds.
std::string RemarkOnSettingSource(const SettingsFileState& state, int field);

// Writes the 20-byte file through a temporary file, so that the old file stays whole on failure.
HostStatus WriteSettingsFile(const std::string& directory, const ReliefSettings& settings);

// A private temporary folder holding the settings file for one run. `directory` is the string
// handed to the plug-in; RemoveRunSettings deletes the file and the folder.
struct RunSettings {
    std::string folder;
    std::string directory;
};
HostStatus CreateRunSettings(const ReliefSettings& settings, RunSettings* run);
void RemoveRunSettings(RunSettings* run);

// The settings folder, its file, and one run's private copy.
#include "SettingsFolder.h"

#include "HostSystem.h"

#include <vector>

// Finds the settings folder, reads and writes the settings file in it, and prepares a temporary
// copy for one run. ResolveSettingsFolder picks the folder, and MakeSettingsDirectory turns it
// into the directory string to which SettingsFilePath appends the file name directly.
// CreateRunSettings writes a record into a new private folder, which stays until RemoveRunSettings
// is called with the same RunSettings. The functions that can fail return 0 and pass a reason back
// through a string.
void ApplySettingsChanges(const SettingsChanges& changes, ReliefSettings* settings) {
    for (int field = 0; field < kSettingCount; ++field)
        if (changes.given[field])
            *FieldOfSettings(settings, SettingField(field)) = changes.values[field];
}

int AnySettingsChanges(const SettingsChanges& changes) {
    for (int field = 0; field < kSettingCount; ++field)
        if (changes.given[field])
            return 1;
    return 0;
}

std::string FolderAsDirectory(const std::string& folder) {
    if (!folder.empty() && IsPathSeparator(folder.back()))
        return folder;
    return folder + PathSeparator();
}

int MakeSettingsDirectory(const std::string& folder, std::string* directory, std::string* reason) {
    *directory = FolderAsDirectory(folder);
    // The size includes the separator, so a folder given without one must be at least one
    // character shorter than the limit.
    if (directory->size() > kLongestSettingsDirectory) {
        *reason = "the settings folder's path has " + std::to_string(directory->size()) +
                  " characters; a plug-in takes at most " +
                  std::to_string(kLongestSettingsDirectory);
        return 0;
    }
    return 1;
}

int ResolveSettingsFolder(const std::string& requested, std::string* folder, std::string* reason) {
    if (!requested.empty()) {
        *folder = requested;
        return 1;
    }
    return DefaultSettingsFolder(folder, reason);
}

std::string SettingsFilePath(const std::string& directory) {
    return directory + kSettingsFileName;
}

int ReadSettingsFile(const std::string& directory, SettingsFileState* state, std::string* reason) {
    // Filled in before the first return, so a missing file or a failed read still leaves the state
    // as not present, with the default values.
    state->present = 0;
    state->size = 0;
    state->values = kDefaultSettings;
    std::string path = SettingsFilePath(directory);
    if (!PathExists(path))
        return 1;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, reason))
        return 0;
    state->present = 1;
    state->size = static_cast<int64_t>(bytes.size());
    // As in the plug-in, a short file replaces only the record's leading bytes.
    OverlaySettingsBytes(bytes.data(), bytes.size(), &state->values);
    return 1;
}

int WriteSettingsFile(const std::string& directory, const ReliefSettings& settings,
                      std::string* reason) {
    std::vector<uint8_t> bytes(kSettingsFileSize);
    EncodeSettingsRecord(settings, bytes.data());
    return ReplaceFileContents(SettingsFilePath(directory), bytes, reason);
}

int CreateRunSettings(const ReliefSettings& settings, RunSettings* run, std::string* reason) {
    // Both strings stay empty until every step has succeeded, so RemoveRunSettings does nothing
    // after a failed call.
    run->folder.clear();
    run->directory.clear();
    std::string folder;
    if (!CreatePrivateFolder(&folder, reason))
        return 0;
    std::string directory;
    if (!MakeSettingsDirectory(folder, &directory, reason) ||
        !WriteSettingsFile(directory, settings, reason)) {
        // The caller never learns this folder's name on failure, so it has to be removed here.
        RemoveFolderPath(folder);
        return 0;
    }
    run->folder = folder;
    run->directory = directory;
    return 1;
}

void RemoveRunSettings(RunSettings* run) {
    if (run->folder.empty())
        return;
    RemoveFilePath(SettingsFilePath(run->directory));
    RemoveFolderPath(run->folder);
    // An empty folder marks the run as removed, which makes a second call harmless.
    run->folder.clear();
    run->directory.clear();
}

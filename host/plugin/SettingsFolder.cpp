// The settings folder, its file, and one run's private copy.
#include "plugin/SettingsFolder.h"

#include "system/HostSystem.h"

#include <vector>

namespace {
// Where a setting (kSettingCount: the reserved value) lies in the file, counted in fields.
int FileIndexOfField(int field) {
    static const int kIndexes[kSettingCount + 1] = {0, 2, 3, 4, 1};
    return kIndexes[field];
}
} // namespace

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

HostStatus MakeSettingsDirectory(const std::string& folder, std::string* directory) {
    *directory = FolderAsDirectory(folder);
    if (directory->size() > kLongestSettingsDirectory)
        return FailedStatus("the settings folder's path has " + std::to_string(directory->size()) +
                            " characters; a plug-in takes at most " +
                            std::to_string(kLongestSettingsDirectory));
    return DoneStatus();
}

HostStatus ResolveSettingsFolder(const std::string& requested, std::string* folder) {
    if (!requested.empty()) {
        *folder = requested;
        return DoneStatus();
    }
    return DefaultSettingsFolder(folder);
}

std::string SettingsFilePath(const std::string& directory) {
    return directory + kSettingsFileName;
}

void ReadSettingsFile(const std::string& directory, SettingsFileState* state) {
    *state = SettingsFileState{0, 0, "", 0, 0, kDefaultSettings};
    std::string path = SettingsFilePath(directory);
    std::vector<uint8_t> bytes;
    HostStatus opened = ReadFileStart(path, kSettingsFileSize, &bytes, &state->size);
    if (!StatusIsDone(opened)) {
        // A missing file and one the plug-in cannot open both leave it with its defaults.
        state->present = PathExists(path);
        if (state->present)
            state->refusal = opened.reason;
        state->size = 0;
        return;
    }
    state->present = 1;
    state->opened = 1;
    state->bytesTaken = static_cast<int32_t>(bytes.size());
    // The record of a freshly loaded plug-in is zero; the file's leading bytes replace its own.
    state->values = ReliefSettings{0, 0, 0, 0, 0};
    OverlaySettingsBytes(bytes.data(), bytes.size(), &state->values);
}

int32_t SettingBytesFromFile(const SettingsFileState& state, int field) {
    if (!state.opened)
        return 0;
    int32_t offset = 4 * FileIndexOfField(field);
    int32_t bytes = state.bytesTaken - offset;
    return bytes < 0 ? 0 : bytes > 4 ? 4 : bytes;
}

std::string DescribeSettingsFileState(const SettingsFileState& state) {
    if (!state.present)
        return "not present: the plug-in uses its defaults";
    if (!state.opened)
        return "cannot be opened (" + state.refusal + "): the plug-in uses its defaults";
    if (state.size != kSettingsFileSize)
        return "damaged: " + std::to_string(state.size) + " bytes instead of 20";
    return "";
}

std::string RemarkOnSettingSource(const SettingsFileState& state, int field) {
    if (!state.opened)
        return "";
    int32_t bytes = SettingBytesFromFile(state, field);
    if (bytes == 4)
        return "";
    if (bytes == 0)
        return "(not in the file: the plug-in leaves it 0)";
    return "(only " + std::to_string(bytes) +
           " of its 4 bytes in the file: the plug-in leaves the others 0)";
}

HostStatus WriteSettingsFile(const std::string& directory, const ReliefSettings& settings) {
    std::vector<uint8_t> bytes(kSettingsFileSize);
    EncodeSettingsRecord(settings, bytes.data());
    return ReplaceFileContents(SettingsFilePath(directory), bytes);
}

HostStatus CreateRunSettings(const ReliefSettings& settings, RunSettings* run) {
    run->folder.clear();
    run->directory.clear();
    std::string folder;
    HostStatus created = CreatePrivateFolder(&folder);
    if (!StatusIsDone(created))
        return created;
    // From here an interrupt removes the folder and its file.
    WatchPrivateFolder(folder, SettingsFilePath(FolderAsDirectory(folder)));
    std::string directory;
    HostStatus written = MakeSettingsDirectory(folder, &directory);
    if (StatusIsDone(written))
        written = WriteSettingsFile(directory, settings);
    if (!StatusIsDone(written)) {
        RemoveFolderPath(folder);
        ForgetPrivateFolder();
        return written;
    }
    run->folder = folder;
    run->directory = directory;
    return DoneStatus();
}

void RemoveRunSettings(RunSettings* run) {
    if (run->folder.empty())
        return;
    RemoveFilePath(SettingsFilePath(run->directory));
    RemoveFolderPath(run->folder);
    ForgetPrivateFolder();
    run->folder.clear();
    run->directory.clear();
}

// The reports the commands share: errors and results on the console, the plug-in and the settings
// folder or why they cannot be had, and the settings as the commands print them.
#include "commands/CommandReports.h"

#include "system/HostSystem.h"

#include <string>

void ReportError(const HostConsole& console, const std::string& subject,
                 const std::string& message) {
    std::string line = "orbelune: " + (subject.empty() ? message : subject + ": " + message);
    if (console.heldErr != nullptr) {
        *console.heldErr += line + "\n";
        return;
    }
    PrintText(console.err, line + "\n");
    std::fflush(console.err);
}

void PrintResultLine(const HostConsole& console, const std::string& line) {
    if (console.heldOut != nullptr) {
        *console.heldOut += line + "\n";
        return;
    }
    PrintText(console.out, line + "\n");
    std::fflush(console.out);
}

int LoadPluginOrReport(const CommandLine& line, const HostConsole& console, Plugin* plugin) {
    HostStatus loaded = LoadPlugin(line.pluginPath, plugin);
    if (StatusIsDone(loaded))
        return 1;
    ReportError(console, plugin->location, "cannot load the plug-in: " + loaded.reason);
    return 0;
}

int PluginHasExport(const Plugin& plugin, const void* address, const char* name,
                    const HostConsole& console) {
    if (address != nullptr)
        return 1;
    ReportError(console, plugin.location, std::string("the plug-in lacks the export ") + name);
    return 0;
}

// The directory string of the settings folder in force, with the folder itself.
int SettingsDirectoryOrReport(const CommandLine& line, const HostConsole& console,
                              std::string* folder, std::string* directory) {
    HostStatus resolved = ResolveSettingsFolder(line.settingsFolder, folder);
    if (!StatusIsDone(resolved)) {
        ReportError(console, "", resolved.reason);
        return 0;
    }
    HostStatus made = MakeSettingsDirectory(*folder, directory);
    if (!StatusIsDone(made)) {
        ReportError(console, *folder, made.reason);
        return 0;
    }
    return 1;
}

std::string DescribeSettingsFile(const std::string& directory, const SettingsFileState& state) {
    std::string text = SettingsFilePath(directory);
    std::string description = DescribeSettingsFileState(state);
    if (!description.empty())
        text += " (" + description + ")";
    return text;
}

// Each value with a remark when it lies outside its range or did not come whole from the file,
// then a note when the image would pass through unchanged.
void PrintSettingValues(const HostConsole& console, const SettingsFileState& state) {
    ReliefSettings values = state.values;
    for (int field = 0; field < kSettingCount; ++field) {
        const SettingRange& range = RangeOfSetting(SettingField(field));
        int32_t value = *FieldOfSettings(&values, SettingField(field));
        PrintFormatted(console.out, "%s=%d", range.name, value);
        if (value < range.low || value > range.high)
            PrintFormatted(console.out, " (outside %d to %d; the filter uses it as stored)",
                           range.low, range.high);
        std::string source = RemarkOnSettingSource(state, field);
        if (!source.empty())
            PrintFormatted(console.out, " %s", source.c_str());
        PrintFormatted(console.out, "\n");
    }
    std::string source = RemarkOnSettingSource(state, kSettingCount);
    PrintFormatted(console.out, "reserved=%d (kept, unused)%s%s\n", values.reserved,
                   source.empty() ? "" : " ", source.c_str());
    if (values.tone == 0)
        PrintFormatted(console.out, "%s\n", kToneZeroNote);
}

void PrintSettings(const HostConsole& console, const std::string& directory,
                   const SettingsFileState& state) {
    PrintFormatted(console.out, "settings file: %s\n",
                   DescribeSettingsFile(directory, state).c_str());
    PrintSettingValues(console, state);
}

// What apply says about the settings before the first file: a file the plug-in cannot open or
// that is damaged (with the values it leaves at 0), and a tone of 0.
void ReportRunSettings(const HostConsole& console, const std::string& directory,
                       const SettingsFileState& state, const ReliefSettings& effective) {
    std::string description = DescribeSettingsFileState(state);
    if (state.present && !description.empty()) {
        std::string zeros;
        for (int field = 0; field < kSettingCount; ++field) {
            if (SettingBytesFromFile(state, field) == 4 || !state.opened)
                continue;
            ReliefSettings values = state.values;
            zeros += std::string(zeros.empty() ? "" : ", ") +
                     RangeOfSetting(SettingField(field)).name + "=" +
                     std::to_string(*FieldOfSettings(&values, SettingField(field)));
        }
        if (!zeros.empty())
            description += "; the plug-in fills what is missing with zeros (" + zeros + ")";
        ReportError(console, SettingsFilePath(directory), "note: " + description);
    }
    if (effective.tone == 0)
        ReportError(console, "", kToneZeroNote);
}

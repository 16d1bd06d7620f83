// orbelune settings, options and info.
#include "commands/HostCommands.h"

#include "system/HostSystem.h"

#include <cstring>
#include <string>

// Runs three of the host's commands, each turning a parsed command line into console output and an
// exit status. Settings and options both work on the stored settings file: they resolve its
// folder, create it when something may be written there, and print the file as read after the
// change or the dialog. Options and info load the plug-in, check the one export they call, and
// unload it again once it has loaded. Failures go to err with kExitFailure, except that info
// prints an unusable settings folder as part of its result.
int RunSettingsCommand(const CommandLine& line, const HostConsole& console) {
    std::string folder, directory;
    if (!SettingsDirectoryOrReport(line, console, &folder, &directory))
        return kExitFailure;
    SettingsFileState state;
    ReadSettingsFile(directory, &state);
    if (AnySettingsChanges(line.changes)) {
        ApplySettingsChanges(line.changes, &state.values);
        // Only a change creates the folder; merely showing the settings leaves the disk as it is.
        HostStatus created = CreateFolderPath(folder);
        if (!StatusIsDone(created)) {
            ReportError(console, folder, "cannot create the folder: " + created.reason);
            return kExitFailure;
        }
        HostStatus written = WriteSettingsFile(directory, state.values);
        if (!StatusIsDone(written)) {
            ReportError(console, SettingsFilePath(directory), "cannot write: " + written.reason);
            return kExitFailure;
        }
        // Read again so that the printed description and values are those of the file just
        // written, not the state from before it.
        ReadSettingsFile(directory, &state);
    }
    PrintSettings(console, directory, state);
    return kExitSuccess;
}

namespace {
// The plug-in's dialog on the settings folder in force, then the settings it leaves there.
int ShowOptionsDialog(const CommandLine& line, const HostConsole& console, const Plugin& plugin) {
    std::string folder, directory, pluginDirectory;
    // The export is checked first, so a plug-in without the dialog leaves no new folder behind.
    if (!PluginHasExport(plugin, reinterpret_cast<const void*>(plugin.option), "FilterOption",
                         console) ||
        !SettingsDirectoryOrReport(line, console, &folder, &directory))
        return kExitFailure;
    // The plug-in writes its file into the folder but does not create it.
    HostStatus created = CreateFolderPath(folder);
    if (!StatusIsDone(created)) {
        ReportError(console, folder, "cannot create the folder: " + created.reason);
        return kExitFailure;
    }
    // Two strings name one folder: pluginDirectory is handed to the plug-in, while directory stays
    // for the host's own reading below.
    HostStatus named = PluginDirectoryText(directory, &pluginDirectory);
    if (!StatusIsDone(named)) {
        ReportError(console, "", named.reason);
        return kExitFailure;
    }
    // No result is taken from the call; what the dialog stored is learnt by reading the file
    // afterwards.
    plugin.option(nullptr, pluginDirectory.c_str());
    SettingsFileState state;
    ReadSettingsFile(directory, &state);
    PrintSettings(console, directory, state);
    return kExitSuccess;
}
} // namespace

int RunOptions(const CommandLine& line, const HostConsole& console) {
    if (PluginIsBuiltIn()) {
        ReportError(console, "",
                    "options needs the Windows build: the dialog lives in TUVANEL.dll (on Linux "
                    "run '/usr/lib/wine/wine64 orbelune.exe options', or use 'orbelune "
                    "settings')");
        return kExitFailure;
    }
    Plugin plugin;
    if (!LoadPluginOrReport(line, console, &plugin))
        return kExitFailure;
    // The status is held until after the unload, so the early failures inside ShowOptionsDialog
    // release the plug-in too.
    int status = ShowOptionsDialog(line, console, plugin);
    UnloadPlugin(&plugin);
    return status;
}

int RunInfo(const CommandLine& line, const HostConsole& console) {
    Plugin plugin;
    if (!LoadPluginOrReport(line, console, &plugin))
        return kExitFailure;
    if (!PluginHasExport(plugin, reinterpret_cast<const void*>(plugin.getTitle), "FilterGetTitle",
                         console)) {
        UnloadPlugin(&plugin);
        return kExitFailure;
    }
    // The plug-in promises at most 249 characters and the zero; the rest is a safety margin.
    char title[256];
    std::memset(title, 0, sizeof title);
    // A value the plug-in leaves unwritten is printed as -1.
    int32_t first = -1, second = -1;
    plugin.getTitle(0, title, &first, &second);
    // Ends the text within the array even when all 256 bytes were filled, since %s reads up to a
    // zero.
    title[sizeof title - 1] = '\0';
    PrintFormatted(console.out, "plug-in: %s\n", plugin.location.c_str());
    PrintFormatted(console.out, "title: %s\n", title);
    PrintFormatted(console.out, "list values: %d %d\n", first, second);
    UnloadPlugin(&plugin);

    std::string folder, directory;
    SettingsFileState state;
    HostStatus found = ResolveSettingsFolder(line.settingsFolder, &folder);
    // The second step runs only if the first succeeded, so found holds the first failure and one
    // check covers both.
    if (StatusIsDone(found))
        found = MakeSettingsDirectory(folder, &directory);
    if (!StatusIsDone(found)) {
        PrintFormatted(console.out, "settings file: none (%s)\n", found.reason.c_str());
    } else {
        ReadSettingsFile(directory, &state);
        PrintFormatted(console.out, "settings file: %s\n",
                       DescribeSettingsFile(directory, state).c_str());
        // The values only when the file leaves some to the plug-in's zeroed record, or would
        // pass the image through.
        if ((state.opened && state.size != kSettingsFileSize) || state.values.tone == 0)
            PrintSettingValues(console, state);
    }
    return kExitSuccess;
}

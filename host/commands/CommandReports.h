// How the commands speak: the console they write to (results on out, notes and errors on err,
// held back while a batch's file waits for its turn), and the reports shared by the commands.
#pragma once

#include "commands/CommandOptions.h"
#include "plugin/Plugin.h"
#include "plugin/SettingsFolder.h"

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

// The note on a tone of 0, which apply, settings and info give alike.
constexpr char kToneZeroNote[] = "note: tone is 0: the image will pass through unchanged";

// "orbelune: SUBJECT: MESSAGE" (or "orbelune: MESSAGE") on err.
void ReportError(const HostConsole& console, const std::string& subject,
                 const std::string& message);

// A result line on out.
void PrintResultLine(const HostConsole& console, const std::string& line);

// Loads the plug-in the command line names; 0 after reporting why it cannot be loaded.
int LoadPluginOrReport(const CommandLine& line, const HostConsole& console, Plugin* plugin);

// 1 when the export is there; 0 after naming the one the plug-in lacks.
int PluginHasExport(const Plugin& plugin, const void* address, const char* name,
                    const HostConsole& console);

// The directory string of the settings folder in force, with the folder itself; 0 after a report.
int SettingsDirectoryOrReport(const CommandLine& line, const HostConsole& console,
                              std::string* folder, std::string* directory);

// The settings file's path with what is wrong with it, if anything.
std::string DescribeSettingsFile(const std::string& directory, const SettingsFileState& state);

// The values of a settings file, one per line, with their remarks.
void PrintSettingValues(const HostConsole& console, const SettingsFileState& state);

// The settings file's description, then its values.
void PrintSettings(const HostConsole& console, const std::string& directory,
                   const SettingsFileState& state);

// What apply says about the settings before the first file.
void ReportRunSettings(const HostConsole& console, const std::string& directory,
                       const SettingsFileState& state, const ReliefSettings& effective);

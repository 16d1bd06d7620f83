// orbelune from its arguments to its exit status: the command line parsed, help and version,
// then the command.
#include "cli/Orbelune.h"

#include "cli/CommandLine.h"
#include "cli/HelpText.h"
#include "commands/HostCommands.h"
#include "plugin/Plugin.h"
#include "system/HostSystem.h"

#include <string>

#ifndef ORBELUNE_VERSION
#define ORBELUNE_VERSION "0.0.0"
#endif

namespace {
int ReportUsageError(const HostConsole& console, HostCommand command, const std::string& message) {
    ReportError(console, "", message);
    PrintFormatted(console.err, "Try '%s --help' for more information.\n",
                   CommandDisplayName(command).c_str());
    return kExitUsage;
}

void PrintVersion(const HostConsole& console) {
    PrintFormatted(console.out, "orbelune %s (%s)\n", ORBELUNE_VERSION,
                   PluginIsBuiltIn() ? "native build, filter built in"
                                     : "Windows build, loads the TUVANEL.dll plug-in");
}
} // namespace

int RunOrbelune(int argc, const char* const* argv, const HostConsole& console) {
    // Before anything that an interrupt could leave behind: a private settings folder, a
    // temporary output or settings file.
    PrepareForInterrupts();
    CommandLine line;
    HostStatus parsed = ParseCommandLine(argc, argv, &line);
    if (!StatusIsDone(parsed))
        return ReportUsageError(console, line.command, parsed.reason);
    if (line.showVersion) {
        PrintVersion(console);
        return kExitSuccess;
    }
    if (line.showHelp) {
        PrintText(console.out, HelpText(line.command));
        return kExitSuccess;
    }
    int status = kExitFailure;
    switch (line.command) {
    case kCommandApply:
        status = RunApply(line, console);
        break;
    case kCommandSettings:
        status = RunSettingsCommand(line, console);
        break;
    case kCommandOptions:
        status = RunOptions(line, console);
        break;
    case kCommandInfo:
        status = RunInfo(line, console);
        break;
    default:
        break;
    }
    std::fflush(console.out);
    return status;
}

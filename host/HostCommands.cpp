// orbelune's commands: apply, settings, options and info.
#include "HostCommands.h"

#include "CommandLine.h"
#include "FilterRun.h"
#include "HostSystem.h"
#include "ImageCodec.h"
#include "ImageFile.h"
#include "Plugin.h"
#include "ProgressBar.h"
#include "SettingsFolder.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef ORBELUNE_VERSION
// This fallback holds only when the build passes no version of its own; a definition from the
// compiler's command line wins through the #ifndef.
#define ORBELUNE_VERSION "0.0.0"
#endif

namespace {
// Writes one line to the error stream, as "orbelune: a.png: out of memory" or, with an empty
// subject, "orbelune: out of memory". Notes go through here as well as errors, so a call does not
// by itself mean that the run failed.
void ReportError(const HostConsole& console, const std::string& subject,
                 const std::string& message) {
    if (subject.empty())
        std::fprintf(console.err, "orbelune: %s\n", message.c_str());
    else
        std::fprintf(console.err, "orbelune: %s: %s\n", subject.c_str(), message.c_str());
    std::fflush(console.err);
}

// Returns the exit status itself, so the caller can hand it straight back. For a misspelt command
// such as "orbelune aply x" the command is still kCommandNone, and the hint names "orbelune
// --help".
int ReportUsageError(const HostConsole& console, HostCommand command, const std::string& message) {
    ReportError(console, "", message);
    std::fprintf(console.err, "Try '%s --help' for more information.\n",
                 CommandDisplayName(command).c_str());
    return kExitUsage;
}

void PrintVersion(const HostConsole& console) {
    std::fprintf(console.out, "orbelune %s (%s)\n", ORBELUNE_VERSION,
                 PluginIsBuiltIn() ? "native build, filter built in"
                                   : "Windows build, loads the TUVANEL.dll plug-in");
}

// Returns 1 with the plug-in loaded, which the caller must then unload. After a 0 the callers
// return without UnloadPlugin, so a failed LoadPlugin must leave nothing to release.
int LoadPluginOrReport(const CommandLine& line, const HostConsole& console, Plugin* plugin) {
    std::string reason;
    if (LoadPlugin(line.pluginPath, plugin, &reason))
        return 1;
    // The location is read after a failed load, so LoadPlugin has to set it before it can fail;
    // left empty, the message merely loses its subject.
    ReportError(console, plugin->location, "cannot load the plug-in: " + reason);
    return 0;
}

// Tests an export's address before the first call through it. It reports a missing one but does
// not unload the plug-in: that stays with the caller.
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
    // The two steps fail separately: no folder may be found at all, or a folder may be found that
    // cannot be turned into a directory string for the plug-in. Only the second message can name
    // the folder. Callers need both results, the folder to create it and the directory string for
    // the plug-in and the settings file's path.
    std::string reason;
    if (!ResolveSettingsFolder(line.settingsFolder, folder, &reason)) {
        ReportError(console, "", reason);
        return 0;
    }
    if (!MakeSettingsDirectory(*folder, directory, &reason)) {
        ReportError(console, *folder, reason);
        return 0;
    }
    return 1;
}

// Gives the bare path when there is nothing to remark on the file, otherwise the path with the
// remark in brackets.
std::string DescribeSettingsFile(const std::string& directory, const SettingsFileState& state) {
    std::string text = SettingsFilePath(directory);
    std::string description = DescribeSettingsFileState(state);
    if (!description.empty())
        text += " (" + description + ")";
    return text;
}

// Shared by the printed settings and by apply's notes, so that both word the case alike.
constexpr char kToneZeroNote[] = "note: tone is 0: the image will pass through unchanged";

// Each value with a remark when it lies outside its range or did not come whole from the file,
// then a note when the image would pass through unchanged.
void PrintSettingValues(const HostConsole& console, const SettingsFileState& state) {
    // The state is const, so FieldOfSettings gets its pointer into a copy.
    ReliefSettings values = state.values;
    for (int field = 0; field < kSettingCount; ++field) {
        const SettingRange& range = RangeOfSetting(SettingField(field));
        int32_t value = *FieldOfSettings(&values, SettingField(field));
        std::fprintf(console.out, "%s=%d", range.name, value);
        // A stored value outside the range is shown as it is, not clamped, because the filter
        // takes it that way.
        if (value < range.low || value > range.high)
            std::fprintf(console.out, " (outside %d to %d; the filter uses it as stored)",
                         range.low, range.high);
        std::string source = RemarkOnSettingSource(state, field);
        if (!source.empty())
            std::fprintf(console.out, " %s", source.c_str());
        std::fprintf(console.out, "\n");
    }
    // The index one past the last setting stands for the reserved value, which follows the
    // settings but has no range of its own.
    std::string source = RemarkOnSettingSource(state, kSettingCount);
    std::fprintf(console.out, "reserved=%d (kept, unused)%s%s\n", values.reserved,
                 source.empty() ? "" : " ", source.c_str());
    if (values.tone == 0)
        std::fprintf(console.out, "%s\n", kToneZeroNote);
}

void PrintSettings(const HostConsole& console, const std::string& directory,
                   const SettingsFileState& state) {
    std::fprintf(console.out, "settings file: %s\n",
                 DescribeSettingsFile(directory, state).c_str());
    PrintSettingValues(console, state);
}

// What apply says about the settings before the first file: a file the plug-in cannot open or
// that is damaged (with the values it leaves at 0), and a tone of 0.
void ReportRunSettings(const HostConsole& console, const std::string& directory,
                       const SettingsFileState& state, const ReliefSettings& effective) {
    // A file that does not exist is no reason for a note; only one that is present and has
    // something to remark on gets one.
    std::string description = DescribeSettingsFileState(state);
    if (state.present && !description.empty()) {
        std::string zeros;
        for (int field = 0; field < kSettingCount; ++field) {
            // Lists just the settings that did not get all 4 of their bytes from the file. When
            // the file could not be opened the list stays empty, since the description already
            // covers that case.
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
    // Tests the values the run will use, not the stored ones: a stored tone of 0 with --tone=50
    // gives no note, while a stored 50 with --tone=0 does.
    if (effective.tone == 0)
        ReportError(console, "", kToneZeroNote);
}

// Everything one input needs beyond its own name.
struct ApplyJob {
    // Borrowed, like the console below: RunApply owns the plug-in and unloads it after the last
    // file.
    const Plugin* plugin;
    // Empty when the job is built; PrepareRunDirectory fills it in before the first file.
    std::string directory;
    int32_t quality;
    int quiet;
    uint64_t memoryLimit; // the most bytes a file and its decoded image may take
    const HostConsole* console;
};

// Takes one file through reading, decoding, filtering, encoding and writing. Each step that fails
// reports the reason and returns 0. The output is not touched before the last step, so a failure
// in decoding, filtering or encoding leaves an existing output file as it was.
int ApplyToFile(const ApplyJob& job, const std::string& input, const std::string& output) {
    const HostConsole& console = *job.console;
    ImageFormat outputFormat = ImageFormatForName(output);
    if (outputFormat == kImageFormatNone) {
        ReportError(console, input,
                    "cannot tell the output format of '" + output +
                        "' (use .png, .jpg, .jpeg, .bmp or .tga)");
        return 0;
    }
    // With --out-dir naming the input's own folder the two paths can meet: a.png with the folder
    // "." gives "./a.png", the input itself. This has to be tested before any work, as the final
    // write would replace the source image.
    if (IsSameFile(input, output)) {
        ReportError(console, input, "refusing to overwrite the input with its own result");
        return 0;
    }
    std::string reason;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(input, job.memoryLimit, &file, &reason)) {
        // The reason's text is compared here, so this wording must stay the same as the one
        // ReadWholeFile gives.
        ReportError(console, input, reason == "out of memory" ? reason : "cannot read: " + reason);
        return 0;
    }
    DecodedImage decoded;
    if (!DecodeImageWithin(file, job.memoryLimit, &decoded, &reason)) {
        ReportError(console, input, reason);
        return 0;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not promise. The
    // file's bytes are no longer needed once decoded, and the filter and encoder are about to need
    // room for their own results.
    std::vector<uint8_t>().swap(file);
    if (decoded.reducedFromSixteenBits && !job.quiet)
        ReportError(console, input, "note: 16-bit samples reduced to 8 bits");
    if (!job.quiet)
        for (const std::string& note : decoded.notes)
            ReportError(console, input, "note: " + note);

    HostImage result;
    ProgressBar bar;
    // The bar is drawn only on a terminal, so that a redirected error stream holds plain messages.
    // The bar is started, passed on and erased under this one condition.
    int showProgress = console.errIsTerminal && !job.quiet;
    if (showProgress)
        StartProgressBar(&bar, console.err, input, decoded.image.height);
    int filtered = ApplyPluginFilter(*job.plugin, job.directory, decoded.image, &result,
                                     showProgress ? &bar : nullptr, &reason);
    // Erased before the result is looked at, so that an error message does not land on the bar's
    // line.
    if (showProgress)
        EraseProgressBar(&bar);
    if (!filtered) {
        ReportError(console, input, reason);
        return 0;
    }
    // Only a note: the file is still written, without its alpha.
    if (FormatDropsAlpha(outputFormat, result.channels) && !job.quiet)
        ReportError(console, output, "note: alpha channel dropped (JPEG has none)");

    std::vector<uint8_t> encoded;
    std::vector<std::string> notes;
    EncoderSettings settings = kDefaultEncoderSettings;
    settings.quality = job.quality;
    // Encodes into memory, so an encoder failure is known before the output file is opened.
    if (!SaveImage(result, decoded.metadata, outputFormat, settings, &encoded, &notes, &reason)) {
        ReportError(console, input, reason);
        return 0;
    }
    if (!job.quiet)
        for (const std::string& note : notes)
            ReportError(console, output, "note: " + note);
    // The subject changes from input to output here, since it is the output path that could not be
    // written.
    if (!ReplaceFileContents(output, encoded, &reason)) {
        ReportError(console, output, "cannot write: " + reason);
        return 0;
    }
    if (!job.quiet) {
        std::fprintf(console.out, "%s -> %s (%d x %d, %s)\n", input.c_str(), output.c_str(),
                     result.width, result.height, ChannelLayoutName(result.channels));
        // Flushed for each file, so that finished results show up during a long run and in step
        // with the messages on the error stream.
        std::fflush(console.out);
    }
    return 1;
}

// Keeps one image that is too large from ending the whole run: the exception unwinds ApplyToFile,
// which frees its buffers, and the caller goes on with the next input.
int ApplyToFileGuarded(const ApplyJob& job, const std::string& input, const std::string& output) {
    try {
        return ApplyToFile(job, input, output);
    } catch (const std::bad_alloc&) {
        ReportError(*job.console, input, "out of memory");
    } catch (const std::length_error&) {
        // The standard containers throw length_error, not bad_alloc, when asked for more elements
        // than they can ever hold; to the user it is the same shortage.
        ReportError(*job.console, input, "out of memory");
    }
    return 0;
}

// The directory string this run hands the plug-in: the settings folder in force, or, when the
// command line sets values, a private folder holding the values the plug-in would read from the
// stored file with those replaced. Notes on the settings follow unless the run is quiet.
int PrepareRunDirectory(const CommandLine& line, const HostConsole& console,
                        RunSettings* runSettings, std::string* directory) {
    std::string reason;
    SettingsFileState state;
    std::string stored;
    // Without changes the plug-in reads the stored file itself, and the host reads it only for the
    // notes. That is why a folder that cannot become a directory string is an error here but not
    // on the path below.
    if (!AnySettingsChanges(line.changes)) {
        std::string folder;
        if (!SettingsDirectoryOrReport(line, console, &folder, directory))
            return 0;
        stored = *directory;
        ReadSettingsFile(stored, &state, &reason);
        if (!line.quiet)
            ReportRunSettings(console, stored, state, state.values);
        return 1;
    }
    ReliefSettings values = kDefaultSettings;
    std::string folder;
    // Not finding the folder is no failure here, because the plug-in will read the private folder
    // instead; the default values then serve as the base.
    int known = ResolveSettingsFolder(line.settingsFolder, &folder, &reason);
    if (known) {
        // Only the plug-in limits the directory string's length; the host reads any path.
        stored = FolderAsDirectory(folder);
        ReadSettingsFile(stored, &state, &reason);
        values = state.values;
    }
    // Applied last, so the command line wins over the stored values: with --degree=240 the other
    // settings keep what was stored.
    ApplySettingsChanges(line.changes, &values);
    // Without a known folder the state was never read, so only the tone can be remarked on.
    if (known && !line.quiet)
        ReportRunSettings(console, stored, state, values);
    else if (!line.quiet && values.tone == 0)
        ReportError(console, "", kToneZeroNote);
    // From here on the run has a private folder, which RunApply removes through runSettings once
    // all files are done.
    if (!CreateRunSettings(values, runSettings, &reason)) {
        ReportError(console, "", "cannot create a temporary settings folder: " + reason);
        return 0;
    }
    *directory = runSettings->directory;
    return 1;
}

// Does the work between loading and unloading. It may return early at several points because
// RunApply cleans up after each of them.
int ApplyWithPlugin(const CommandLine& line, const HostConsole& console, const Plugin& plugin,
                    RunSettings* runSettings) {
    if (!PluginHasExport(plugin, reinterpret_cast<const void*>(plugin.filterProc), "FilterProc",
                         console))
        return kExitFailure;
    // The values follow the order of ApplyJob's fields, so a field added or moved there needs the
    // same change here.
    ApplyJob job = {&plugin, "", line.quality, line.quiet, line.memoryLimit, &console};
    if (!PrepareRunDirectory(line, console, runSettings, &job.directory))
        return kExitFailure;
    std::string reason;
    // Created once, after the plug-in and settings have proved usable, so that a run failing
    // earlier leaves no empty folder behind. With -o there is no folder to create.
    if (!line.outputFolder.empty() && !CreateFolderPath(line.outputFolder, &reason)) {
        ReportError(console, line.outputFolder, "cannot create the folder: " + reason);
        return kExitFailure;
    }
    int failures = 0;
    // A failed file does not stop the others: of three inputs with a bad second one, two are
    // written and the status is 1.
    for (const std::string& input : line.inputs) {
        // With -o there is exactly one input, as CheckApplyLine refuses more, so the loop cannot
        // write the same output twice.
        std::string output =
            line.output.empty() ? OutputPathInFolder(line.outputFolder, input) : line.output;
        if (!ApplyToFileGuarded(job, input, output))
            failures += 1;
    }
    return failures == 0 ? kExitSuccess : kExitFailure;
}

int RunApply(const CommandLine& line, const HostConsole& console) {
    Plugin plugin;
    if (!LoadPluginOrReport(line, console, &plugin))
        return kExitFailure;
    // Passed to RemoveRunSettings even when no private folder was made, so its initial state must
    // mean that there is nothing to remove.
    RunSettings runSettings;
    int status = ApplyWithPlugin(line, console, plugin, &runSettings);
    RemoveRunSettings(&runSettings);
    UnloadPlugin(&plugin);
    return status;
}

int RunSettingsCommand(const CommandLine& line, const HostConsole& console) {
    std::string folder, directory, reason;
    if (!SettingsDirectoryOrReport(line, console, &folder, &directory))
        return kExitFailure;
    SettingsFileState state;
    ReadSettingsFile(directory, &state, &reason);
    if (AnySettingsChanges(line.changes)) {
        // Changes the values just read, so the settings not named and the reserved value go back
        // into the file as they were.
        ApplySettingsChanges(line.changes, &state.values);
        // Only a change creates the folder; showing the settings leaves the disk alone.
        if (!CreateFolderPath(folder, &reason)) {
            ReportError(console, folder, "cannot create the folder: " + reason);
            return kExitFailure;
        }
        if (!WriteSettingsFile(directory, state.values, &reason)) {
            ReportError(console, SettingsFilePath(directory), "cannot write: " + reason);
            return kExitFailure;
        }
        // Read again so that the values printed below come from the file as it now stands, not
        // from what was meant to be written.
        ReadSettingsFile(directory, &state, &reason);
    }
    PrintSettings(console, directory, state);
    return kExitSuccess;
}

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
    // Stays a failure unless the dialog was really opened; each test below reports its own reason,
    // and all paths meet at the single UnloadPlugin.
    int status = kExitFailure;
    std::string folder, directory, reason;
    SettingsFileState state;
    if (PluginHasExport(plugin, reinterpret_cast<const void*>(plugin.option), "FilterOption",
                        console) &&
        SettingsDirectoryOrReport(line, console, &folder, &directory)) {
        // The plug-in writes its file into the folder but does not create it.
        if (!CreateFolderPath(folder, &reason)) {
            ReportError(console, folder, "cannot create the folder: " + reason);
        } else {
            plugin.option(nullptr, directory.c_str());
            // The dialog's outcome is seen only through the file. After Cancel this prints the
            // settings as they were, and the command still succeeds.
            ReadSettingsFile(directory, &state, &reason);
            PrintSettings(console, directory, state);
            status = kExitSuccess;
        }
    }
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
    // Zeroed so that the title prints as empty if the plug-in writes nothing.
    std::memset(title, 0, sizeof title);
    // A -1 in the output can mean that the plug-in left that value unset.
    int32_t first = -1, second = -1;
    plugin.getTitle(0, title, &first, &second);
    title[sizeof title - 1] = '\0';
    std::fprintf(console.out, "plug-in: %s\n", plugin.location.c_str());
    std::fprintf(console.out, "title: %s\n", title);
    std::fprintf(console.out, "list values: %d %d\n", first, second);
    // Nothing past this point may call into the plug-in; the settings below are read by the host
    // alone.
    UnloadPlugin(&plugin);

    std::string folder, directory, reason;
    SettingsFileState state;
    // Here a missing settings folder is part of the answer, not an error: it is printed with its
    // reason on the normal output and the status stays 0.
    if (!ResolveSettingsFolder(line.settingsFolder, &folder, &reason) ||
        !MakeSettingsDirectory(folder, &directory, &reason)) {
        std::fprintf(console.out, "settings file: none (%s)\n", reason.c_str());
    } else {
        ReadSettingsFile(directory, &state, &reason);
        std::fprintf(console.out, "settings file: %s\n",
                     DescribeSettingsFile(directory, state).c_str());
        // The values only when the file leaves some to the plug-in's zeroed record, or would
        // pass the image through.
        if ((state.opened && state.size != kSettingsFileSize) || state.values.tone == 0)
            PrintSettingValues(console, state);
    }
    return kExitSuccess;
}
} // namespace

int RunOrbelune(int argc, const char* const* argv, const HostConsole& console) {
    CommandLine line;
    std::string error;
    // The command is set even after an error, to kCommandNone or to the word already recognised,
    // so the hint can name the right help.
    if (!ParseCommandLine(argc, argv, &line, &error))
        return ReportUsageError(console, line.command, error);
    if (line.showVersion) {
        PrintVersion(console);
        return kExitSuccess;
    }
    // Reading stops at the first --help or --version, so at most one of the two flags is set. The
    // command tells which help to print: "orbelune apply --help" gives apply's own.
    if (line.showHelp) {
        std::fputs(HelpText(line.command), console.out);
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
    // Not reached with kCommandNone: without a command the parser succeeds only for --help and
    // --version, which have returned above.
    default:
        break;
    }
    std::fflush(console.out);
    return status;
}

// Reading orbelune's command line: CLI11 splits it by the GNU conventions, the rules here say
// what each option and operand means.
#include "CommandLine.h"

#include "HostSystem.h"
#include "OutputNames.h"
#include "Plugin.h"

#include <CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
const char kGeneralHelp[] =
    "Usage: orbelune COMMAND [OPTION]... [ARGUMENT]...\n"
    "Raises images into a round boss with the Orbelune filter plug-in.\n"
    "\n"
    "Commands:\n"
    "  apply     apply the filter to image files\n"
    "  settings  show or change the stored settings\n"
    "  options   open the plug-in's own settings dialog (Windows build)\n"
    "  info      show the plug-in's title and list values and the settings file in force\n"
    "\n"
    "  -h, --help     show this help (or a command's help after the command)\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when any file or the plug-in failed, 2 for usage errors.\n"
    "Run 'orbelune COMMAND --help' for the options of a command.\n";

// The help texts name each setting's range with @RANGE:name@, filled in from the settings' table.
const char kApplyHelp[] =
    "Usage: orbelune apply INPUT... (-o OUTPUT | --out-dir DIR) [OPTION]...\n"
    "Applies the filter to each INPUT and writes the result in the format the output's\n"
    "extension names. Formats: @FORMATS@.\n"
    "With --out-dir each result keeps its input's file name. Grey images stay grey (WebP stores "
    "them as RGB), alpha passes through\n"
    "untouched, 16-bit samples are rounded to 8 bits (with a note). Photos are turned upright\n"
    "by their EXIF orientation before filtering. The ICC profile, EXIF and XMP are kept where\n"
    "the output format holds them (a note names what is dropped). A result is written to a\n"
    "temporary file and renamed, so a failure never leaves a partial image or damages an\n"
    "existing file.\n"
    "\n"
    "  -o, --output=FILE      write the result of the one INPUT to FILE\n"
    "      --out-dir=DIR      write each result into DIR (created when missing)\n"
    "      --radius=N         rim width in pixels, @RANGE:radius@\n"
    "      --tone=N           strength of the relief in percent, @RANGE:tone@\n"
    "      --blur=N           smoothing passes, @RANGE:blur@\n"
    "      --degree=N         direction of the rim's dark side, @RANGE:degree@\n"
    "      --settings-dir=DIR read the stored settings from DIR instead of the user's folder\n"
    "      --quality=N        JPEG and lossy WebP quality, 1 to 100 (default 90)\n"
    "      --compression=N    PNG and TIFF deflate level, 0 (none, fastest) to 9 (smallest)\n"
    "                         (default 2)\n"
    "      --lossless         write WebP without loss (default: lossy, at --quality)\n"
    "      --no-auto-orient   filter the pixels as stored and keep the orientation tag\n"
    "                         (default: turn the image upright by its EXIF orientation\n"
    "                         first, and write it upright with the tag reset)\n"
    "      --max-memory=SIZE  the most memory one image may take, as its file and decoded\n"
    "                         (default 4G; K, M, G and T are powers of 1024)\n"
    "      --plugin=PATH      load this plug-in DLL (Windows build; default TUVANEL.dll\n"
    "                         beside orbelune.exe)\n"
    "  -q, --quiet            print nothing but errors\n"
    "      --jobs=N           read and write up to N files side by side (default: one per\n"
    "                         processor); the plug-in filters one file at a time\n"
    "  -h, --help             show this help\n"
    "\n"
    "Without --radius, --tone, --blur or --degree the plug-in reads the stored settings. Those\n"
    "options apply to this run only: the stored settings file is never changed by them.\n"
    "\n"
    "Example: orbelune apply a.png b.jpg --out-dir out --degree 240\n";

const char kSettingsHelp[] =
    "Usage: orbelune settings [--settings-dir DIR] [radius=N] [tone=N] [blur=N] [degree=N]\n"
    "Without assignments shows the stored settings and the settings file's path. With\n"
    "assignments changes those values in the file (20 bytes, written through a temporary\n"
    "file; the reserved value is kept). Ranges: radius @SPAN:radius@, tone @SPAN:tone@, blur "
    "@SPAN:blur@,\n"
    "degree @SPAN:degree@.\n"
    "\n"
    "      --settings-dir=DIR the settings folder (default: the user's folder,\n"
    "                         %APPDATA%\\Orbelune on Windows, $XDG_CONFIG_HOME/orbelune or\n"
    "                         ~/.config/orbelune elsewhere)\n"
    "  -h, --help             show this help\n"
    "\n"
    "Example: orbelune settings radius=20 degree=300\n";

const char kOptionsHelp[] =
    "Usage: orbelune options [--settings-dir DIR] [--plugin PATH]\n"
    "Opens the plug-in's own settings dialog; OK saves the settings file, Cancel leaves it.\n"
    "Needs the Windows build (on Linux run orbelune.exe through Wine).\n"
    "\n"
    "      --settings-dir=DIR the settings folder (created when missing)\n"
    "      --plugin=PATH      load this plug-in DLL\n"
    "  -h, --help             show this help\n";

const char kInfoHelp[] =
    "Usage: orbelune info [--settings-dir DIR] [--plugin PATH]\n"
    "Shows the plug-in's title and the two list values it gives, and the settings file in\n"
    "force.\n"
    "\n"
    "      --settings-dir=DIR the settings folder\n"
    "      --plugin=PATH      load this plug-in DLL (Windows build)\n"
    "  -h, --help             show this help\n";

enum OptionId {
    kOptionHelp,
    kOptionVersion,
    kOptionOutput,
    kOptionOutDir,
    kOptionRadius,
    kOptionTone,
    kOptionBlur,
    kOptionDegree,
    kOptionSettingsDir,
    kOptionQuality,
    kOptionCompression,
    kOptionNoAutoOrient,
    kOptionLossless,
    kOptionMaxMemory,
    kOptionPlugin,
    kOptionQuiet,
    kOptionJobs,
};

// One spelling of an option. A short and a long spelling are separate rules so that a message
// names the option as the user typed it.
struct OptionRule {
    OptionId id;
    const char* name; // "-o", "--output"
    int takesValue;
    unsigned commands; // bit per HostCommand; kCommandNone: before the command
};

constexpr unsigned Bit(HostCommand command) {
    return 1u << command;
}
constexpr unsigned kAllCommands =
    Bit(kCommandApply) | Bit(kCommandSettings) | Bit(kCommandOptions) | Bit(kCommandInfo);
constexpr unsigned kPluginCommands = Bit(kCommandApply) | Bit(kCommandOptions) | Bit(kCommandInfo);

const OptionRule kOptions[] = {
    {kOptionHelp, "-h", 0, kAllCommands | Bit(kCommandNone)},
    {kOptionHelp, "--help", 0, kAllCommands | Bit(kCommandNone)},
    {kOptionVersion, "-V", 0, Bit(kCommandNone)},
    {kOptionVersion, "--version", 0, Bit(kCommandNone)},
    {kOptionOutput, "-o", 1, Bit(kCommandApply)},
    {kOptionOutput, "--output", 1, Bit(kCommandApply)},
    {kOptionOutDir, "--out-dir", 1, Bit(kCommandApply)},
    {kOptionRadius, "--radius", 1, Bit(kCommandApply)},
    {kOptionTone, "--tone", 1, Bit(kCommandApply)},
    {kOptionBlur, "--blur", 1, Bit(kCommandApply)},
    {kOptionDegree, "--degree", 1, Bit(kCommandApply)},
    {kOptionSettingsDir, "--settings-dir", 1, kAllCommands},
    {kOptionQuality, "--quality", 1, Bit(kCommandApply)},
    {kOptionCompression, "--compression", 1, Bit(kCommandApply)},
    {kOptionNoAutoOrient, "--no-auto-orient", 0, Bit(kCommandApply)},
    {kOptionLossless, "--lossless", 0, Bit(kCommandApply)},
    {kOptionMaxMemory, "--max-memory", 1, Bit(kCommandApply)},
    {kOptionPlugin, "--plugin", 1, kPluginCommands},
    {kOptionQuiet, "-q", 0, Bit(kCommandApply)},
    {kOptionQuiet, "--quiet", 0, Bit(kCommandApply)},
    {kOptionJobs, "--jobs", 1, Bit(kCommandApply)},
};

// A usage error found while CLI11 reads the line. It is thrown out of the option callbacks, which
// run as each option is read, so that reading stops at the first error in the line's order.
struct UsageError {
    std::string message;
};

// --help or --version was read: the rest of the line does not matter.
struct ReadingStopped {};

HostCommand CommandNamed(const std::string& name) {
    if (name == "apply")
        return kCommandApply;
    if (name == "settings")
        return kCommandSettings;
    if (name == "options")
        return kCommandOptions;
    if (name == "info")
        return kCommandInfo;
    return kCommandNone;
}

// Digits with an optional sign: a whole number, whatever its size.
int IsDecimalText(const std::string& text) {
    size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (at == text.size())
        return 0;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return 0;
    return 1;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// A setting's value: a whole number within the dialog's range.
int ParseSettingValue(SettingField field, const std::string& text, const std::string& shownAs,
                      SettingsChanges* changes, std::string* error) {
    const SettingRange& range = RangeOfSetting(field);
    int32_t value = 0;
    int whole = ParseWholeNumber(text, &value);
    if (!whole && !IsDecimalText(text)) {
        *error = shownAs + " needs a whole number, not " + Quoted(text);
        return 0;
    }
    // A whole number too long for 32 bits is as far out of range as any other.
    if (!whole || value < range.low || value > range.high) {
        *error = shownAs + " must be from " + std::to_string(range.low) + " to " +
                 std::to_string(range.high) + ", not " + text;
        return 0;
    }
    changes->values[field] = value;
    changes->given[field] = 1;
    return 1;
}

int TakeOption(const OptionRule& rule, const std::string& value, const std::string& shownAs,
               CommandLine* line, std::string* error) {
    if (rule.takesValue && value.empty()) {
        *error = "option " + shownAs + " needs a non-empty value";
        return 0;
    }
    if (!rule.takesValue && !value.empty()) {
        *error = "option " + shownAs + " takes no value";
        return 0;
    }
    switch (rule.id) {
    case kOptionHelp:
        line->showHelp = 1;
        return 1;
    case kOptionVersion:
        line->showVersion = 1;
        return 1;
    case kOptionOutput:
        line->output = value;
        return 1;
    case kOptionOutDir:
        line->outputFolder = value;
        return 1;
    case kOptionRadius:
        return ParseSettingValue(kSettingRadius, value, shownAs, &line->changes, error);
    case kOptionTone:
        return ParseSettingValue(kSettingTone, value, shownAs, &line->changes, error);
    case kOptionBlur:
        return ParseSettingValue(kSettingBlur, value, shownAs, &line->changes, error);
    case kOptionDegree:
        return ParseSettingValue(kSettingDegree, value, shownAs, &line->changes, error);
    case kOptionSettingsDir:
        line->settingsFolder = value;
        return 1;
    case kOptionQuality: {
        int32_t quality = 0;
        if (!ParseWholeNumber(value, &quality) || quality < 1 || quality > 100) {
            *error = shownAs + " must be a whole number from 1 to 100, not " + Quoted(value);
            return 0;
        }
        line->quality = quality;
        return 1;
    }
    case kOptionCompression: {
        int32_t compression = 0;
        if (!ParseWholeNumber(value, &compression) || compression < 0 || compression > 9) {
            *error = shownAs + " must be a whole number from 0 to 9, not " + Quoted(value);
            return 0;
        }
        line->compression = compression;
        return 1;
    }
    case kOptionNoAutoOrient:
        line->keepOrientation = 1;
        return 1;
    case kOptionLossless:
        line->lossless = 1;
        return 1;
    case kOptionMaxMemory:
        if (!ParseMemorySize(value, &line->memoryLimit)) {
            *error = shownAs + " must be a size such as 4G, 500M or 65536, not " + Quoted(value);
            return 0;
        }
        return 1;
    case kOptionPlugin:
        if (PluginIsBuiltIn()) {
            *error = "--plugin needs the Windows build; this build has the filter built in";
            return 0;
        }
        line->pluginPath = value;
        return 1;
    case kOptionQuiet:
        line->quiet = 1;
        return 1;
    case kOptionJobs: {
        int32_t jobs = 0;
        if (!ParseWholeNumber(value, &jobs) || jobs < 1 || jobs > kMostJobs) {
            *error = shownAs + " must be a whole number from 1 to " + std::to_string(kMostJobs) +
                     ", not " + Quoted(value);
            return 0;
        }
        line->jobs = jobs;
        return 1;
    }
    }
    return 0;
}

// "radius, tone, blur and degree": the settings' names in the table's order.
std::string SettingNamesText() {
    std::string text;
    for (int field = 0; field < kSettingCount; ++field) {
        if (field > 0)
            text += field + 1 == kSettingCount ? " and " : ", ";
        text += kSettingRanges[field].name;
    }
    return text;
}

int TakeAssignment(const std::string& text, CommandLine* line, std::string* error) {
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *error = "expected NAME=VALUE, not " + Quoted(text);
        return 0;
    }
    std::string name = text.substr(0, equals);
    for (int field = 0; field < kSettingCount; ++field)
        if (name == RangeOfSetting(SettingField(field)).name)
            return ParseSettingValue(SettingField(field), text.substr(equals + 1), name,
                                     &line->changes, error);
    *error = "unknown setting " + Quoted(name) + " (the settings are " + SettingNamesText() + ")";
    return 0;
}

int TakeOperand(const std::string& text, CommandLine* line, std::string* error) {
    switch (line->command) {
    case kCommandApply:
        line->inputs.push_back(text);
        return 1;
    case kCommandSettings:
        return TakeAssignment(text, line, error);
    default:
        *error = "unexpected argument " + Quoted(text);
        return 0;
    }
}

// The message for an argument that looks like an option but is none of this command's.
std::string UnknownOptionMessage(const std::string& argument) {
    if (argument.compare(0, 2, "--") == 0)
        return "unrecognized option " + Quoted(argument.substr(0, argument.find('=')));
    return "invalid option " + Quoted(argument.substr(0, 2));
}

// "--name=" gives an empty value by the GNU conventions, while CLI11 would take the next argument
// as the value. Such an argument is handed to CLI11 with this mark as its value instead.
const char kEmptyValueMark[] = "\x1f";

std::vector<std::string> MarkEmptyValues(std::vector<std::string> arguments) {
    for (std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument.size() > 3 && argument.compare(0, 2, "--") == 0 && argument.back() == '=')
            argument += kEmptyValueMark;
    }
    return arguments;
}

// An argument or value as it was typed, without the mark.
std::string WithoutEmptyValueMark(const std::string& text) {
    size_t mark = sizeof kEmptyValueMark - 1;
    if (text.size() >= mark && text.compare(text.size() - mark, mark, kEmptyValueMark) == 0)
        return text.substr(0, text.size() - mark);
    return text;
}

// One reading of a command's part of the line with CLI11. CLI11 splits the arguments by the GNU
// conventions; what they mean is decided here, in the order they come.
struct LineReader {
    CommandLine* line;
    CLI::App* app;
    CLI::Option* operands; // null before the command: there the first operand is the command
    size_t operandsTaken;
};

// Takes what CLI11 has set aside since the last look: arguments that name no option of the
// command (CLI11 also keeps the "--" that ends the options among them) and operands.
void TakeSetAside(LineReader* reader) {
    for (const std::string& argument : reader->app->remaining())
        if (argument != "--")
            throw UsageError{UnknownOptionMessage(argument)};
    if (reader->operands == nullptr)
        return;
    const CLI::results_t& operands = reader->operands->results();
    for (; reader->operandsTaken < operands.size(); ++reader->operandsTaken) {
        std::string error;
        if (!TakeOperand(operands[reader->operandsTaken], reader->line, &error))
            throw UsageError{error};
    }
}

void AddOptionRule(LineReader* reader, const OptionRule& rule) {
    CLI::callback_t take = [reader, &rule](const CLI::results_t& results) {
        TakeSetAside(reader);
        std::string value = results.empty() ? std::string() : results.back();
        if (!rule.takesValue && value == kEmptyValueMark)
            throw UsageError{"option " + std::string(rule.name) + " takes no value"};
        std::string error;
        if (!TakeOption(rule, WithoutEmptyValueMark(value), rule.name, reader->line, &error))
            throw UsageError{error};
        if (reader->line->showHelp || reader->line->showVersion)
            throw ReadingStopped{};
        return true;
    };
    CLI::Option* option = reader->app->add_option(rule.name, take);
    // Each option is taken as it is read, so a later one overrides an earlier one.
    option->trigger_on_parse();
    // A flag with an explicit range of none: CLI11 then hands over "--quiet=yes" as the value
    // "yes" instead of reading it as a truth value.
    if (rule.takesValue)
        option->expected(1);
    else
        option->expected(0, 0);
}

// An application for one command's options: no help option of CLI11's own, no "/name" options
// (a Windows path starts with a slash too), and every argument it cannot place set aside.
void SetUpReader(HostCommand command, CLI::App* app, CommandLine* line, LineReader* reader) {
    app->set_help_flag();
    app->allow_windows_style_options(false);
    app->allow_extras();
    *reader = LineReader{line, app, nullptr, 0};
    for (const OptionRule& rule : kOptions)
        if (rule.commands & Bit(command))
            AddOptionRule(reader, rule);
    if (command == kCommandNone) {
        // The command word and everything after it are left to the command's own reading.
        app->prefix_command();
        return;
    }
    reader->operands = app->add_option("operands")->expected(0, -1)->allow_extra_args();
}

// CLI11 reads arguments from the back of the list.
void ReadArguments(CLI::App* app, const std::vector<std::string>& arguments) {
    std::vector<std::string> marked = MarkEmptyValues(arguments);
    std::vector<std::string> reversed(marked.rbegin(), marked.rend());
    app->parse(reversed);
}

// The option named by the line's last argument, which CLI11 found without its value.
std::string OptionMissingItsValue(const std::vector<std::string>& arguments) {
    const std::string& last = arguments.back();
    if (last.compare(0, 2, "--") == 0)
        return last.substr(0, last.find('='));
    return std::string("-") + last.back();
}

// The arguments before the command: --help, --version and the command word. Returns the
// arguments after the command word in `rest`.
void ReadCommandWord(const std::vector<std::string>& arguments, CommandLine* line,
                     std::vector<std::string>* rest) {
    CLI::App app;
    LineReader reader;
    SetUpReader(kCommandNone, &app, line, &reader);
    ReadArguments(&app, arguments);
    std::vector<std::string> words = app.remaining();
    if (words.empty())
        throw UsageError{"missing command"};
    const std::string& first = words.front();
    line->command = CommandNamed(first);
    if (line->command == kCommandNone)
        throw UsageError{
            (first.size() > 1 && first[0] == '-' ? "unrecognized option " : "unknown command ") +
            Quoted(first)};
    for (size_t at = 1; at < words.size(); ++at)
        rest->push_back(WithoutEmptyValueMark(words[at]));
}

void ReadCommandArguments(const std::vector<std::string>& arguments, CommandLine* line) {
    CLI::App app;
    LineReader reader;
    SetUpReader(line->command, &app, line, &reader);
    try {
        ReadArguments(&app, arguments);
    } catch (const CLI::ArgumentMismatch&) {
        // Thrown only when the line ends where an option's value should follow.
        throw UsageError{"option " + OptionMissingItsValue(arguments) + " needs a value"};
    }
    TakeSetAside(&reader);
}

// What only the whole apply command line can tell.
int CheckApplyLine(const CommandLine& line, std::string* error) {
    if (line.inputs.empty()) {
        *error = "no input files";
        return 0;
    }
    if (line.output.empty() == line.outputFolder.empty()) {
        *error = line.output.empty() ? "give -o OUTPUT or --out-dir DIR"
                                     : "-o and --out-dir cannot be used together";
        return 0;
    }
    if (!line.output.empty()) {
        if (line.inputs.size() > 1) {
            *error = "-o takes one input; use --out-dir for several";
            return 0;
        }
        if (ImageFormatForName(line.output) == kImageFormatNone) {
            *error = "cannot tell the output format of " + Quoted(line.output) + " (use " +
                     WritableExtensionsText() + ")";
            return 0;
        }
        return 1;
    }
    std::vector<std::string> outputs;
    outputs.reserve(line.inputs.size());
    for (const std::string& input : line.inputs)
        outputs.push_back(OutputPathInFolder(line.outputFolder, input));
    size_t earlier = 0, later = 0;
    if (FindRepeatedPath(outputs, &earlier, &later)) {
        *error = "inputs " + Quoted(line.inputs[earlier]) + " and " + Quoted(line.inputs[later]) +
                 " would both be written to " + Quoted(outputs[later]);
        return 0;
    }
    return 1;
}
} // namespace

int ParseWholeNumber(const std::string& text, int32_t* value) {
    if (!IsDecimalText(text))
        return 0;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return 0;
    *value = static_cast<int32_t>(parsed);
    return 1;
}

int ParseMemorySize(const std::string& text, uint64_t* bytes) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 19)
        return 0;
    std::string unit = text.substr(digits);
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int shift = 0;
    if (!unit.empty() && unit != "B") {
        const char* units = "KMGT";
        const char* found = std::strchr(units, unit[0]);
        std::string rest = unit.substr(1);
        if (found == nullptr || (!rest.empty() && rest != "B" && rest != "IB"))
            return 0;
        shift = 10 * static_cast<int>(found - units + 1);
    }
    uint64_t count = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
    constexpr uint64_t kMost = uint64_t{1} << 62;
    if (count == 0 || count > (kMost >> shift))
        return 0;
    *bytes = count << shift;
    return 1;
}

std::string OutputPathInFolder(const std::string& folder, const std::string& input) {
    // An empty folder is the current one: no separator, which would make it the root.
    std::string path = folder;
    if (!path.empty() && !IsPathSeparator(path.back()))
        path += PathSeparator();
    return path + FileNameOfPath(input);
}

std::string CommandDisplayName(HostCommand command) {
    switch (command) {
    case kCommandApply:
        return "orbelune apply";
    case kCommandSettings:
        return "orbelune settings";
    case kCommandOptions:
        return "orbelune options";
    case kCommandInfo:
        return "orbelune info";
    default:
        return "orbelune";
    }
}

// The text with each @RANGE:name@ replaced by "low to high", each @SPAN:name@ by "low-high",
// and @FORMATS@ by the formats this build reads and writes.
std::string FillInRanges(const char* text) {
    std::string filled = text;
    const std::string formats = "@FORMATS@";
    for (size_t at = filled.find(formats); at != std::string::npos; at = filled.find(formats, at))
        filled.replace(at, formats.size(), ImageFormatsText());
    for (const SettingRange& range : kSettingRanges) {
        const std::string low = std::to_string(range.low), high = std::to_string(range.high);
        const std::pair<std::string, std::string> marks[] = {
            {std::string("@RANGE:") + range.name + "@", low + " to " + high},
            {std::string("@SPAN:") + range.name + "@", low + "-" + high}};
        for (const auto& mark : marks)
            for (size_t at = filled.find(mark.first); at != std::string::npos;
                 at = filled.find(mark.first, at))
                filled.replace(at, mark.first.size(), mark.second);
    }
    return filled;
}

const char* HelpText(HostCommand command) {
    static const std::string applyHelp = FillInRanges(kApplyHelp);
    static const std::string settingsHelp = FillInRanges(kSettingsHelp);
    switch (command) {
    case kCommandApply:
        return applyHelp.c_str();
    case kCommandSettings:
        return settingsHelp.c_str();
    case kCommandOptions:
        return kOptionsHelp;
    case kCommandInfo:
        return kInfoHelp;
    default:
        return kGeneralHelp;
    }
}

int ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error) {
    *line = CommandLine{};
    line->command = kCommandNone;
    line->quality = kDefaultQuality;
    line->compression = kDefaultEncoderCompression;
    line->memoryLimit = kDefaultMemoryLimit;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    try {
        std::vector<std::string> rest;
        ReadCommandWord(arguments, line, &rest);
        ReadCommandArguments(rest, line);
    } catch (const ReadingStopped&) {
        return 1;
    } catch (const UsageError& usage) {
        *error = usage.message;
        return 0;
    } catch (const CLI::Error& other) {
        *error = other.what();
        return 0;
    }
    if (line->command == kCommandApply)
        return CheckApplyLine(*line, error);
    return 1;
}

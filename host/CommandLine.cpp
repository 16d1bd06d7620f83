// Parsing orbelune's command line.
#include "CommandLine.h"

#include "HostSystem.h"
#include "OutputNames.h"
#include "Plugin.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

const char kApplyHelp[] =
    "Usage: orbelune apply INPUT... (-o OUTPUT | --out-dir DIR) [OPTION]...\n"
    "Applies the filter to each INPUT (PNG, JPEG, BMP or TGA) and writes the result as PNG,\n"
    "JPEG, BMP or TGA by the output's extension. With --out-dir each result keeps its input's\n"
    "file name. Grey images stay grey, alpha passes through untouched, 16-bit samples are\n"
    "rounded to 8 bits (with a note). A result is written to a temporary file and renamed, so\n"
    "a failure never leaves a partial image or damages an existing file.\n"
    "\n"
    "  -o, --output=FILE      write the result of the one INPUT to FILE\n"
    "      --out-dir=DIR      write each result into DIR (created when missing)\n"
    "      --radius=N         rim width in pixels, 1 to 100\n"
    "      --tone=N           strength of the relief in percent, 0 to 100\n"
    "      --blur=N           smoothing passes, 0 to 10\n"
    "      --degree=N         direction of the rim's dark side, 0 to 359\n"
    "      --settings-dir=DIR read the stored settings from DIR instead of the user's folder\n"
    "      --quality=N        JPEG quality, 1 to 100 (default 90)\n"
    "      --max-memory=SIZE  the most memory one image may take, as its file and decoded\n"
    "                         (default 4G; K, M, G and T are powers of 1024)\n"
    "      --plugin=PATH      load this plug-in DLL (Windows build; default TUVANEL.dll\n"
    "                         beside orbelune.exe)\n"
    "  -q, --quiet            print nothing but errors\n"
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
    "file; the reserved value is kept). Ranges: radius 1-100, tone 0-100, blur 0-10,\n"
    "degree 0-359.\n"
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
    kOptionOutput,
    kOptionOutDir,
    kOptionRadius,
    kOptionTone,
    kOptionBlur,
    kOptionDegree,
    kOptionSettingsDir,
    kOptionQuality,
    kOptionMaxMemory,
    kOptionPlugin,
    kOptionQuiet,
};

struct OptionRule {
    OptionId id;
    const char* longName;
    char shortName; // 0: none
    int takesValue;
    unsigned commands; // bit per HostCommand
};

constexpr unsigned Bit(HostCommand command) {
    return 1u << command;
}
constexpr unsigned kAllCommands =
    Bit(kCommandApply) | Bit(kCommandSettings) | Bit(kCommandOptions) | Bit(kCommandInfo);
constexpr unsigned kPluginCommands = Bit(kCommandApply) | Bit(kCommandOptions) | Bit(kCommandInfo);

const OptionRule kOptions[] = {
    {kOptionHelp, "help", 'h', 0, kAllCommands},
    {kOptionOutput, "output", 'o', 1, Bit(kCommandApply)},
    {kOptionOutDir, "out-dir", 0, 1, Bit(kCommandApply)},
    {kOptionRadius, "radius", 0, 1, Bit(kCommandApply)},
    {kOptionTone, "tone", 0, 1, Bit(kCommandApply)},
    {kOptionBlur, "blur", 0, 1, Bit(kCommandApply)},
    {kOptionDegree, "degree", 0, 1, Bit(kCommandApply)},
    {kOptionSettingsDir, "settings-dir", 0, 1, kAllCommands},
    {kOptionQuality, "quality", 0, 1, Bit(kCommandApply)},
    {kOptionMaxMemory, "max-memory", 0, 1, Bit(kCommandApply)},
    {kOptionPlugin, "plugin", 0, 1, kPluginCommands},
    {kOptionQuiet, "quiet", 'q', 0, Bit(kCommandApply)},
};

const OptionRule* FindLongOption(HostCommand command, const std::string& name) {
    for (const OptionRule& rule : kOptions)
        if ((rule.commands & Bit(command)) && name == rule.longName)
            return &rule;
    return nullptr;
}

const OptionRule* FindShortOption(HostCommand command, char name) {
    for (const OptionRule& rule : kOptions)
        if ((rule.commands & Bit(command)) && rule.shortName != 0 && rule.shortName == name)
            return &rule;
    return nullptr;
}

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
    if (rule.takesValue && value.empty() && rule.id != kOptionHelp) {
        *error = "option " + shownAs + " needs a non-empty value";
        return 0;
    }
    switch (rule.id) {
    case kOptionHelp:
        line->showHelp = 1;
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
    }
    return 0;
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
    *error =
        "unknown setting " + Quoted(name) + " (the settings are radius, tone, blur and degree)";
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

// Long option "--name" or "--name=value" at argv[*index]; a value may also be the next argument.
int TakeLongOption(int argc, const char* const* argv, int* index, CommandLine* line,
                   std::string* error) {
    std::string argument = argv[*index];
    size_t equals = argument.find('=');
    std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRule* rule = FindLongOption(line->command, name);
    if (rule == nullptr) {
        *error = "unrecognized option " + Quoted("--" + name);
        return 0;
    }
    std::string shownAs = "--" + name;
    if (!rule->takesValue) {
        if (equals != std::string::npos) {
            *error = "option " + shownAs + " takes no value";
            return 0;
        }
        return TakeOption(*rule, "", shownAs, line, error);
    }
    if (equals != std::string::npos)
        return TakeOption(*rule, argument.substr(equals + 1), shownAs, line, error);
    if (*index + 1 >= argc) {
        *error = "option " + shownAs + " needs a value";
        return 0;
    }
    *index += 1;
    return TakeOption(*rule, argv[*index], shownAs, line, error);
}

// A cluster of short options ("-q", "-qh", "-oFILE", "-o FILE").
int TakeShortOptions(int argc, const char* const* argv, int* index, CommandLine* line,
                     std::string* error) {
    std::string argument = argv[*index];
    for (size_t at = 1; at < argument.size(); ++at) {
        const OptionRule* rule = FindShortOption(line->command, argument[at]);
        std::string shownAs = std::string("-") + argument[at];
        if (rule == nullptr) {
            *error = "invalid option " + Quoted(shownAs);
            return 0;
        }
        if (!rule->takesValue) {
            if (!TakeOption(*rule, "", shownAs, line, error))
                return 0;
            continue;
        }
        if (at + 1 < argument.size())
            return TakeOption(*rule, argument.substr(at + 1), shownAs, line, error);
        if (*index + 1 >= argc) {
            *error = "option " + shownAs + " needs a value";
            return 0;
        }
        *index += 1;
        return TakeOption(*rule, argv[*index], shownAs, line, error);
    }
    return 1;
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
            *error = "cannot tell the output format of " + Quoted(line.output) +
                     " (use .png, .jpg, .jpeg, .bmp or .tga)";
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
    std::string path = folder;
    if (!IsPathSeparator(path.back()))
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

const char* HelpText(HostCommand command) {
    switch (command) {
    case kCommandApply:
        return kApplyHelp;
    case kCommandSettings:
        return kSettingsHelp;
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
    line->memoryLimit = kDefaultMemoryLimit;
    if (argc < 2) {
        *error = "missing command";
        return 0;
    }
    std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        line->showHelp = 1;
        return 1;
    }
    if (first == "-V" || first == "--version") {
        line->showVersion = 1;
        return 1;
    }
    line->command = CommandNamed(first);
    if (line->command == kCommandNone) {
        *error =
            (first.size() > 1 && first[0] == '-' ? "unrecognized option " : "unknown command ") +
            Quoted(first);
        return 0;
    }

    int optionsEnded = 0;
    for (int index = 2; index < argc; ++index) {
        std::string argument = argv[index];
        int taken = 1;
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
            taken = TakeOperand(argument, line, error);
        else if (argument == "--")
            optionsEnded = 1;
        else if (argument[1] == '-')
            taken = TakeLongOption(argc, argv, &index, line, error);
        else
            taken = TakeShortOptions(argc, argv, &index, line, error);
        if (!taken)
            return 0;
        if (line->showHelp)
            return 1;
    }
    if (line->command == kCommandApply)
        return CheckApplyLine(*line, error);
    return 1;
}

// Reading orbelune's command line: CLI11 splits it by the GNU conventions into the spellings the
// option table gives each command, and the rules here say what each option and operand means.
#include "cli/CommandLine.h"

#include "cli/OptionTable.h"
#include "commands/ApplyInputs.h"
#include "commands/OutputNames.h"
#include "plugin/Plugin.h"
#include "system/HostSystem.h"

#include <CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
// One spelling of an option ("-o" or "--output"), so that a message names the option as the
// user typed it.
struct OptionRule {
    const OptionEntry* entry;
    std::string name;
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
HostStatus ParseSettingValue(SettingField field, const std::string& text,
                             const std::string& shownAs, SettingsChanges* changes) {
    const SettingRange& range = RangeOfSetting(field);
    int32_t value = 0;
    int whole = ParseWholeNumber(text, &value);
    if (!whole && !IsDecimalText(text))
        return FailedStatus(shownAs + " needs a whole number, not " + Quoted(text));
    // A whole number too long for 32 bits is as far out of range as any other.
    if (!whole || value < range.low || value > range.high)
        return FailedStatus(shownAs + " must be from " + std::to_string(range.low) + " to " +
                            std::to_string(range.high) + ", not " + text);
    changes->values[field] = value;
    changes->given[field] = 1;
    return DoneStatus();
}

HostStatus TakeOption(const OptionRule& rule, const std::string& value, const std::string& shownAs,
                      CommandLine* line) {
    const int takesValue = rule.entry->value != nullptr;
    if (takesValue && value.empty())
        return FailedStatus("option " + shownAs + " needs a non-empty value");
    if (!takesValue && !value.empty())
        return FailedStatus("option " + shownAs + " takes no value");
    switch (rule.entry->id) {
    case kOptionHelp:
        line->showHelp = 1;
        return DoneStatus();
    case kOptionVersion:
        line->showVersion = 1;
        return DoneStatus();
    case kOptionOutput:
        line->output = value;
        return DoneStatus();
    case kOptionOutDir:
        line->outputFolder = value;
        return DoneStatus();
    case kOptionSuffix:
        for (char c : value)
            if (IsPathSeparator(c))
                return FailedStatus(shownAs +
                                    " names no folder, only text for the file name, not " +
                                    Quoted(value));
        line->suffix = value;
        return DoneStatus();
    case kOptionRecursive:
        line->recursive = 1;
        return DoneStatus();
    case kOptionNoClobber:
        line->noClobber = 1;
        return DoneStatus();
    case kOptionRadius:
        return ParseSettingValue(kSettingRadius, value, shownAs, &line->changes);
    case kOptionTone:
        return ParseSettingValue(kSettingTone, value, shownAs, &line->changes);
    case kOptionBlur:
        return ParseSettingValue(kSettingBlur, value, shownAs, &line->changes);
    case kOptionDegree:
        return ParseSettingValue(kSettingDegree, value, shownAs, &line->changes);
    case kOptionSettingsDir:
        line->settingsFolder = value;
        return DoneStatus();
    case kOptionQuality: {
        int32_t quality = 0;
        if (!ParseWholeNumber(value, &quality) || quality < 1 || quality > 100)
            return FailedStatus(shownAs + " must be a whole number from 1 to 100, not " +
                                Quoted(value));
        line->quality = quality;
        return DoneStatus();
    }
    case kOptionCompression: {
        int32_t compression = 0;
        if (!ParseWholeNumber(value, &compression) || compression < 0 || compression > 9)
            return FailedStatus(shownAs + " must be a whole number from 0 to 9, not " +
                                Quoted(value));
        line->compression = compression;
        return DoneStatus();
    }
    case kOptionNoAutoOrient:
        line->keepOrientation = 1;
        return DoneStatus();
    case kOptionLossless:
        line->lossless = 1;
        return DoneStatus();
    case kOptionMaxMemory:
        if (!ParseMemorySize(value, &line->memoryLimit))
            return FailedStatus(shownAs + " must be a size such as 4G, 500M or 65536, not " +
                                Quoted(value));
        return DoneStatus();
    case kOptionPlugin:
        if (PluginIsBuiltIn()) {
            return FailedStatus(
                "--plugin needs the Windows build; this build has the filter built in");
        }
        line->pluginPath = value;
        return DoneStatus();
    case kOptionQuiet:
        line->quiet = 1;
        return DoneStatus();
    case kOptionJobs: {
        int32_t jobs = 0;
        if (!ParseWholeNumber(value, &jobs) || jobs < 1 || jobs > kMostJobs)
            return FailedStatus(shownAs + " must be a whole number from 1 to " +
                                std::to_string(kMostJobs) + ", not " + Quoted(value));
        line->jobs = jobs;
        return DoneStatus();
    }
    }
    return FailedStatus(std::string());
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

HostStatus TakeAssignment(const std::string& text, CommandLine* line) {
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return FailedStatus("expected NAME=VALUE, not " + Quoted(text));
    std::string name = text.substr(0, equals);
    for (int field = 0; field < kSettingCount; ++field)
        if (name == RangeOfSetting(SettingField(field)).name)
            return ParseSettingValue(SettingField(field), text.substr(equals + 1), name,
                                     &line->changes);
    return FailedStatus("unknown setting " + Quoted(name) + " (the settings are " +
                        SettingNamesText() + ")");
}

HostStatus TakeOperand(const std::string& text, CommandLine* line) {
    switch (line->command) {
    case kCommandApply:
        line->inputs.push_back(text);
        return DoneStatus();
    case kCommandSettings:
        return TakeAssignment(text, line);
    default:
        return FailedStatus("unexpected argument " + Quoted(text));
    }
}

// The edit distance between two names: insertions, deletions, substitutions and swaps of two
// neighbours, one step each.
size_t EditDistance(const std::string& from, const std::string& to) {
    std::vector<std::vector<size_t>> cost(from.size() + 1, std::vector<size_t>(to.size() + 1));
    for (size_t i = 0; i <= from.size(); ++i)
        cost[i][0] = i;
    for (size_t j = 0; j <= to.size(); ++j)
        cost[0][j] = j;
    for (size_t i = 1; i <= from.size(); ++i)
        for (size_t j = 1; j <= to.size(); ++j) {
            size_t best = std::min(cost[i - 1][j], cost[i][j - 1]) + 1;
            best = std::min(best, cost[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1));
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
                best = std::min(best, cost[i - 2][j - 2] + 1);
            cost[i][j] = best;
        }
    return cost[from.size()][to.size()];
}

// The command's long option nearest to a mistyped one: the one it starts, or one at most two
// edits away (one for short names). Empty when none is near, or two are equally near.
std::string NearestLongOption(const std::string& typed, HostCommand command) {
    std::string nearest;
    size_t nearestDistance = 0;
    int tied = 0;
    for (const OptionEntry& entry : OptionTable()) {
        if (!(entry.commands & CommandBit(command)))
            continue;
        const std::string name = entry.longName;
        size_t distance = EditDistance(typed, name);
        if (typed.size() >= 2 && name.compare(0, typed.size(), typed) == 0)
            distance = 1;
        if (distance > (typed.size() <= 4 ? 1u : 2u) || name == nearest)
            continue;
        if (nearest.empty() || distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
            tied = 0;
        } else if (distance == nearestDistance) {
            tied = 1;
        }
    }
    return tied ? std::string() : nearest;
}

// The message for an argument that looks like an option but is none of this command's.
std::string UnknownOptionMessage(const std::string& argument, HostCommand command) {
    if (argument.compare(0, 2, "--") == 0) {
        std::string typed = argument.substr(0, argument.find('='));
        std::string message = "unrecognized option " + Quoted(typed);
        std::string nearest = NearestLongOption(typed.substr(2), command);
        if (!nearest.empty())
            message += " (did you mean --" + nearest + "?)";
        return message;
    }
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
    HostCommand command;
    std::vector<OptionRule> rules; // every spelling the command takes, kept for the callbacks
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
            throw UsageError{UnknownOptionMessage(argument, reader->command)};
    if (reader->operands == nullptr)
        return;
    const CLI::results_t& operands = reader->operands->results();
    for (; reader->operandsTaken < operands.size(); ++reader->operandsTaken) {
        HostStatus taken = TakeOperand(operands[reader->operandsTaken], reader->line);
        if (!StatusIsDone(taken))
            throw UsageError{taken.reason};
    }
}

void AddOptionRule(LineReader* reader, const OptionRule& rule) {
    const int takesValue = rule.entry->value != nullptr;
    CLI::callback_t take = [reader, &rule, takesValue](const CLI::results_t& results) {
        TakeSetAside(reader);
        std::string value = results.empty() ? std::string() : results.back();
        if (!takesValue && value == kEmptyValueMark)
            throw UsageError{"option " + rule.name + " takes no value"};
        HostStatus taken = TakeOption(rule, WithoutEmptyValueMark(value), rule.name, reader->line);
        if (!StatusIsDone(taken))
            throw UsageError{taken.reason};
        if (reader->line->showHelp || reader->line->showVersion)
            throw ReadingStopped{};
        return true;
    };
    CLI::Option* option = reader->app->add_option(rule.name, take);
    // Each option is taken as it is read, so a later one overrides an earlier one.
    option->trigger_on_parse();
    // A flag with an explicit range of none: CLI11 then hands over "--quiet=yes" as the value
    // "yes" instead of reading it as a truth value.
    if (takesValue)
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
    reader->command = command;
    reader->line = line;
    reader->app = app;
    reader->operands = nullptr;
    reader->operandsTaken = 0;
    // The spellings are all made before any is handed to CLI11, whose callbacks keep them.
    for (const OptionEntry& entry : OptionTable()) {
        if (!(entry.commands & CommandBit(command)))
            continue;
        if (entry.shortName)
            reader->rules.push_back({&entry, std::string("-") + entry.shortName});
        reader->rules.push_back({&entry, std::string("--") + entry.longName});
    }
    for (const OptionRule& rule : reader->rules)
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
    if (line->command == kCommandNone && first.compare(0, 2, "--") == 0)
        throw UsageError{UnknownOptionMessage(first, kCommandNone)};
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

// What only the whole apply command line can tell. The inputs are planned (folders listed,
// output names made) here, so that a folder without a place for its results and two inputs
// written to one name are usage errors found before any file is read.
HostStatus CheckApplyLine(CommandLine* line) {
    if (line->inputs.empty())
        return FailedStatus("no input files");
    if (!line->output.empty() && !line->outputFolder.empty())
        return FailedStatus("-o and --out-dir cannot be used together");
    if (!line->output.empty() && !line->suffix.empty())
        return FailedStatus("-o and --suffix cannot be used together");
    if (line->output.empty() && line->outputFolder.empty() && line->suffix.empty()) {
        // A folder says what it needs, as it does beside -o.
        for (const std::string& input : line->inputs) {
            if (FolderExists(input))
                return FailedStatus(Quoted(input) +
                                    " is a folder, which needs --out-dir DIR or --suffix TEXT");
        }
        return FailedStatus("give -o OUTPUT, --out-dir DIR or --suffix TEXT");
    }
    if (!line->output.empty()) {
        if (line->inputs.size() > 1) {
            return FailedStatus("-o takes one input; use --out-dir for several");
        }
        if (ImageFormatForName(line->output) == kImageFormatNone)
            return FailedStatus("cannot tell the output format of " + Quoted(line->output) +
                                " (use " + WritableExtensionsText() + ")");
    }
    return PlanApplyFiles(*line, ProgramExpandsPatterns(), &line->files);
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

HostStatus ParseCommandLine(int argc, const char* const* argv, CommandLine* line) {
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
        return DoneStatus();
    } catch (const UsageError& usage) {
        return FailedStatus(usage.message);
    } catch (const CLI::Error& other) {
        return FailedStatus(other.what());
    }
    if (line->command == kCommandApply)
        return CheckApplyLine(line);
    return DoneStatus();
}

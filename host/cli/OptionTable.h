// The one table of orbelune's options: each option's spellings, value, the commands that take
// it, its default and its help line. The parser, every --help text, the manual page's options
// section and the bash completion are all made from it.
#pragma once

#include "commands/CommandOptions.h"

#include <string>
#include <vector>

enum OptionId {
    kOptionHelp,
    kOptionVersion,
    kOptionOutput,
    kOptionOutDir,
    kOptionSuffix,
    kOptionRecursive,
    kOptionNoClobber,
    kOptionRadius,
    kOptionTone,
    kOptionBlur,
    kOptionDegree,
    kOptionSettingsDir,
    kOptionQuality,
    kOptionCompression,
    kOptionLossless,
    kOptionNoAutoOrient,
    kOptionMaxMemory,
    kOptionPlugin,
    kOptionQuiet,
    kOptionJobs,
};

// What the completion offers after an option that takes a value.
enum OptionValueKind { kValueNone, kValueFile, kValueFolder, kValueWord };

// One option for a set of commands. An option whose help differs between commands has one entry
// per wording, each with its own commands.
struct OptionEntry {
    OptionId id;
    const char* longName; // "output": given as --output
    char shortName;       // 'o': given as -o; 0 for none
    const char* value;    // "FILE" for --output=FILE; null for a flag
    OptionValueKind valueKind;
    unsigned commands;       // bit per HostCommand (CommandBit); kCommandNone: before the command
    std::string defaultText; // "90"; empty when the help says it in its own words
    std::string help;        // the --help line, without the default
    std::string manual;      // the manual page's paragraph, without the default; empty: help
};

constexpr unsigned CommandBit(HostCommand command) {
    return 1u << command;
}

// Every option, in the order the help texts list them.
const std::vector<OptionEntry>& OptionTable();

// The entry of an option for a command; null when the command does not take it.
const OptionEntry* OptionForCommand(OptionId id, HostCommand command);

// "orbelune apply" and the other command words, in the general help's order.
const char* CommandWord(HostCommand command);

// The options' part of a command's --help: one line per option, the help column wrapped.
std::string OptionHelpLines(HostCommand command);

// The manual page's OPTIONS section, in roff, from the first entry of each option.
std::string ManualOptionsSection();

// The bash completion script for orbelune.
std::string BashCompletionScript();

// Fills in the marks a help text or the manual page uses: @RANGE:name@ ("1 to 100"),
// @SPAN:name@ ("1-100"), @FORMATS@ (the formats this build reads and writes) and
// @GREY_AS_COLOUR@ (the formats that store grey as RGB).
std::string FillInMarks(const std::string& text);

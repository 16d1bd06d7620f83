// The option table, and the texts made from it: the help's option lines, the manual page's
// options section and the bash completion.
#include "cli/OptionTable.h"

#include "codecs/ImageCodec.h"
#include "codecs/ImageFile.h"
#include "settings/ReliefSettings.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {
// Keeps one table of options and derives from it the help lines, the manual page's section and the
// bash completion, so that the three agree on names, values and defaults. The table is built on
// the first call of OptionTable and not changed afterwards; the lookups and text builders walk it
// in row order and, where a command matters, pick rows by its bit. An option may have several rows
// with different commands and wordings, so row order decides which wording wins where only one is
// shown. Marks for ranges and formats stay in the table and are replaced when a text is made.
constexpr unsigned kApply = CommandBit(kCommandApply);
constexpr unsigned kSettings = CommandBit(kCommandSettings);
constexpr unsigned kOptions = CommandBit(kCommandOptions);
constexpr unsigned kInfo = CommandBit(kCommandInfo);
// The bit for options given without a command. It is left out of kCommands, which is why help has
// two rows: one for this place and one for the four commands.
constexpr unsigned kBefore = CommandBit(kCommandNone);
constexpr unsigned kCommands = kApply | kSettings | kOptions | kInfo;
// The order here is the order of the command words and case arms in the completion script. A
// command missing from this list would get neither.
constexpr HostCommand kAllCommands[] = {kCommandNone, kCommandApply, kCommandSettings,
                                        kCommandOptions, kCommandInfo};

// The help column starts here at most; longer option forms put their text after one space.
constexpr size_t kHelpColumn = 25;
// A line may fill this width exactly; WrapWords breaks only when it would be exceeded.
constexpr size_t kHelpWidth = 80;

// "4G": a byte count in the largest unit that divides it.
std::string MemorySizeText(uint64_t bytes) {
    // Each division by 1024 moves one letter on: 4294967296 becomes 4194304 K, 4096 M, then 4 G,
    // and stops because 4 is not divisible, giving "4G". 1536 is not divisible at all and stays
    // "1536". The test for bytes > 0 keeps zero as "0"; otherwise it would be divided four times
    // and end as "0T".
    const char* units = "KMGT";
    std::string unit;
    for (int at = 0; at < 4 && bytes % 1024 == 0 && bytes > 0; ++at) {
        bytes /= 1024;
        unit = std::string(1, units[at]);
    }
    return std::to_string(bytes) + unit;
}

// A row holds the id, long name, short letter (0 for none), value placeholder (null for a flag),
// kind of value, command bits, default, help text and manual text. Rows sharing an id should not
// share a command bit, since OptionForCommand stops at the first match while the help would print
// both. The manual page uses only the first row of an id, so that row carries the manual wording;
// an empty one falls back to the help text.
std::vector<OptionEntry> MakeOptionTable() {
    // Taken from the encoder's constant, so the default shown in the help and manual follows it
    // when it changes.
    const std::string quality = std::to_string(kDefaultEncoderQuality);
    return {
        {kOptionHelp, "help", 'h', nullptr, kValueNone, kBefore, "",
         "show this help (or a command's help after the command)",
         "Shows the help, or a command's help after the command."},
        {kOptionVersion, "version", 'V', nullptr, kValueNone, kBefore, "", "show the version",
         "Shows the version."},
        {kOptionOutput, "output", 'o', "FILE", kValueFile, kApply, "",
         "write the result of the one INPUT to FILE",
         "Writes the result of the one \\fIINPUT\\fP to \\fIFILE\\fP; its extension picks the "
         "format."},
        {kOptionOutDir, "out-dir", 0, "DIR", kValueFolder, kApply, "",
         "write each result into DIR (created when needed)",
         "Writes each result into \\fIDIR\\fP under its input's file name (and format), with "
         "\\fB\\-\\-suffix\\fP added when given; \\fIDIR\\fP and the folders below it are created "
         "when a file is about to be written into them."},
        {kOptionSuffix, "suffix", 0, "TEXT", kValueWord, kApply, "",
         "write NAME plus TEXT plus the extension, beside the input or into --out-dir",
         "Writes each result as the input's name with \\fITEXT\\fP before the extension "
         "(\\fBphoto.png\\fP becomes \\fBphoto\\fP\\fITEXT\\fP\\fB.png\\fP), beside the input, or "
         "in \\fB\\-\\-out\\-dir\\fP when given (then \\fB\\-\\-out\\-dir .\\fP is allowed). Not "
         "with \\fB\\-o\\fP."},
        {kOptionRecursive, "recursive", 'r', nullptr, kValueNone, kApply, "",
         "take the images in the subfolders of a folder INPUT too, keeping the tree",
         "A folder \\fIINPUT\\fP means the images in it and in all its subfolders; the tree is "
         "recreated under \\fB\\-\\-out\\-dir\\fP. Without it only the folder's own files are "
         "taken."},
        {kOptionNoClobber, "no-clobber", 'n', nullptr, kValueNone, kApply, "",
         "leave an output that exists as it is (with a note), and go on",
         "An output that already exists is left as it is and named in a note; the rest of the "
         "batch goes on, and the status is 0 unless something else failed."},
        {kOptionRadius, "radius", 0, "N", kValueWord, kApply, "",
         "rim width in pixels, @RANGE:radius@",
         "Rim width in pixels, @RANGE:radius@, for this "
         "run only."},
        {kOptionTone, "tone", 0, "N", kValueWord, kApply, "",
         "strength of the relief in percent, @RANGE:tone@",
         "Strength of the relief in percent, @RANGE:tone@, for this run only."},
        {kOptionBlur, "blur", 0, "N", kValueWord, kApply, "", "smoothing passes, @RANGE:blur@",
         "Smoothing passes over the relief, @RANGE:blur@, for this run only."},
        {kOptionDegree, "degree", 0, "N", kValueWord, kApply, "",
         "direction of the rim's dark side, @RANGE:degree@",
         "Direction of the rim's dark side in degrees, @RANGE:degree@ (0 right, 90 down, 180 "
         "left, 270 up), for this run only."},
        {kOptionSettingsDir, "settings-dir", 0, "DIR", kValueFolder, kApply, "",
         "read the stored settings from DIR instead of the user's folder",
         "The settings folder to use instead of the user's."},
        {kOptionSettingsDir, "settings-dir", 0, "DIR", kValueFolder, kSettings,
         "the user's folder, %APPDATA%\\Orbelune on Windows, $XDG_CONFIG_HOME/orbelune or "
         "~/.config/orbelune elsewhere",
         "the settings folder", ""},
        {kOptionSettingsDir, "settings-dir", 0, "DIR", kValueFolder, kOptions, "",
         "the settings folder (created when missing)", ""},
        {kOptionSettingsDir, "settings-dir", 0, "DIR", kValueFolder, kInfo, "",
         "the settings folder", ""},
        {kOptionQuality, "quality", 0, "N", kValueWord, kApply, quality,
         "JPEG and lossy WebP quality, 1 to 100",
         "JPEG and lossy WebP quality, 1 to 100; other formats ignore it."},
        {kOptionCompression, "compression", 0, "N", kValueWord, kApply,
         std::to_string(kDefaultEncoderCompression),
         "PNG and TIFF deflate level, 0 to 9: 0 stores the pixels (fastest); 1 to 3 deflate "
         "fast, PNG with the left-neighbour filter; 4 to 7 PNG the same deflate choosing each "
         "row's filter; 8 and 9 the slowest and smallest",
         ""},
        {kOptionLossless, "lossless", 0, nullptr, kValueNone, kApply, "lossy, at --quality",
         "write WebP without loss", "Writes WebP without loss."},
        {kOptionNoAutoOrient, "no-auto-orient", 0, nullptr, kValueNone, kApply,
         "turn the image upright by its EXIF orientation first, and write it upright with the "
         "tag reset",
         "filter the pixels as stored and keep the orientation tag",
         "Filters the pixels as stored and keeps the orientation tag, instead of turning the "
         "image upright first."},
        {kOptionMaxMemory, "max-memory", 0, "SIZE", kValueWord, kApply,
         MemorySizeText(kDefaultMemoryLimit) + "; K, M, G and T are powers of 1024",
         "the most memory one image may take, as its file and decoded",
         "The most memory one input may take, as its file and as its decoded samples. A file "
         "is refused before its pixels are decoded when its header declares more."},
        {kOptionPlugin, "plugin", 0, "PATH", kValueFile, kApply, "TUVANEL.dll beside orbelune.exe",
         "load this plug-in DLL (Windows build)",
         "Loads this plug-in DLL instead of the \\fBTUVANEL.dll\\fP beside the program (Windows "
         "build only)."},
        {kOptionPlugin, "plugin", 0, "PATH", kValueFile, kOptions | kInfo, "",
         "load this plug-in DLL", ""},
        {kOptionQuiet, "quiet", 'q', nullptr, kValueNone, kApply, "", "print nothing but errors",
         "Prints nothing but errors."},
        {kOptionJobs, "jobs", 0, "N", kValueWord, kApply, "one per processor",
         "read and write up to N files side by side; the plug-in filters one file at a time",
         "Reads and writes up to \\fIN\\fP files side by side (at most " +
             std::to_string(kMostJobs) +
             "); the plug-in filters one file at a time and the summary lines keep the order of "
             "the inputs."},
        {kOptionHelp, "help", 'h', nullptr, kValueNone, kCommands, "", "show this help", ""},
    };
}

// "-o, --output=FILE" or "    --out-dir=DIR", as the help's left column shows it.
std::string HelpForm(const OptionEntry& entry) {
    // The four spaces are as wide as "-o, ", so long names line up whether or not an option has a
    // short letter.
    std::string form = entry.shortName ? std::string("-") + entry.shortName + ", " : "    ";
    form += std::string("--") + entry.longName;
    if (entry.value)
        form += std::string("=") + entry.value;
    return form;
}

// The words of text laid out from `column` to kHelpWidth; the first line continues `line`.
std::string WrapWords(std::string line, const std::string& text, size_t column) {
    // Splits at single spaces and never inside a word, so a word longer than the room left on a
    // fresh line runs past the width. After the last word the position lies beyond the end of the
    // text, which ends the loop.
    std::string wrapped;
    size_t at = 0;
    int first = 1;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        // The added 1 is the space before the word: a line of 74 characters takes a word of 5 (74
        // + 1 + 5 = 80), but a word of 6 moves to the next line. The first word is exempt, so the
        // help text begins beside its option form even when it is too long.
        if (!first && line.size() + 1 + word.size() > kHelpWidth) {
            wrapped += line + "\n";
            // The indent already separates the word from the margin, so first is set again to
            // leave out the joining space.
            line = std::string(column, ' ');
            first = 1;
        }
        line += (first ? "" : " ") + word;
        first = 0;
    }
    // The last line is still pending when the loop ends. Adding it here also means that an empty
    // text yields the option form on a line of its own.
    return wrapped + line + "\n";
}

std::string HelpLine(const OptionEntry& entry, size_t column) {
    std::string line = "  " + HelpForm(entry);
    // Pads up to the help column: "      --out-dir=DIR" has 19 characters and gets 6 spaces for
    // column 25. A form that reaches the column or passes it gets one space, so form and text
    // never touch.
    line += line.size() < column ? std::string(column - line.size(), ' ') : " ";
    std::string text = entry.help;
    if (!entry.defaultText.empty())
        text += " (default: " + entry.defaultText + ")";
    // The marks are replaced before wrapping, so lines are measured with the real numbers and not
    // with the longer or shorter marks.
    return WrapWords(line, FillInMarks(text), column);
}

// "\-\-out\-dir": a name as roff shows it, with every hyphen a minus sign.
std::string RoffName(const std::string& text) {
    // A bare hyphen may be typeset by roff as a typographic hyphen, which a shell does not accept
    // when the option is copied from the page. Other characters pass unchanged.
    std::string roff;
    for (char c : text) {
        if (c == '-')
            roff += "\\-";
        else
            roff += c;
    }
    return roff;
}

// The .TP macro takes the next line as the tag and the text after it as the indented paragraph, so
// the whole tag must stay on one line. For output the tag is \fB\-o\fP,
// \fB\-\-output\fP=\fIFILE\fP.
std::string ManualEntry(const OptionEntry& entry) {
    std::string tag = ".TP\n";
    std::string longForm = "\\fB\\-\\-" + RoffName(entry.longName) + "\\fP";
    if (entry.value)
        longForm += "=\\fI" + std::string(entry.value) + "\\fP";
    if (entry.shortName)
        tag += "\\fB\\-" + std::string(1, entry.shortName) + "\\fP, ";
    tag += longForm + "\n";
    // The help text stands in when a row has no manual wording, as for compression. Help texts are
    // fragments without a full stop, so one is added here, before the default is appended as a
    // sentence of its own.
    std::string text = entry.manual.empty() ? entry.help : entry.manual;
    if (!text.empty() && text.back() != '.')
        text += ".";
    // Only the borrowed help text is capitalised; manual wording is taken as written. The cast
    // matters because toupper is undefined for negative char values other than EOF.
    if (entry.manual.empty() && !text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!entry.defaultText.empty())
        text += " Default: " + entry.defaultText + ".";
    return tag + FillInMarks(text) + "\n";
}

// The options a command takes, as the completion offers them: long forms, then short ones.
std::string CompletionWords(HostCommand command) {
    // Each short form brings its own leading space, so the two lists can be joined directly. For
    // kCommandNone the result is "--help --version -h -V".
    std::string longWords, shortWords;
    for (const OptionEntry& entry : OptionTable()) {
        if (!(entry.commands & CommandBit(command)))
            continue;
        longWords += std::string(longWords.empty() ? "" : " ") + "--" + entry.longName;
        if (entry.shortName)
            shortWords += std::string(" -") + entry.shortName;
    }
    return longWords + shortWords;
}

// "-o | --output | --plugin": the spellings of the options whose value is of one kind.
std::string CompletionCase(OptionValueKind kind) {
    // The result becomes a pattern in a bash case statement, so it must not be empty: an arm
    // without a pattern is a syntax error. Keep at least one option of each kind that
    // BashCompletionScript asks for, or drop that arm too.
    std::vector<std::string> spellings;
    for (const OptionEntry& entry : OptionTable()) {
        if (entry.valueKind != kind || entry.value == nullptr)
            continue;
        std::string spelling = std::string("--") + entry.longName;
        // An option with several rows, such as settings-dir, is listed once. Testing the long
        // spelling before the short one is added keeps both from being repeated.
        if (std::find(spellings.begin(), spellings.end(), spelling) != spellings.end())
            continue;
        if (entry.shortName)
            spellings.push_back(std::string("-") + entry.shortName);
        spellings.push_back(spelling);
    }
    std::string text;
    for (const std::string& spelling : spellings)
        text += (text.empty() ? "" : " | ") + spelling;
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the mark itself
// cannot cause an endless loop. The mark must not be empty, as an empty one is found at every
// position and the loop would not end.
void ReplaceAll(std::string* text, const std::string& mark, const std::string& by) {
    for (size_t at = text->find(mark); at != std::string::npos;
         at = text->find(mark, at + by.size()))
        text->replace(at, mark.size(), by);
}
} // namespace

// Built once, on first use. Since nothing changes the vector afterwards, references and entry
// pointers taken from it stay good until the static is destroyed at program exit.
const std::vector<OptionEntry>& OptionTable() {
    static const std::vector<OptionEntry> table = MakeOptionTable();
    return table;
}

// The same id can lead to different rows: kOptionSettingsDir skips the apply row when asked for
// kCommandSettings and returns the row with that command's own default. Null means that the
// command does not take the option. The pointer belongs to the table.
const OptionEntry* OptionForCommand(OptionId id, HostCommand command) {
    for (const OptionEntry& entry : OptionTable())
        if (entry.id == id && (entry.commands & CommandBit(command)))
            return &entry;
    return nullptr;
}

// These words also become case patterns and word lists in the completion script, so they must hold
// no spaces or shell characters. The empty result for kCommandNone is why callers test for it
// before using the word.
const char* CommandWord(HostCommand command) {
    switch (command) {
    case kCommandApply:
        return "apply";
    case kCommandSettings:
        return "settings";
    case kCommandOptions:
        return "options";
    case kCommandInfo:
        return "info";
    default:
        return "";
    }
}

// Makes two passes: the first measures the widest form of this command's options, the second
// prints them at the common column. The column counts two spaces of indent before the form and two
// of gap after it.
std::string OptionHelpLines(HostCommand command) {
    size_t column = 0;
    for (const OptionEntry& entry : OptionTable())
        if (entry.commands & CommandBit(command))
            column = std::max(column, 2 + HelpForm(entry).size() + 2);
    // Without a command the widest form is "-V, --version" with 13 characters, so the column is
    // 17. For apply, "    --settings-dir=DIR" has 22 and would ask for 26; the cap makes it 25,
    // which still leaves one space between form and text.
    column = std::min(column, kHelpColumn);
    std::string lines;
    for (const OptionEntry& entry : OptionTable())
        if (entry.commands & CommandBit(command))
            lines += HelpLine(entry, column);
    return lines;
}

std::string ManualOptionsSection() {
    std::string section = ".SH OPTIONS\n";
    // Remembers ids, not names, so later rows of an option are passed over. For help the row used
    // without a command comes first and supplies the entry.
    std::vector<OptionId> shown;
    // Each option once, with the wording of the first command that takes it.
    for (const OptionEntry& entry : OptionTable()) {
        if (std::find(shown.begin(), shown.end(), entry.id) != shown.end())
            continue;
        shown.push_back(entry.id);
        section += ManualEntry(entry);
    }
    return section;
}

std::string BashCompletionScript() {
    // The same words in two shapes: joined by " | " as a case pattern that recognises a command,
    // and by spaces as the word list offered while no command has been typed.
    std::string commands, commandWords;
    for (HostCommand command : kAllCommands) {
        if (command == kCommandNone)
            continue;
        commands += std::string(commands.empty() ? "" : " | ") + CommandWord(command);
        commandWords += std::string(commandWords.empty() ? "" : " ") + CommandWord(command);
    }
    // The script's loop starts at 1 to pass over the program name and stops before the word being
    // typed, so a half-written command does not count as chosen. The test of the previous word
    // comes before the command arms: after an option that takes a value, the script returns with
    // files, folders or, for other values, no offers, and does not go on to propose options.
    std::string script =
        "# Bash completion for orbelune, made from its option table: the commands, each "
        "command's\n"
        "# options, the values some take and the setting names of \"orbelune settings\".\n"
        "_orbelune() {\n"
        "    local current previous command word i\n"
        "    COMPREPLY=()\n"
        "    current=${COMP_WORDS[COMP_CWORD]}\n"
        "    previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "\n"
        "    command=\"\"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        case $word in\n"
        "            " +
        commands +
        ")\n"
        "                command=$word\n"
        "                break\n"
        "                ;;\n"
        "        esac\n"
        "    done\n"
        "\n"
        "    case $previous in\n"
        "        " +
        CompletionCase(kValueFile) +
        ")\n"
        "            COMPREPLY=($(compgen -f -- \"$current\"))\n"
        "            return\n"
        "            ;;\n"
        "        " +
        CompletionCase(kValueFolder) +
        ")\n"
        "            COMPREPLY=($(compgen -d -- \"$current\"))\n"
        "            return\n"
        "            ;;\n"
        "        " +
        CompletionCase(kValueWord) +
        ")\n"
        "            return\n"
        "            ;;\n"
        "    esac\n"
        "\n"
        "    local options\n"
        "    case $command in\n"
        "        \"\")\n"
        "            COMPREPLY=($(compgen -W \"" +
        commandWords + " " + CompletionWords(kCommandNone) +
        "\" -- \"$current\"))\n"
        "            return\n"
        "            ;;\n";
    // Writes one case arm per command, which sets the options that the end of the script offers.
    // The arm for no command has already been written above and returns by itself.
    for (HostCommand command : kAllCommands) {
        if (command == kCommandNone)
            continue;
        script += std::string("        ") + CommandWord(command) + ")\n" +
                  "            options=\"" + CompletionWords(command) + "\"\n";
        // Settings takes assignments instead of files, so a word without a leading hyphen is
        // offered names such as "radius=" and the arm returns before the file names at the end.
        // The nospace option keeps bash from adding a space after "=", so the number can follow at
        // once; its error output is discarded, for shells where compopt fails. A word starting
        // with a hyphen goes on to the options.
        if (command == kCommandSettings) {
            std::string names;
            for (const SettingRange& range : kSettingRanges)
                names += std::string(names.empty() ? "" : " ") + range.name + "=";
            script += "            if [[ $current != -* ]]; then\n"
                      "                compopt -o nospace 2>/dev/null\n"
                      "                COMPREPLY=($(compgen -W \"" +
                      names +
                      "\" -- \"$current\"))\n"
                      "                return\n"
                      "            fi\n";
        }
        // Closes the arm after the optional settings block, so that block stays inside its own
        // arm.
        script += "            ;;\n";
    }
    script += "    esac\n"
              "    if [[ $current == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
              "    else\n"
              "        COMPREPLY=($(compgen -f -- \"$current\"))\n"
              "    fi\n"
              "}\n"
              "complete -o filenames -F _orbelune orbelune\n";
    return script;
}

// Works on a copy and leaves an unknown mark standing in the text, so a misspelt setting name
// shows up in the output as it was written. For a setting x from 1 to 9, @RANGE:x@ becomes "1 to
// 9" and @SPAN:x@ becomes "1-9". The closing @ belongs to the mark, so a name that begins another
// name does not match it.
std::string FillInMarks(const std::string& text) {
    std::string filled = text;
    ReplaceAll(&filled, "@FORMATS@", ImageFormatsText());
    ReplaceAll(&filled, "@GREY_AS_COLOUR@", GreyAsColourFormatsText());
    for (const SettingRange& range : kSettingRanges) {
        const std::string low = std::to_string(range.low), high = std::to_string(range.high);
        ReplaceAll(&filled, std::string("@RANGE:") + range.name + "@", low + " to " + high);
        ReplaceAll(&filled, std::string("@SPAN:") + range.name + "@", low + "-" + high);
    }
    return filled;
}

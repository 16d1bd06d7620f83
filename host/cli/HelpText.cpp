// The help texts of orbelune and its commands, their option lines from the option table.
#include "cli/HelpText.h"

#include "cli/OptionTable.h"

#include <string>

namespace {
// Each command's help: the text above its options, the options from the option table, and the
// text below them. The texts name each setting's range with @RANGE:name@ and the like, filled in
// from the settings' table and the codecs (FillInMarks).
const char kGeneralHead[] =
    "Usage: orbelune COMMAND [OPTION]... [ARGUMENT]...\n"
    "Raises images into a round boss with the Orbelune filter plug-in.\n"
    "\n"
    "Commands:\n"
    "  apply     apply the filter to image files\n"
    "  settings  show or change the stored settings\n"
    "  options   open the plug-in's own settings dialog (Windows build)\n"
    "  info      show the plug-in's title and list values and the settings file in force\n"
    "\n";
// Starts with a line break because the option lines placed before it end with a single newline.
// Without it the exit status would stand directly under the last option.
const char kGeneralTail[] =
    "\n"
    "Exit status: 0 on success, 1 when any file or the plug-in failed, 2 for usage errors.\n"
    "Run 'orbelune COMMAND --help' for the options of a command.\n";

// The line breaks here are final: MakeHelpText fills in the marks but wraps nothing, so a longer
// list of formats makes its own line longer. When a codec changes the text behind @FORMATS@ or
// @GREY_AS_COLOUR@, look at the width of these lines again.
const char kApplyHead[] =
    "Usage: orbelune apply INPUT... (-o OUTPUT | --out-dir DIR | --suffix TEXT) [OPTION]...\n"
    "Applies the filter to each INPUT and writes the result in the format the output's\n"
    "extension names. Formats: @FORMATS@.\n"
    "A folder INPUT means the images in it (by their content; other files are skipped with\n"
    "a note), in the sorted order of their paths; it needs --out-dir or --suffix.\n"
    "With --out-dir each result keeps its input's file name. Grey images stay grey\n"
    "(@GREY_AS_COLOUR@ store them as RGB), alpha passes through untouched, 16-bit samples are\n"
    "rounded to 8 bits (with a note), but the native build keeps 16-bit PNG and TIFF at 16\n"
    "bits when it writes PNG or TIFF. Photos are turned upright by their EXIF orientation\n"
    "before filtering. The ICC profile, EXIF and XMP are kept where the output format holds\n"
    "them (a note names what is dropped). A result is written to a temporary file and\n"
    "renamed, so a failure never leaves a partial image or damages an existing file.\n"
    "\n";
const char kApplyTail[] =
    "\n"
    "Without --radius, --tone, --blur or --degree the plug-in reads the stored settings. Those\n"
    "options apply to this run only: the stored settings file is never changed by them.\n"
    "\n"
    "Examples: orbelune apply a.png b.jpg --out-dir out --degree 240\n"
    "          orbelune apply -r photos --out-dir raised\n"
    "          orbelune apply photo.jpg --suffix -orbelune\n";

// Uses the @SPAN form, which gives "low-high", because four ranges have to share two lines; the
// option lines use the wordier @RANGE form. The literal that ends in "blur " has no line break, so
// the blur span continues the same output line.
const char kSettingsHead[] =
    "Usage: orbelune settings [--settings-dir DIR] [radius=N] [tone=N] [blur=N] [degree=N]\n"
    "Without assignments shows the stored settings and the settings file's path. With\n"
    "assignments changes those values in the file (20 bytes, written through a temporary\n"
    "file; the reserved value is kept). Ranges: radius @SPAN:radius@, tone @SPAN:tone@, blur "
    "@SPAN:blur@,\n"
    "degree @SPAN:degree@.\n"
    "\n";
const char kSettingsTail[] = "\nExample: orbelune settings radius=20 degree=300\n";

const char kOptionsHead[] =
    "Usage: orbelune options [--settings-dir DIR] [--plugin PATH]\n"
    "Opens the plug-in's own settings dialog; OK saves the settings file, Cancel leaves it.\n"
    "Needs the Windows build (on Linux run orbelune.exe through Wine).\n"
    "\n";

const char kInfoHead[] =
    "Usage: orbelune info [--settings-dir DIR] [--plugin PATH]\n"
    "Shows the plug-in's title and the two list values it gives, and the settings file in\n"
    "force.\n"
    "\n";

// Joins the three parts first and fills in the marks last, so one pass serves both head and tail.
// The option lines arrive with their marks already replaced, since they had to be wrapped at their
// real length; this second pass is for the text around them.
std::string MakeHelpText(HostCommand command, const char* head, const char* tail) {
    return FillInMarks(std::string(head) + OptionHelpLines(command) + tail);
}
} // namespace

// Treats kCommandNone apart because CommandWord returns an empty string for it, which would leave
// a trailing space after "orbelune".
std::string CommandDisplayName(HostCommand command) {
    return command == kCommandNone ? "orbelune" : std::string("orbelune ") + CommandWord(command);
}

const char* HelpText(HostCommand command) {
    // The first call builds all five texts, whichever command it asks for, and later calls reuse
    // them. Being static, they keep the returned pointers valid after the call; a caller must not
    // free them. A new command needs both a text here and a case below.
    static const std::string generalHelp = MakeHelpText(kCommandNone, kGeneralHead, kGeneralTail);
    static const std::string applyHelp = MakeHelpText(kCommandApply, kApplyHead, kApplyTail);
    static const std::string settingsHelp =
        MakeHelpText(kCommandSettings, kSettingsHead, kSettingsTail);
    static const std::string optionsHelp = MakeHelpText(kCommandOptions, kOptionsHead, "");
    static const std::string infoHelp = MakeHelpText(kCommandInfo, kInfoHead, "");
    // The default case serves kCommandNone and also a value without a case of its own, so the
    // result is never null.
    switch (command) {
    case kCommandApply:
        return applyHelp.c_str();
    case kCommandSettings:
        return settingsHelp.c_str();
    case kCommandOptions:
        return optionsHelp.c_str();
    case kCommandInfo:
        return infoHelp.c_str();
    default:
        return generalHelp.c_str();
    }
}

// The help texts of orbelune and its commands.
#include "cli/HelpText.h"

#include "codecs/ImageFile.h"
#include "settings/ReliefSettings.h"

#include <string>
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
    "untouched. 16-bit samples are rounded to 8 bits (with a note), but the native build keeps\n"
    "16-bit PNG and TIFF at 16 bits when it writes PNG or TIFF. Photos are turned upright\n"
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
} // namespace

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

// The plug-in as the host reaches it: its three filter exports, found by name. The Windows build
// loads a DLL with LoadLibraryW (PluginWin.cpp); the native build links the portable filter code
// and has no options dialog (PluginNative.cpp). The host calls one export at a time.
#pragma once

#include "entry/FilterContract.h"
#include "system/HostStatus.h"

#include <cstdint>
#include <string>

// A loaded plug-in. An export the module lacks is null; the caller reports it by name.
struct Plugin {
    std::string location; // the file loaded, or a description of the built-in filter
    void* module;         // the module handle; null for the built-in filter
    FilterProcFunction filterProc;
    FilterGetTitleFunction getTitle;
    FilterOptionFunction option;
};

// 1 when this build links the filter instead of loading a DLL.
int PluginIsBuiltIn();

// The file a plain run loads: TUVANEL.dll beside the executable. Empty for the built-in filter.
std::string DefaultPluginPath();

// Loads the plug-in at path (the default when empty); on failure, the reason.
HostStatus LoadPlugin(const std::string& path, Plugin* plugin);

// The directory string (UTF-8, ending in a separator) as the plug-in's 8-bit interface takes it:
// the same bytes natively; on Windows the text in the process's code page, or, when the code page
// cannot hold a character of it, the folder's short (8.3) form. Failed when neither can name the
// folder.
HostStatus PluginDirectoryText(const std::string& directory, std::string* text);

struct HostImage;
struct ProgressBar;

// Filters a whole image of 16-bit samples in place at 16 bits, with the settings FilterProc
// would load from `directory`: the built-in filter's FilterRegion, the same relief and weights
// as its 8-bit rows. The Windows build reaches the DLL through its 8-bit rows only and fails
// (its images are always rounded to 8 bits first).
HostStatus FilterSixteenBitImage(const std::string& directory, HostImage* image,
                                 ProgressBar* progress);

// Unloads what LoadPlugin loaded; safe to call on a plug-in that failed to load.
void UnloadPlugin(Plugin* plugin);

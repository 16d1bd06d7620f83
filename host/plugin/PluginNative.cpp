// The built-in filter of the native build: FilterProc comes from the linked portable core.
// The title and list values are the ones the DLL's string table and FilterGetTitle give; the
// options dialog exists only in the DLL.
#include "plugin/Plugin.h"

#include "entry/FilterLimits.h"
#include "entry/FilterProc.h"
#include "entry/FilterRegion.h"
#include "image/Image.h"
#include "res/resource.h"
#include "settings/ReliefSettings.h"
#include "system/ProgressBar.h"

#include <cstring>

namespace {
int32_t GetBuiltInTitle(intptr_t, char* title, int32_t* first, int32_t* second) {
    std::strcpy(title, ORBELUNE_TITLE);
    *first = kFilterListFirst;
    *second = kFilterListSecond;
    return 1;
}

void AdvanceBar(void* bar, int32_t done, int32_t) {
    AdvanceProgressBar(static_cast<ProgressBar*>(bar), done);
}
} // namespace

HostStatus FilterSixteenBitImage(const std::string& directory, HostImage* image,
                                 ProgressBar* progress) {
    if (!FilterSizeAccepted(image->width, image->height))
        return FailedStatus("the plug-in reported failure (result 0)");
    // As FilterProc reads them: the file over the module's record.
    LoadSettings(directory.c_str());
    ReliefSettings settings = g_settings;
    RegionWindow window = {0, 0, image->width, image->height};
    RegionPixels pixels = {image->channels, kRegionSamples16, int64_t(RowBytes(*image)),
                           image->pixels.data()};
    RegionRowHooks hooks = {nullptr, progress != nullptr ? AdvanceBar : nullptr, progress};
    if (!FilterRegion(image->width, image->height, &window, &pixels, &settings, &hooks))
        return OutOfMemoryStatus();
    return DoneStatus();
}

int PluginIsBuiltIn() {
    return 1;
}

std::string DefaultPluginPath() {
    return "";
}

HostStatus LoadPlugin(const std::string&, Plugin* plugin) {
    // A module's record is zero when it is loaded; a short settings file leaves the rest of it
    // so. The built-in filter is "loaded" here, so that every run starts as a loaded DLL does.
    g_settings = ReliefSettings{0, 0, 0, 0, 0};
    *plugin = Plugin{"built into this program", nullptr, FilterProc, GetBuiltInTitle, nullptr};
    return DoneStatus();
}

void UnloadPlugin(Plugin* plugin) {
    plugin->filterProc = nullptr;
    plugin->getTitle = nullptr;
}

HostStatus PluginDirectoryText(const std::string& directory, std::string* text) {
    *text = directory;
    return DoneStatus();
}

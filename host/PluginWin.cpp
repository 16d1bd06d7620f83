// Loading the plug-in DLL on Windows and finding its exports by name.
#include "HostSystem.h"
#include "HostSystemWin.h"
#include "Plugin.h"
#include "SystemMessage.h"

#include <windows.h>

namespace {
// Loads the plug-in library, resolves its three exports into a Plugin record, and clears that
// record again on unloading. LoadPlugin falls back to the default path when it is given an empty
// one, and turns a failed load into a short reason through LoadErrorText. UnloadPlugin also
// accepts a record whose load failed, since its module is then still null.
constexpr char kPluginFileName[] = "TUVANEL.dll";

std::string LoadErrorText(DWORD error) {
    std::string code = " (error " + std::to_string(error) + ")";
    if (error == ERROR_MOD_NOT_FOUND)
        return "not found, or a DLL it needs is missing" + code;
    if (error == ERROR_BAD_EXE_FORMAT)
        return "not a 64-bit Windows DLL" + code;
    std::string text = SystemMessageInHostStyle(SystemMessageText(error));
    return text.empty() ? "system error" + code : text + code;
}

void* FindExport(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
} // namespace

int PluginIsBuiltIn() {
    return 0;
}

std::string DefaultPluginPath() {
    std::string folder;
    if (!ExecutableFolder(&folder))
        return kPluginFileName;
    return folder + kPluginFileName;
}

int LoadPlugin(const std::string& path, Plugin* plugin, std::string* reason) {
    *plugin = Plugin{path.empty() ? DefaultPluginPath() : path, nullptr, nullptr, nullptr, nullptr};
    // No "cannot find the DLL" box: the host reports the failure itself.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(plugin->location.c_str());
    // Read before SetErrorMode and anything else runs, since a later call may overwrite the
    // thread's last error.
    DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (module == nullptr) {
        *reason = LoadErrorText(error);
        return 0;
    }
    plugin->module = module;
    // GetProcAddress gives null for a missing export, and the load still returns 1, so a null
    // pointer here means the export is absent.
    plugin->filterProc = reinterpret_cast<FilterProcFunction>(FindExport(module, "FilterProc"));
    plugin->getTitle =
        reinterpret_cast<FilterGetTitleFunction>(FindExport(module, "FilterGetTitle"));
    plugin->option = reinterpret_cast<FilterOptionFunction>(FindExport(module, "FilterOption"));
    return 1;
}

void UnloadPlugin(Plugin* plugin) {
    if (plugin->module != nullptr)
        FreeLibrary(static_cast<HMODULE>(plugin->module));
    // Cleared so that a second call does not free the library again and no pointer into it
    // remains.
    plugin->module = nullptr;
    plugin->filterProc = nullptr;
    plugin->getTitle = nullptr;
    plugin->option = nullptr;
}

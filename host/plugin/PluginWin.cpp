// Loading the plug-in DLL on Windows, finding its exports by name, and naming the settings folder
// in the 8-bit code page the plug-in's interface uses.
#include "system/HostSystem.h"
#include "system/HostSystemWin.h"
#include "plugin/Plugin.h"
#include "plugin/SettingsFolder.h"
#include "system/SystemMessage.h"

#include <windows.h>

namespace {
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

// The text in the process's 8-bit code page; 0 when a character has no exact counterpart there.
int TextInCodePage(const std::wstring& wide, std::string* text) {
    text->clear();
    if (wide.empty())
        return 1;
    UINT codePage = GetACP();
    // The UTF-8 code page holds every character and takes neither the flag nor the report.
    BOOL lost = FALSE;
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* report = codePage == CP_UTF8 ? nullptr : &lost;
    int size = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, report);
    if (size <= 0 || lost)
        return 0;
    text->assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), &(*text)[0],
                        size, nullptr, report);
    return !lost;
}

// The folder's short (8.3) form, without the "\\?\" prefix a long path is given.
std::wstring ShortFormOf(const std::string& directory) {
    std::wstring name = WideSystemPath(directory);
    DWORD size = GetShortPathNameW(name.c_str(), nullptr, 0);
    if (size == 0)
        return L"";
    std::wstring shortName(size, L'\0');
    DWORD length = GetShortPathNameW(name.c_str(), &shortName[0], size);
    if (length == 0 || length >= size)
        return L"";
    shortName.resize(length);
    if (shortName.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        shortName = L"\\\\" + shortName.substr(8);
    else if (shortName.compare(0, 4, L"\\\\?\\") == 0)
        shortName = shortName.substr(4);
    return shortName;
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

HostStatus LoadPlugin(const std::string& path, Plugin* plugin) {
    *plugin = Plugin{path.empty() ? DefaultPluginPath() : path, nullptr, nullptr, nullptr, nullptr};
    // No "cannot find the DLL" box: the host reports the failure itself.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(WideSystemPath(plugin->location).c_str());
    DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (module == nullptr)
        return FailedStatus(LoadErrorText(error));
    plugin->module = module;
    plugin->filterProc = reinterpret_cast<FilterProcFunction>(FindExport(module, "FilterProc"));
    plugin->getTitle =
        reinterpret_cast<FilterGetTitleFunction>(FindExport(module, "FilterGetTitle"));
    plugin->option = reinterpret_cast<FilterOptionFunction>(FindExport(module, "FilterOption"));
    return DoneStatus();
}

void UnloadPlugin(Plugin* plugin) {
    if (plugin->module != nullptr)
        FreeLibrary(static_cast<HMODULE>(plugin->module));
    plugin->module = nullptr;
    plugin->filterProc = nullptr;
    plugin->getTitle = nullptr;
    plugin->option = nullptr;
}

HostStatus FilterSixteenBitImage(const std::string&, HostImage*, ProgressBar*) {
    return FailedStatus("16-bit samples reach TUVANEL.dll only as 8-bit rows");
}

HostStatus PluginDirectoryText(const std::string& directory, std::string* text) {
    if (TextInCodePage(WideFromUtf8(directory), text))
        return DoneStatus();
    // The short form of each part of the path is plain ASCII where the file system keeps one.
    std::wstring shortName = ShortFormOf(directory);
    if (!shortName.empty() && TextInCodePage(shortName, text)) {
        if (text->size() <= kLongestSettingsDirectory)
            return DoneStatus();
    }
    return FailedStatus("the settings folder " + directory +
                        " cannot be named in the plug-in's code page (" + std::to_string(GetACP()) +
                        ") and has no short name that can; use --settings-dir with a folder whose "
                        "name that code page holds");
}

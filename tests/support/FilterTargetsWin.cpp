// The contract suite's targets in the Windows build: the core, and the two DLLs beside the test
// loaded as a host loads them.
#include "support/FilterTargets.h"

#include "entry/FilterProc.h"

#include <windows.h>

namespace {
using FilterTestHooksFunction = PlatformHooks* (*)();

// The cast through void* lets callers turn the result into their own function type; a name the
// module does not export gives null.
void* FindExport(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
} // namespace

std::vector<FilterTarget> FilterTargets() {
    return {
        {"Core", nullptr, 1}, {"Dll", "TUVANEL.dll", 0}, {"HookedDll", "TUVANEL_hooked.dll", 1}};
}

std::vector<FilterTarget> HookedFilterTargets() {
    std::vector<FilterTarget> hooked;
    for (const FilterTarget& target : FilterTargets())
        if (target.hasHooks)
            hooked.push_back(target);
    return hooked;
}

int OpenFilterTarget(const FilterTarget& target, OpenedFilterTarget* opened, std::string* reason) {
    *opened = OpenedFilterTarget{nullptr, nullptr, nullptr};
    // The core needs no loading. Its null module tells CloseFilterTarget that there is nothing to
    // free, and its hooks are this executable's own record.
    if (target.moduleName == nullptr) {
        *opened = OpenedFilterTarget{nullptr, FilterProc, &g_platformHooks};
        return 1;
    }
    HMODULE module = LoadLibraryA(target.moduleName);
    if (module == nullptr) {
        *reason = std::string(target.moduleName) + ": error " + std::to_string(GetLastError());
        return 0;
    }
    opened->module = module;
    opened->filter = reinterpret_cast<FilterProcFunction>(FindExport(module, "FilterProc"));
    if (target.hasHooks) {
        auto hooksOf =
            reinterpret_cast<FilterTestHooksFunction>(FindExport(module, "FilterTestHooks"));
        opened->hooks = hooksOf != nullptr ? hooksOf() : nullptr;
    }
    // Missing hooks count as a failure only for a target declared to have them; for "Dll" a null
    // hook record is the normal result.
    if (opened->filter == nullptr || (target.hasHooks && opened->hooks == nullptr)) {
        *reason = std::string(target.moduleName) + " lacks an export";
        // Releases the module loaded above and nulls all three fields, so a failed open leaves the
        // caller nothing to close.
        CloseFilterTarget(opened);
        return 0;
    }
    return 1;
}

void CloseFilterTarget(OpenedFilterTarget* opened) {
    // The handle is freed before the record is cleared. Closing the same record again then finds a
    // null module and frees nothing.
    if (opened->module != nullptr)
        FreeLibrary(static_cast<HMODULE>(opened->module));
    *opened = OpenedFilterTarget{nullptr, nullptr, nullptr};
}

void ResetTargetHooks(const OpenedFilterTarget& opened) {
    // This executable's record must be reset first, because it is then copied over the record
    // inside the DLL. For the core both are the same object, so the copy is skipped.
    ResetPlatformHooks();
    if (opened.hooks != nullptr && opened.hooks != &g_platformHooks)
        *opened.hooks = g_platformHooks;
}

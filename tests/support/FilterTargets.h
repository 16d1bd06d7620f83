// The filter runs the FilterProc contract suite checks, each reached as a host reaches it: the
// core linked into the test and, in the Windows build, TUVANEL.dll and the test-only
// TUVANEL_hooked.dll loaded with LoadLibraryA. One implementation per platform.
#pragma once

#include "entry/FilterContract.h"
#include "platform/Platform.h"

#include <ostream>
#include <string>
#include <vector>

struct FilterTarget {
    const char* name;       // "Core", "Dll", "HookedDll": the suite's parameter names
    const char* moduleName; // the DLL a host loads; null for the core linked in
    int hasHooks;           // 1 when the platform hooks inside the target can be reached
};

// Every target of this build, and those whose platform hooks a test can reach.
std::vector<FilterTarget> FilterTargets();
std::vector<FilterTarget> HookedFilterTargets();

// A target made ready for a test: the FilterProc to call and, for a target with hooks, the hook
// record that its blocks are counted and refused through.
struct OpenedFilterTarget {
    void* module; // null for the core
    FilterProcFunction filter;
    PlatformHooks* hooks; // null when the target has none
};

// Loads the target's module and finds its exports; 0 with a reason when that fails.
int OpenFilterTarget(const FilterTarget& target, OpenedFilterTarget* opened, std::string* reason);
void CloseFilterTarget(OpenedFilterTarget* opened);

// Clears the target's hook record as ResetPlatformHooks clears this executable's own.
void ResetTargetHooks(const OpenedFilterTarget& opened);

// For test names and failure messages.
inline void PrintTo(const FilterTarget& target, std::ostream* out) {
    *out << target.name;
}

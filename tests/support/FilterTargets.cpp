// The contract suite's targets where there is no DLL: the core alone.
#include "support/FilterTargets.h"

#include "entry/FilterProc.h"

std::vector<FilterTarget> FilterTargets() {
    return {{"Core", nullptr, 1}};
}

std::vector<FilterTarget> HookedFilterTargets() {
    return FilterTargets();
}

int OpenFilterTarget(const FilterTarget&, OpenedFilterTarget* opened, std::string*) {
    *opened = OpenedFilterTarget{nullptr, FilterProc, &g_platformHooks};
    return 1;
}

void CloseFilterTarget(OpenedFilterTarget* opened) {
    *opened = OpenedFilterTarget{nullptr, nullptr, nullptr};
}

void ResetTargetHooks(const OpenedFilterTarget&) {
    ResetPlatformHooks();
}

// The test hooks' one record; empty in a build without hooks.
#include "platform/PlatformHooks.h"

#if defined(ORBELUNE_PLATFORM_HOOKS)
PlatformHooks g_platformHooks = {0, 0, 0, -1, 0, 0, -1, -1, 0, 0, {}, 0, -1, 0, 0};

void ResetPlatformHooks() {
    g_platformHooks = PlatformHooks{0, 0, 0, -1, 0, 0, -1, -1, 0, 0, {}, 0, -1, 0, 0};
}
#endif

// Built into the test-only TUVANEL_hooked.dll: hands the platform layer's hook record (block
// counts, injected failures) to the test host, which cannot reach the DLL's globals otherwise.
#include "platform/Platform.h"

extern "C" PlatformHooks* FilterTestHooks() {
    return &g_platformHooks;
}

// Shared by the two platform implementations: where the test hooks step into each call.
// In a build without hooks every function here is a no-op the compiler removes.
#pragma once

#include "platform/Platform.h"
#include "platform/WorkerPool.h"

#if defined(ORBELUNE_PLATFORM_HOOKS)
// 1 when an injected failure is due for this allocation: the countdown ran out or the block is
// larger than the limit. Records the size asked for either way.
inline int BlockFailureDue(int64_t size) {
    g_platformHooks.lastBlockSize = size;
    int64_t limit = g_platformHooks.blockSizeLimit;
    if (limit >= 0 && size > limit)
        return 1;
    if (g_platformHooks.failBlockNumber <= 0)
        return 0;
    g_platformHooks.failBlockNumber -= 1;
    return g_platformHooks.failBlockNumber == 0 ? 1 : 0;
}
inline void CountBlockObtained(void* address, int64_t size) {
    g_platformHooks.blocksObtained += 1;
    for (auto& block : g_platformHooks.liveBlocks) {
        if (block.address == nullptr) {
            block.address = address;
            block.size = size;
            break;
        }
    }
    g_platformHooks.bytesInUse += size;
    if (g_platformHooks.bytesInUse > g_platformHooks.peakBytesInUse)
        g_platformHooks.peakBytesInUse = g_platformHooks.bytesInUse;
}
inline void CountBlockReleased(void* address) {
    g_platformHooks.blocksReleased += 1;
    for (auto& block : g_platformHooks.liveBlocks) {
        if (block.address == address) {
            g_platformHooks.bytesInUse -= block.size;
            block.address = nullptr;
            break;
        }
    }
}
inline int32_t LimitWriteCount(int32_t count) {
    int32_t limit = g_platformHooks.writeByteLimit;
    return (limit >= 0 && count > limit) ? limit : count;
}
inline int ReplaceFailureDue() {
    return g_platformHooks.failReplace != 0 ? 1 : 0;
}
inline void CountBytesRead(int32_t count) {
    if (count > 0)
        g_platformHooks.bytesRead += count;
}
inline int WorkerFailureDue() {
    return g_platformHooks.failWorkers != 0 ? 1 : 0;
}
inline void CountWorkersStarted(int32_t count) {
    g_platformHooks.workersStarted += count;
}
// A started worker's first step: waits while the test holds the workers back.
inline void WaitWhileWorkersHeld() {
    while (__atomic_load_n(&g_platformHooks.holdWorkers, __ATOMIC_ACQUIRE) != 0)
        YieldToOtherThreads();
}
#else
inline int BlockFailureDue(int64_t) {
    return 0;
}
inline void CountBlockObtained(void*, int64_t) {}
inline void CountBlockReleased(void*) {}
inline int32_t LimitWriteCount(int32_t count) {
    return count;
}
inline int ReplaceFailureDue() {
    return 0;
}
inline void CountBytesRead(int32_t) {}
inline int WorkerFailureDue() {
    return 0;
}
inline void CountWorkersStarted(int32_t) {}
inline void WaitWhileWorkersHeld() {}
#endif

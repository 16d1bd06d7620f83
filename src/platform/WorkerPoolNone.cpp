// Workers in the browser page's WebAssembly module: none. The module runs on the page's own
// worker thread without shared memory, so every stage of a run takes the path it takes when no
// worker can be had: on the calling thread, with the same bytes.
#include "platform/PlatformHooks.h"
#include "platform/WorkerPool.h"

int32_t StartWorkers(WorkerGroup* group, int32_t, void (*)(void*), void*) {
    group->started = 0;
    CountWorkersStarted(0);
    return 0;
}

void FinishWorkers(WorkerGroup* group) {
    group->started = 0;
}

int32_t CountProcessors() {
    return 1;
}

void YieldToOtherThreads() {}

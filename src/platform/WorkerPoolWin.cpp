// Workers on Windows: work items of the process's default thread pool, so no thread is created
// per call (nor in the module entry); the pool keeps its threads between calls.
#include "platform/PlatformHooks.h"
#include "platform/WorkerPool.h"

#include <windows.h>

namespace {
VOID CALLBACK RunWorkItem(PTP_CALLBACK_INSTANCE instance, PVOID start, PTP_WORK) {
    // A worker runs for the whole relief, so the pool is told to bring in another thread for
    // the items still queued rather than let them wait for this one (otherwise it runs only
    // about two at once).
    CallbackMayRunLong(instance);
    auto* what = static_cast<WorkerGroup*>(start);
    WaitWhileWorkersHeld();
    what->work(what->context);
}
} // namespace

int32_t StartWorkers(WorkerGroup* group, int32_t count, void (*work)(void*), void* context) {
    group->started = 0;
    if (count > kMaxWorkerCount)
        count = kMaxWorkerCount;
    if (count <= 0 || WorkerFailureDue())
        return 0;
    group->work = work;
    group->context = context;
    PTP_WORK item = CreateThreadpoolWork(RunWorkItem, group, nullptr);
    if (item == nullptr)
        return 0;
    // Each submission runs the callback once, on whichever pool thread is free.
    for (int32_t i = 0; i < count; ++i)
        SubmitThreadpoolWork(item);
    group->slots[0] = reinterpret_cast<uintptr_t>(item);
    group->started = count;
    CountWorkersStarted(count);
    return count;
}

void FinishWorkers(WorkerGroup* group) {
    if (group->started == 0)
        return;
    auto item = reinterpret_cast<PTP_WORK>(group->slots[0]);
    WaitForThreadpoolWorkCallbacks(item, FALSE);
    CloseThreadpoolWork(item);
    group->started = 0;
}

int32_t CountProcessors() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors >= 1 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

void YieldToOtherThreads() {
    SwitchToThread();
}

// Workers on other systems: a few POSIX threads per call, joined before the call returns. A
// thread that cannot be created is reported as a worker not had, never as an error.
#include "platform/PlatformHooks.h"
#include "platform/WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {
void* RunWorker(void* start) {
    auto* what = static_cast<WorkerGroup*>(start);
    WaitWhileWorkersHeld();
    what->work(what->context);
    return nullptr;
}
} // namespace

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread's id fits a slot");

int32_t StartWorkers(WorkerGroup* group, int32_t count, void (*work)(void*), void* context) {
    group->started = 0;
    if (count > kMaxWorkerCount)
        count = kMaxWorkerCount;
    if (count <= 0 || WorkerFailureDue())
        return 0;
    group->work = work;
    group->context = context;
    // The workers block every signal, so that the host's signals reach the host's own threads:
    // its handlers then interrupt what the host is doing, as they would without workers. A new
    // thread takes the mask of the thread that creates it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (int32_t i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, RunWorker, group) != 0)
            break;
        std::memcpy(&group->slots[i], &thread, sizeof thread);
        group->started += 1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    CountWorkersStarted(group->started);
    return group->started;
}

void FinishWorkers(WorkerGroup* group) {
    for (int32_t i = 0; i < group->started; ++i) {
        pthread_t thread;
        std::memcpy(&thread, &group->slots[i], sizeof thread);
        pthread_join(thread, nullptr);
    }
    group->started = 0;
}

int32_t CountProcessors() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int32_t>(count < 1024 ? count : 1024) : 1;
}

void YieldToOtherThreads() {
    sched_yield();
}

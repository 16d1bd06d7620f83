// Workers in the browser page's threaded module: threads kept from the module's start, each on
// a Web Worker of its own. Starting a thread there takes a message to another worker and back,
// and one not yet loaded starts only when the page's worker returns to its event loop; so the
// threads are started once and each call hands work to those already waiting. Plain POSIX
// threads otherwise: the native tests run it too, under the sanitizers.
#include "platform/PlatformHooks.h"
#include "platform/WorkerPool.h"
#include "platform/WorkerPoolBrowser.h"

#include <pthread.h>
#include <sched.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#else
#include <unistd.h>
#endif

#include <condition_variable>
#include <mutex>

namespace {
// One group at a time: the filter run finishes its workers before it returns.
struct KeptThreads {
    std::mutex lock;
    std::condition_variable workHandedOut;
    std::condition_variable workReturned;
    WorkerGroup* group;  // the group whose work is handed out
    int32_t unclaimed;   // runs of its work no thread has taken yet
    int32_t unfinished;  // runs of its work not yet returned
    int64_t runs;        // runs of any group's work taken since the first thread started
    int32_t created;     // threads created
    int32_t waiting;     // threads running and waiting for work
};

// Never destroyed: the threads wait on it until the process ends.
KeptThreads& g_kept = *new KeptThreads{};

void* RunKeptThread(void*) {
    std::unique_lock<std::mutex> hold(g_kept.lock);
    g_kept.waiting += 1;
    for (;;) {
        g_kept.workHandedOut.wait(hold, [] { return g_kept.unclaimed > 0; });
        g_kept.unclaimed -= 1;
        g_kept.runs += 1;
        WorkerGroup* group = g_kept.group;
        hold.unlock();
        WaitWhileWorkersHeld();
        group->work(group->context);
        hold.lock();
        g_kept.waiting += 1;
        g_kept.unfinished -= 1;
        if (g_kept.unfinished == 0)
            g_kept.workReturned.notify_all();
    }
    return nullptr;
}
} // namespace

int32_t PrestartWorkerThreads(int32_t count) {
    std::lock_guard<std::mutex> hold(g_kept.lock);
    if (count > kMaxWorkerCount)
        count = kMaxWorkerCount;
    while (g_kept.created < count) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, RunKeptThread, nullptr) != 0)
            break;
        pthread_detach(thread);
        g_kept.created += 1;
    }
    return g_kept.created;
}

int32_t CountWorkerThreads() {
    std::lock_guard<std::mutex> hold(g_kept.lock);
    return g_kept.waiting + g_kept.unfinished;
}

int64_t CountWorkerRuns() {
    std::lock_guard<std::mutex> hold(g_kept.lock);
    return g_kept.runs;
}

int32_t StartWorkers(WorkerGroup* group, int32_t count, void (*work)(void*), void* context) {
    group->started = 0;
    if (count > kMaxWorkerCount)
        count = kMaxWorkerCount;
    {
        std::lock_guard<std::mutex> hold(g_kept.lock);
        if (g_kept.unfinished > 0)
            return 0;
        if (count > g_kept.waiting)
            count = g_kept.waiting;
        if (count <= 0 || WorkerFailureDue())
            return 0;
        group->work = work;
        group->context = context;
        group->started = count;
        g_kept.group = group;
        g_kept.unclaimed = count;
        g_kept.unfinished = count;
        g_kept.waiting -= count;
    }
    g_kept.workHandedOut.notify_all();
    CountWorkersStarted(count);
    return count;
}

void FinishWorkers(WorkerGroup* group) {
    if (group->started == 0)
        return;
    std::unique_lock<std::mutex> hold(g_kept.lock);
    g_kept.workReturned.wait(hold, [] { return g_kept.unfinished == 0; });
    group->started = 0;
}

int32_t CountProcessors() {
#if defined(__EMSCRIPTEN__)
    long count = emscripten_num_logical_cores();
#else
    long count = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    return count >= 1 ? static_cast<int32_t>(count < 1024 ? count : 1024) : 1;
}

void YieldToOtherThreads() {
    sched_yield();
}

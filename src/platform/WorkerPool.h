// Workers beside the calling thread for the length of one call: the system's thread pool on
// Windows (its threads are kept between calls), threads of our own elsewhere. The filter run
// starts them after obtaining its blocks and has them all finished before it returns.
#pragma once

#include <cstdint>

constexpr int32_t kMaxWorkerCount = 16;

// The workers of one start; opaque to its users, and kept by them until FinishWorkers returns
// (the workers read it).
struct WorkerGroup {
    void (*work)(void*);
    void* context;
    uintptr_t slots[kMaxWorkerCount];
    int32_t started;
};

// Runs work(context) once on each of up to `count` workers (at most kMaxWorkerCount) and
// returns how many will run it: 0 when none can be had, in which case nothing was started.
// Every started worker must be waited for with FinishWorkers.
int32_t StartWorkers(WorkerGroup* group, int32_t count, void (*work)(void*), void* context);

// Returns once every worker of the group has returned from its work.
void FinishWorkers(WorkerGroup* group);

// The processors this process may run on; at least 1.
int32_t CountProcessors();

// Gives the processor to another thread for a moment, while waiting for one.
void YieldToOtherThreads();

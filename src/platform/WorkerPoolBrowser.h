// The threads of the browser page's threaded module: started once, when the module starts, and
// kept waiting between calls for StartWorkers to hand them work.
#pragma once

#include <cstdint>

// Starts threads until `count` (at most kMaxWorkerCount) exist; how many exist. A thread counts
// as a worker to be had only once it is running, so a call never waits for one still starting.
int32_t PrestartWorkerThreads(int32_t count);

// The threads running and waiting for work or doing it.
int32_t CountWorkerThreads();

// How many times a thread has taken a group's work, all groups together: what a call's workers
// did is the difference across it.
int64_t CountWorkerRuns();

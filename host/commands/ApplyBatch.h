// The schedule of a batch of files: reading and writing side by side on worker threads, the
// plug-in's filter on the calling thread one file at a time in input order (its settings are
// process-wide and it takes one call at a time), and each file's report in input order.
#pragma once

#include <cstddef>
#include <functional>

// The stages of one file, each given the file's index. A stage that returns 0 fails the file:
// the later stages are skipped and the report follows.
struct BatchStages {
    std::function<int(size_t)> prepare; // read and decode: any thread
    std::function<int(size_t)> filter;  // the plug-in's call: the calling thread only
    std::function<void(size_t)> finish; // encode and write: any thread
    std::function<void(size_t)> report; // the calling thread, in input order
};

// The worker threads a batch uses by default: one per processor the system reports.
size_t DefaultJobCount();

// Runs `count` files through the stages with up to `jobs` worker threads. At most jobs + 1
// files are held at once, from the start of their prepare to their report. With one job or one file
// (or when no thread can be started) every stage runs on the calling thread, file after file.
void RunBatch(size_t count, size_t jobs, const BatchStages& stages);

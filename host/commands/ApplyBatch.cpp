// Running a batch of files: the plain sequence, and the same stages on worker threads.
#include "commands/ApplyBatch.h"

#include "system/HostSystem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
enum FileStage {
    kFileWaiting,
    kFilePreparing,
    kFilePrepared,
    kFileFiltering,
    kFileFinishing,
    kFileDone
};

// What the threads share, all of it under `lock`. A file is held from the start of its prepare
// until it is reported: its image until it is encoded, then its written temporary file until
// the report puts it in place (so that a slow file cannot leave ever more of those waiting).
struct BatchSchedule {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<FileStage> stages;
    size_t nextToPrepare;
    std::deque<size_t> readyToFinish;
    size_t inMemory;
    size_t mostInMemory;
    int stopping;
};

void RunInSequence(size_t count, const BatchStages& stages) {
    for (size_t file = 0; file < count; ++file) {
        if (stages.prepare(file) && stages.filter(file))
            stages.finish(file);
        stages.report(file);
    }
}

void MarkDone(BatchSchedule* schedule, size_t file) {
    schedule->stages[file] = kFileDone;
    schedule->changed.notify_all();
}

// A worker finishes files first, so that their images are given back before more are read.
void RunWorker(BatchSchedule* schedule, const BatchStages* stages) {
    KeepInterruptsOffThisThread();
    std::unique_lock<std::mutex> held(schedule->lock);
    for (;;) {
        if (!schedule->readyToFinish.empty()) {
            size_t file = schedule->readyToFinish.front();
            schedule->readyToFinish.pop_front();
            held.unlock();
            stages->finish(file);
            held.lock();
            MarkDone(schedule, file);
        } else if (schedule->nextToPrepare < schedule->stages.size() &&
                   schedule->inMemory < schedule->mostInMemory) {
            size_t file = schedule->nextToPrepare++;
            schedule->stages[file] = kFilePreparing;
            schedule->inMemory += 1;
            held.unlock();
            int prepared = stages->prepare(file);
            held.lock();
            if (prepared) {
                schedule->stages[file] = kFilePrepared;
                schedule->changed.notify_all();
            } else {
                MarkDone(schedule, file);
            }
        } else if (schedule->stopping) {
            return;
        } else {
            schedule->changed.wait(held);
        }
    }
}

// Reports the file *nextToReport when it is done; 1 when it was.
int ReportNextDoneFile(BatchSchedule* schedule, const BatchStages& stages,
                       std::unique_lock<std::mutex>& held, size_t* nextToReport) {
    if (*nextToReport >= schedule->stages.size() || schedule->stages[*nextToReport] != kFileDone)
        return 0;
    held.unlock();
    stages.report(*nextToReport);
    held.lock();
    *nextToReport += 1;
    schedule->inMemory -= 1;
    schedule->changed.notify_all();
    return 1;
}

// Reports, in input order, the files from *nextToReport on that are done.
void ReportDoneFiles(BatchSchedule* schedule, const BatchStages& stages,
                     std::unique_lock<std::mutex>& held, size_t* nextToReport) {
    while (ReportNextDoneFile(schedule, stages, held, nextToReport)) {
    }
}

// The calling thread: each file's filter in turn, and the reports as their turn comes. A file
// ready for the plug-in goes first: the plug-in's calls, one at a time, set the batch's pace,
// and a report can wait while the next file is filtered.
void RunFiltersAndReports(BatchSchedule* schedule, const BatchStages& stages) {
    size_t count = schedule->stages.size();
    size_t nextToReport = 0;
    std::unique_lock<std::mutex> held(schedule->lock);
    for (size_t file = 0; file < count; ++file) {
        while (schedule->stages[file] < kFilePrepared)
            if (!ReportNextDoneFile(schedule, stages, held, &nextToReport))
                schedule->changed.wait(held);
        if (schedule->stages[file] != kFilePrepared)
            continue; // failed while being read
        schedule->stages[file] = kFileFiltering;
        held.unlock();
        int filtered = stages.filter(file);
        held.lock();
        if (filtered) {
            schedule->stages[file] = kFileFinishing;
            schedule->readyToFinish.push_back(file);
            schedule->changed.notify_all();
        } else {
            MarkDone(schedule, file);
        }
    }
    for (;;) {
        ReportDoneFiles(schedule, stages, held, &nextToReport);
        if (nextToReport == count)
            return;
        schedule->changed.wait(held);
    }
}
} // namespace

size_t DefaultJobCount() {
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

void RunBatch(size_t count, size_t jobs, const BatchStages& stages) {
    size_t workerCount = jobs < count ? jobs : count;
    if (workerCount <= 1) {
        RunInSequence(count, stages);
        return;
    }
    BatchSchedule schedule;
    schedule.stages.assign(count, kFileWaiting);
    schedule.nextToPrepare = 0;
    schedule.inMemory = 0;
    schedule.mostInMemory = workerCount + 1;
    schedule.stopping = 0;
    std::vector<std::thread> workers;
    for (size_t started = 0; started < workerCount; ++started) {
        try {
            workers.emplace_back(RunWorker, &schedule, &stages);
        } catch (const std::system_error&) {
            break; // the threads already started carry the batch
        }
    }
    if (workers.empty()) {
        RunInSequence(count, stages);
        return;
    }
    RunFiltersAndReports(&schedule, stages);
    {
        std::lock_guard<std::mutex> held(schedule.lock);
        schedule.stopping = 1;
    }
    schedule.changed.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

// The batch schedule: every filter on the calling thread, one at a time and in input order;
// reports in input order; a failed stage skips the file's later stages only; memory bounded.
#include "commands/ApplyBatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
// What a batch did, recorded by stages that fail and dawdle as a table of cases says.
struct BatchRecord {
    // Guards the events, the finish counts and the two high-water marks, so that prepare and
    // finish can record from whichever thread they run on.
    std::mutex lock;
    std::vector<std::string> events; // "f3" filter of file 3, "r3" its report, in order
    // One entry for each file; a nonzero one makes that stage return 0 for the file.
    std::vector<int> failPrepare, failFilter;
    std::vector<int> finished;
    // Raised when a file's prepare starts and lowered once on whichever way the file leaves: a
    // failed prepare, a failed filter, or its finish. After a whole batch it must be back at 0.
    std::atomic<int> inMemory{0};
    int mostInMemory = 0;
    std::atomic<int> held{0}; // from the start of a file's prepare to its report
    int mostHeld = 0;
    int overlappingFilters = 0;
    int filtersOffTheCallingThread = 0;
    std::thread::id callingThread;
};

// Sleeps for 0 to 300 microseconds, so that the stages of different files interleave differently
// from round to round.
void Dawdle(std::mt19937* random, std::mutex* lock) {
    int microseconds;
    {
        // The generator is shared by the stages and is not safe to use from two threads at once.
        // The lock ends before the sleep; held through it, it would make the stages dawdle one
        // after another and hide overlaps.
        std::lock_guard<std::mutex> held(*lock);
        microseconds = std::uniform_int_distribution<int>(0, 300)(*random);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// The stages copy the three pointers, so the record, the generator and its lock must outlive the
// batch that runs them.
BatchStages RecordingStages(BatchRecord* record, std::mt19937* random, std::mutex* randomLock) {
    // Shared ownership keeps the counter alive after this function returns, and every copy of the
    // filter stage counts in the same one.
    auto filtering = std::make_shared<std::atomic<int>>(0);
    BatchStages stages;
    stages.prepare = [=](size_t file) {
        // fetch_add gives the value before the addition, so the 1 added counts this file too.
        // Comparing with the maximum and storing it are two steps, hence the lock below.
        int now = record->inMemory.fetch_add(1) + 1;
        int held = record->held.fetch_add(1) + 1;
        {
            std::lock_guard<std::mutex> locked(record->lock);
            if (now > record->mostInMemory)
                record->mostInMemory = now;
            if (held > record->mostHeld)
                record->mostHeld = held;
        }
        Dawdle(random, randomLock);
        // A failed prepare gives up the file's place in memory here, since neither filter nor
        // finish will do it. The held count stays up until the report, which a failed file gets
        // too.
        if (record->failPrepare[file]) {
            record->inMemory -= 1;
            return 0;
        }
        return 1;
    };
    stages.filter = [=](size_t file) {
        // A former value other than 0 means that another filter has started and not yet ended. The
        // count drops only after the dawdling, which widens the time in which an overlap would
        // show.
        if (filtering->fetch_add(1) != 0)
            record->overlappingFilters += 1;
        if (std::this_thread::get_id() != record->callingThread)
            record->filtersOffTheCallingThread += 1;
        {
            std::lock_guard<std::mutex> held(record->lock);
            record->events.push_back("f" + std::to_string(file));
        }
        Dawdle(random, randomLock);
        filtering->fetch_sub(1);
        if (record->failFilter[file]) {
            record->inMemory -= 1;
            return 0;
        }
        return 1;
    };
    stages.finish = [=](size_t file) {
        Dawdle(random, randomLock);
        std::lock_guard<std::mutex> held(record->lock);
        // A count and not a flag, so that a file finished twice shows as 2 where 1 is expected.
        record->finished[file] += 1;
        record->inMemory -= 1;
    };
    stages.report = [=](size_t file) {
        EXPECT_EQ(std::this_thread::get_id(), record->callingThread);
        std::lock_guard<std::mutex> held(record->lock);
        record->events.push_back("r" + std::to_string(file));
        record->held -= 1;
    };
    return stages;
}
} // namespace

TEST(ApplyBatchTest, StagesKeepTheirThreadsAndTheirOrder) {
    std::mt19937 random(11);
    std::mutex randomLock;
    // From strictly one at a time to more jobs than there are files, since a batch here has at
    // most 30.
    const size_t jobCounts[] = {1, 2, 3, 8, 40};
    for (size_t jobs : jobCounts) {
        for (int round = 0; round < 6; ++round) {
            // The count may be 0: an empty batch must return with no events at all.
            size_t count = std::uniform_int_distribution<size_t>(0, 30)(random);
            BatchRecord record;
            record.callingThread = std::this_thread::get_id();
            record.failPrepare.assign(count, 0);
            record.failFilter.assign(count, 0);
            record.finished.assign(count, 0);
            for (size_t file = 0; file < count; ++file) {
                // The two failures are drawn independently. Where both fall on one file the
                // filter's has no effect, as a failed prepare keeps the file from its filter.
                record.failPrepare[file] = random() % 5 == 0;
                record.failFilter[file] = random() % 7 == 0;
            }
            RunBatch(count, jobs, RecordingStages(&record, &random, &randomLock));

            std::string what = std::to_string(jobs) + " jobs, " + std::to_string(count) + " files";
            // Filters and reports both come in input order; a file's report follows its filter.
            std::vector<std::string> filters, reports;
            // The first letter picks the list and the rest is the file's number: "f12" adds "12"
            // to the filters.
            for (const std::string& event : record.events)
                (event[0] == 'f' ? filters : reports).push_back(event.substr(1));
            std::vector<std::string> expectedFilters, expectedReports;
            for (size_t file = 0; file < count; ++file) {
                if (!record.failPrepare[file])
                    expectedFilters.push_back(std::to_string(file));
                expectedReports.push_back(std::to_string(file));
                int finishes = !record.failPrepare[file] && !record.failFilter[file];
                EXPECT_EQ(record.finished[file], finishes) << what << ", file " << file;
            }
            EXPECT_EQ(filters, expectedFilters) << what;
            EXPECT_EQ(reports, expectedReports) << what;
            // The two sorted-out lists no longer tell how filters and reports mix, so this goes
            // back to the events: after "r3" no "f3" may follow.
            for (size_t at = 0; at < record.events.size(); ++at)
                if (record.events[at][0] == 'r')
                    for (size_t later = at + 1; later < record.events.size(); ++later)
                        EXPECT_NE(record.events[later], "f" + record.events[at].substr(1)) << what;
            EXPECT_EQ(record.overlappingFilters, 0) << what;
            EXPECT_EQ(record.filtersOffTheCallingThread, 0) << what;
            // The bound is one file more than the jobs: with 3 jobs, at most 4 files in memory,
            // and at most 4 begun but not yet reported.
            EXPECT_LE(record.mostInMemory, int(jobs + 1)) << what;
            EXPECT_LE(record.mostHeld, int(jobs + 1)) << what;
            EXPECT_EQ(record.inMemory.load(), 0) << what;
        }
    }
}

TEST(ApplyBatchTest, AFileReadyForThePluginGoesBeforeTheReports) {
    // Every file is read before the first filter ends, and each file's finish is over before
    // the next filter ends: the filters still come back to back, the reports after them.
    const size_t count = 6;
    std::atomic<size_t> prepared{0};
    std::vector<std::atomic<int>> finished(count);
    std::vector<std::string> events;
    // Gives up after 20000 sleeps of 500 microseconds, at least 10 seconds, so that a schedule
    // which never meets the condition cannot hang the test.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int waited = 0; waited < 20000 && !done(); ++waited)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    };
    BatchStages stages;
    stages.prepare = [&](size_t) {
        prepared += 1;
        return 1;
    };
    stages.filter = [&](size_t file) {
        events.push_back("f" + std::to_string(file));
        // The first filter holds the calling thread until all six files are prepared. Each later
        // one holds it until the file before is finished, so that file's report is already due
        // when the next filter is ready: the choice under test.
        if (file == 0)
            waitFor([&] { return prepared.load() == count; });
        else
            waitFor([&] { return finished[file - 1].load() == 1; });
        return 1;
    };
    stages.finish = [&](size_t file) { finished[file] = 1; };
    stages.report = [&](size_t file) { events.push_back("r" + std::to_string(file)); };
    // As many jobs as files, because the first filter waits for all of them to be prepared at
    // once.
    RunBatch(count, count, stages);
    std::vector<std::string> expected;
    for (const char* kind : {"f", "r"})
        for (size_t file = 0; file < count; ++file)
            expected.push_back(kind + std::to_string(file));
    EXPECT_EQ(events, expected);
}

TEST(ApplyBatchTest, OneJobRunsEachFileToTheEndInTurn) {
    std::vector<std::string> events;
    BatchStages stages;
    stages.prepare = [&](size_t file) {
        events.push_back("p" + std::to_string(file));
        return file != 1 ? 1 : 0;
    };
    stages.filter = [&](size_t file) {
        events.push_back("f" + std::to_string(file));
        return file != 2 ? 1 : 0;
    };
    stages.finish = [&](size_t file) { events.push_back("w" + std::to_string(file)); };
    stages.report = [&](size_t file) { events.push_back("r" + std::to_string(file)); };
    RunBatch(4, 1, stages);
    // File 1 fails its prepare and goes straight to its report; file 2 fails its filter and has no
    // "w2". With one job no file is prepared ahead: "p1" comes only after "r0".
    EXPECT_EQ(events, (std::vector<std::string>{"p0", "f0", "w0", "r0", "p1", "r1", "p2", "f2",
                                                "r2", "p3", "f3", "w3", "r3"}));
    EXPECT_GE(DefaultJobCount(), 1u);
}

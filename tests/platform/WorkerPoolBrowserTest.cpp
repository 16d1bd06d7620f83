// The kept threads of the browser page's threaded module, built natively: none is had before
// they are started; once running, each start hands its work to as many as it asks for, at most
// those started, all of them running side by side; and after FinishWorkers every run is over.
#include "platform/WorkerPool.h"
#include "platform/WorkerPoolBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {
constexpr int32_t kThreads = 3;

struct Tally {
    std::atomic<int32_t> runs{0};
    std::atomic<int32_t> arrived{0};
    int32_t expected = 0; // runs that must all have begun before any returns
};

void CountRun(void* context) {
    static_cast<Tally*>(context)->runs += 1;
}

// Returns only once every run of the group has begun: the runs are side by side.
void MeetTheOthers(void* context) {
    auto* tally = static_cast<Tally*>(context);
    tally->arrived += 1;
    while (tally->arrived.load() < tally->expected)
        YieldToOtherThreads();
    tally->runs += 1;
}

// Starts the threads and waits until every one is running; a thread still starting is no worker
// to be had.
void StartKeptThreads() {
    ASSERT_EQ(PrestartWorkerThreads(kThreads), kThreads);
    while (CountWorkerThreads() < kThreads)
        YieldToOtherThreads();
}
} // namespace

TEST(KeptThreadsTest, NoWorkerBeforeAnyThreadIsStarted) {
    Tally tally;
    WorkerGroup group;
    EXPECT_EQ(StartWorkers(&group, 2, CountRun, &tally), 0);
    FinishWorkers(&group);
    EXPECT_EQ(tally.runs.load(), 0);
}

TEST(KeptThreadsTest, EachStartRunsItsWorkOnAsManyAsItAsksForAtMostTheThreads) {
    StartKeptThreads();
    for (int32_t count : {1, 2, kThreads, kThreads + 2, 0}) {
        Tally tally;
        WorkerGroup group;
        int64_t runsBefore = CountWorkerRuns();
        int32_t started = StartWorkers(&group, count, CountRun, &tally);
        FinishWorkers(&group);
        EXPECT_EQ(started, std::min(count, kThreads));
        EXPECT_EQ(tally.runs.load(), started);
        EXPECT_EQ(CountWorkerRuns() - runsBefore, started);
        EXPECT_EQ(CountWorkerThreads(), kThreads);
    }
}

TEST(KeptThreadsTest, TheWorkersOfAStartRunSideBySide) {
    StartKeptThreads();
    Tally tally;
    tally.expected = kThreads;
    WorkerGroup group;
    ASSERT_EQ(StartWorkers(&group, kThreads, MeetTheOthers, &tally), kThreads);
    FinishWorkers(&group);
    EXPECT_EQ(tally.runs.load(), kThreads);
}

TEST(KeptThreadsTest, ThreadsAreKeptForStartAfterStart) {
    StartKeptThreads();
    EXPECT_EQ(PrestartWorkerThreads(kThreads), kThreads);
    EXPECT_EQ(PrestartWorkerThreads(kMaxWorkerCount + 5), kMaxWorkerCount);
    while (CountWorkerThreads() < kMaxWorkerCount)
        YieldToOtherThreads();
    int32_t total = 0;
    Tally tally;
    for (int32_t round = 0; round < 200; ++round) {
        WorkerGroup group;
        total += StartWorkers(&group, 1 + round % kMaxWorkerCount, CountRun, &tally);
        FinishWorkers(&group);
        EXPECT_EQ(tally.runs.load(), total);
    }
    EXPECT_EQ(CountWorkerThreads(), kMaxWorkerCount);
}

// The workers of the platform layer: each started worker runs its work once and has returned
// when FinishWorkers does; none is had when the hooks refuse them; and on POSIX systems a
// worker blocks every signal, so that the host's signals reach the host's own threads.
#include "platform/WorkerPool.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace {
struct Tally {
    std::atomic<int> runs{0};
    std::atomic<int> unblockedSignals{0};
};

void CountRun(void* context) {
    auto* tally = static_cast<Tally*>(context);
#if !defined(_WIN32)
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGCHLD, SIGPIPE})
        if (!sigismember(&mask, signal))
            tally->unblockedSignals += 1;
#endif
    tally->runs += 1;
}

class WorkerPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
    }
    void TearDown() override {
        ResetPlatformHooks();
    }
};
} // namespace

TEST_F(WorkerPoolTest, EachWorkerRunsOnceAndIsFinishedAfterFinishWorkers) {
    for (int32_t count : {1, 2, 5, kMaxWorkerCount, kMaxWorkerCount + 3}) {
        Tally tally;
        WorkerGroup group;
        int32_t started = StartWorkers(&group, count, CountRun, &tally);
        FinishWorkers(&group);
        EXPECT_EQ(started, std::min(count, kMaxWorkerCount));
        EXPECT_EQ(tally.runs.load(), started);
        EXPECT_EQ(tally.unblockedSignals.load(), 0);
    }
}

TEST_F(WorkerPoolTest, NoWorkerWhenNoneIsAskedForOrCanBeHad) {
    Tally tally;
    WorkerGroup group;
    EXPECT_EQ(StartWorkers(&group, 0, CountRun, &tally), 0);
    FinishWorkers(&group);
    g_platformHooks.failWorkers = 1;
    EXPECT_EQ(StartWorkers(&group, 4, CountRun, &tally), 0);
    FinishWorkers(&group);
    EXPECT_EQ(tally.runs.load(), 0);
    EXPECT_GE(CountProcessors(), 1);
}

#if !defined(_WIN32)
TEST_F(WorkerPoolTest, TheCallersSignalMaskIsKept) {
    sigset_t before, after, one;
    sigemptyset(&one);
    sigaddset(&one, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &one, &before);
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    Tally tally;
    WorkerGroup group;
    StartWorkers(&group, 3, CountRun, &tally);
    FinishWorkers(&group);
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}
#endif

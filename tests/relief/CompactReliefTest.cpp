// The compact relief and its stages on workers: written out in the plain layout, every map must
// be the plain reference's, with any number of workers, none had, and on repeated runs.
#include "relief/CompactRelief.h"
#include "platform/Platform.h"
#include "relief/ReliefPipeline.h"
#include "settings/ReliefSettings.h"
#include "support/ReliefReference.h"
#include "support/TestSupport.h"
#include "support/WorkBitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {
class CompactReliefTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
    }
    void TearDown() override {
        ResetPlatformHooks();
    }
};

class CompactReliefWorkersTest : public CompactReliefTest,
                                 public ::testing::WithParamInterface<int> {};
} // namespace

// Sizes up to 300 with random settings, in range and damaged, on 0 ... 5 workers.
TEST_P(CompactReliefWorkersTest, MatchesTheReference) {
    std::mt19937 random(4400 + GetParam());
    for (int i = 0; i < 120; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings = MakeRandomSettings(random);
        ASSERT_EQ(CompactReliefGray(width, height, settings, GetParam()),
                  ReferenceReliefMap(width, height, settings))
            << width << "x" << height << " radius " << settings.radius << " blur " << settings.blur
            << " degree " << settings.degree << " workers " << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, CompactReliefWorkersTest, ::testing::Values(0, 1, 2, 5));

// Wide rims on larger maps, where most of every pass runs sixteen columns at a time: at the
// default radius and the widest, odd and even sizes, one pass and a few.
TEST_F(CompactReliefTest, WideRimsOnLargerMapsMatchTheReference) {
    const int32_t sizes[][2] = {{640, 480}, {641, 479}, {1152, 864}, {333, 1000}};
    for (const auto& size : sizes) {
        for (ReliefSettings settings :
             {ReliefSettings{36, 12, 80, 1, 60}, ReliefSettings{100, 12, 80, 1, 211},
              ReliefSettings{100, 12, 80, 3, 359}, ReliefSettings{70, 12, 80, 2, 0}}) {
            ASSERT_EQ(CompactReliefGray(size[0], size[1], settings, 2),
                      ReferenceReliefMap(size[0], size[1], settings))
                << size[0] << "x" << size[1] << " radius " << settings.radius << " blur "
                << settings.blur << " degree " << settings.degree;
        }
    }
}

// Thin, short and narrow maps, where the stages have almost no rows or a row no room for its
// record (under 16 pixels), and blurs that run past the pass that changes nothing while later
// passes overlap it.
TEST_F(CompactReliefTest, EdgeSizesAndLongBlursMatchTheReference) {
    const int32_t sizes[][2] = {{1, 1},   {1, 2},   {2, 1},   {1, 700}, {3, 40},
                                {7, 7},   {15, 15}, {15, 90}, {11, 23}, {16, 1},
                                {16, 2},  {16, 3},  {17, 4},  {40, 1},  {300, 2},
                                {16, 90}, {23, 31}, {64, 5},  {50, 50}, {33, 120}};
    for (const auto& size : sizes) {
        for (int32_t blur : {0, 1, 2, 10, 40, 400}) {
            for (int32_t workers : {0, 3}) {
                ReliefSettings settings{9, 12, 80, blur, 75};
                ASSERT_EQ(CompactReliefGray(size[0], size[1], settings, workers),
                          ReferenceSettledReliefMap(size[0], size[1], settings))
                    << size[0] << "x" << size[1] << " blur " << blur << " workers " << workers;
            }
        }
    }
}

// A blur from a damaged file: the stages stop after the first pass that changes nothing, with
// passes behind it already under way, and give the settled map.
TEST_F(CompactReliefTest, HugeBlurStopsWithPassesInFlight) {
    const int32_t sizes[][2] = {{37, 29}, {64, 64}, {90, 41}, {23, 120}};
    for (const auto& size : sizes) {
        for (int32_t workers : {0, 1, 4, 8}) {
            ReliefSettings settings{9, 12, 80, INT32_MAX, 75};
            ASSERT_EQ(CompactReliefGray(size[0], size[1], settings, workers),
                      ReferenceSettledReliefMap(size[0], size[1], settings))
                << size[0] << "x" << size[1] << " workers " << workers;
        }
    }
}

// The workers take the stages first and draw the rows no one else has taken whenever they wait;
// the calling thread draws while it waits. Neither needs the other: a worker alone, or a few
// that the calling thread never helps, finish the same map as a calling thread that waits on
// every row from the start.
TEST_F(CompactReliefTest, WorkersFinishTheMapWithOrWithoutTheCallingThread) {
    const int32_t sizes[][2] = {{16, 40}, {97, 33}, {300, 211}, {1000, 700}};
    for (const auto& size : sizes) {
        for (int32_t blur : {0, 1, 3, 10}) {
            ReliefSettings settings{20, 12, 80, blur, 75};
            std::vector<uint8_t> reference = ReferenceReliefMap(size[0], size[1], settings);
            for (int32_t workers : {1, 2, 5}) {
                for (int waitForRows : {0, 1}) {
                    ASSERT_EQ(CompactReliefGray(size[0], size[1], settings, workers, waitForRows),
                              reference)
                        << size[0] << "x" << size[1] << " blur " << blur << " workers " << workers
                        << (waitForRows ? " waited on" : " not waited on");
                }
            }
        }
    }
}

// Workers that are late (held back before their work begins) leave the calling thread, waiting
// on each row in turn, to draw every band and run every stage itself: the map is final and the
// reference's before any worker begins, and the workers, once let go, find nothing left to do.
TEST_F(CompactReliefTest, CallingThreadFinishesTheMapWhileWorkersAreLate) {
    const int32_t sizes[][2] = {{97, 33}, {300, 211}, {640, 480}};
    for (const auto& size : sizes) {
        for (int32_t blur : {0, 1, 3, 7}) {
            int32_t width = size[0], height = size[1];
            ReliefSettings settings{20, 12, 80, blur, 75};
            std::vector<uint8_t> reference = ReferenceReliefMap(width, height, settings);
            std::vector<uint8_t> block(size_t(WorkBitmapBlockSize(width, height)), 0);
            CompactRelief relief;
            LayOutCompactRelief(&relief, block.data(), width, height, settings.radius,
                                settings.degree, blur);
            __atomic_store_n(&g_platformHooks.holdWorkers, 1, __ATOMIC_RELEASE);
            ReliefRun run;
            StartReliefRun(&run, &relief, blur, 3);
            EXPECT_EQ(run.workers, 3);
            // Should the calling thread wait for the workers, they are let go after a while, so
            // that the test fails instead of hanging.
            std::atomic<int> waited{0}, letGo{0};
            std::thread watchdog([&] {
                for (int i = 0; i < 1000 && waited.load() == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (waited.load() == 0) {
                    letGo.store(1);
                    __atomic_store_n(&g_platformHooks.holdWorkers, 0, __ATOMIC_RELEASE);
                }
            });
            for (int32_t row = 0; row < height; ++row)
                WaitForReliefRow(&run, row);
            waited.store(1);
            watchdog.join();
            EXPECT_EQ(letGo.load(), 0) << width << "x" << height << " blur " << blur
                                       << ": the calling thread waited for the held workers";
            WorkBitmap* plain = CreateWorkBitmap(width, height);
            CopyCompactReliefToBitmap(&relief, plain);
            EXPECT_EQ(ReadReliefGray(plain), reference)
                << width << "x" << height << " blur " << blur << ", workers held";
            __atomic_store_n(&g_platformHooks.holdWorkers, 0, __ATOMIC_RELEASE);
            FinishReliefRun(&run);
            CopyCompactReliefToBitmap(&relief, plain);
            EXPECT_EQ(ReadReliefGray(plain), reference)
                << width << "x" << height << " blur " << blur << ", workers let go";
            ReleaseWorkBitmap(plain);
        }
    }
}

// The same settings twice with many workers, and once with none to be had: the same bytes.
TEST_F(CompactReliefTest, RepeatedAndWorkerlessRunsGiveTheSameBytes) {
    ReliefSettings settings{30, 12, 80, 10, 200};
    std::vector<uint8_t> first = CompactReliefGray(301, 257, settings, 8);
    int32_t started = g_platformHooks.workersStarted;
    EXPECT_GT(started, 1);
    EXPECT_EQ(CompactReliefGray(301, 257, settings, 8), first);
    g_platformHooks.failWorkers = 1;
    EXPECT_EQ(CompactReliefGray(301, 257, settings, 8), first);
    EXPECT_EQ(g_platformHooks.workersStarted, 2 * started);
    EXPECT_EQ(first, ReferenceReliefMap(301, 257, settings));
}

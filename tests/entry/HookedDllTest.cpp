// The plug-in's test build, TUVANEL_hooked.dll, loaded as a host loads it: the platform hooks
// inside it refuse memory blocks and count them, so sizes that would take gigabytes, missing
// memory and hundreds of runs in one process can be checked through the real exports.
#include "entry/FilterProc.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

namespace {
using FilterTestHooksFunction = PlatformHooks* (*)();

class HookedDllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryA("TUVANEL_hooked.dll");
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        filter = reinterpret_cast<FilterProcFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "FilterProc")));
        auto hooksOf = reinterpret_cast<FilterTestHooksFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "FilterTestHooks")));
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(hooksOf, nullptr);
        hooks = hooksOf();
        ResetHooks();
    }
    void TearDown() override {
        if (module != nullptr)
            FreeLibrary(module);
    }
    // The DLL's record, cleared the way this executable's own record is cleared.
    void ResetHooks() {
        ResetPlatformHooks();
        *hooks = g_platformHooks;
    }
    int32_t Run(const TestImage& image) {
        StartInMemoryHost(host, image);
        FilterImageInfo info{image.width, image.height};
        return filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    int32_t RunSize(int32_t width, int32_t height) {
        StartInMemoryHost(host, TestImage{});
        FilterImageInfo info{width, height};
        return filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    void WriteSettings(const ReliefSettings& settings) {
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(settings));
    }
    HMODULE module = nullptr;
    FilterProcFunction filter = nullptr;
    PlatformHooks* hooks = nullptr;
    TemporaryFolder folder;
    InMemoryHost host;
};

// Commit charge and resident memory of this process, in bytes.
struct ProcessMemory {
    size_t committed;
    size_t resident;
};

ProcessMemory MeasureProcessMemory() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    // Windows reports the commit charge in both fields; Wine only in PagefileUsage.
    size_t committed = counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage
                                                                      : counters.PagefileUsage;
    return ProcessMemory{committed, counters.WorkingSetSize};
}

constexpr int32_t kWidest = (INT32_MAX - 100) / 9; // 9 x width + 100 is exactly INT32_MAX
constexpr int32_t kTallest = (INT32_MAX - 40) / 4; // width 1: stride 4
} // namespace

TEST_F(HookedDllTest, SizesAtThirtyTwoBitsAskForExactlyTheirBlocksOrNothing) {
    // Every block above 1 MB is refused, so a size that is accepted shows the block it would have
    // had by the request that failed, and a refused size asks for no block at all.
    struct Case {
        int32_t width, height;
        int32_t failingBlock;  // 0: the size limit refuses the first large block
        int64_t lastBlockSize; // -1: no block asked for
    } cases[] = {
        {kWidest, 0, 0, 6 * int64_t{kWidest} + 100}, // scratch 9 x w + 100 = INT32_MAX
        {kWidest + 1, 0, 0, -1},
        {1, kTallest, 0, 4 * int64_t{kTallest} + 40}, // the map: 2147483644 bytes
        {1, kTallest + 1, 0, -1},
        {1000, 715827, 0, 3000 * int64_t{715827} + 40}, // stride 3000
        {1000, 715828, 0, -1},
        {0, INT32_MAX, 2, 40}, // zero-area map, header only
        {46341, 46341, 0, -1},
        {INT32_MAX, INT32_MAX, 0, -1},
        {INT32_MAX, 0, 0, -1},
        {-1, 0, 0, -1},
        {0, -1, 0, -1},
        {INT32_MIN, INT32_MIN, 0, -1},
        {-5, 100, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ResetHooks();
        hooks->blockSizeLimit = 1 << 20;
        hooks->failBlockNumber = c.failingBlock;
        EXPECT_EQ(RunSize(c.width, c.height), 0);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(hooks->lastBlockSize, c.lastBlockSize);
        EXPECT_EQ(hooks->blocksObtained, hooks->blocksReleased);
    }
    ResetHooks();
    EXPECT_EQ(RunSize(0, 0), 1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(hooks->blocksObtained, 3);
    EXPECT_EQ(hooks->blocksReleased, 3);
}

TEST_F(HookedDllTest, MissingMemoryCallsNoRowFunctionAndReleasesEverything) {
    std::mt19937 random(11);
    const int32_t sizes[][2] = {{9, 6}, {0, 4}, {131, 1}, {1, 77}};
    for (const auto& size : sizes) {
        TestImage image = MakeRandomImage(size[0], size[1], random);
        // Blocks in order: row buffer, relief map, scratch.
        for (int32_t failing = 1; failing <= 3; ++failing) {
            SCOPED_TRACE(testing::Message()
                         << size[0] << " x " << size[1] << ", block " << failing);
            ResetHooks();
            hooks->failBlockNumber = failing;
            EXPECT_EQ(Run(image), 0);
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(hooks->blocksObtained, failing - 1);
            EXPECT_EQ(hooks->blocksReleased, failing - 1);
        }
    }
}

TEST_F(HookedDllTest, AMegabyteSettingsFileIsReadForItsTwentyBytesOnly) {
    std::vector<uint8_t> megabyte(1 << 20, 0xEE);
    const std::vector<uint8_t> head = EncodeSettings({10, 0, 50, 3, 270});
    std::copy(head.begin(), head.end(), megabyte.begin());
    WriteFileBytesAt(folder.directory + "tuvanel.dat", megabyte);
    std::mt19937 random(12);
    TestImage image = MakeRandomImage(41, 29, random);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(hooks->bytesRead, 20);
    EXPECT_EQ(host.output.bytes, ReferenceFilter(image, {10, 0, 50, 3, 270}).bytes);
}

TEST_F(HookedDllTest, HundredsOfRunsLeakNothing) {
    // Random sizes and settings, a blur that runs until the map settles, and now and then a
    // memory block refused. The first runs warm the heaps up; after them the process may not
    // grow, by far less than the maps it obtains and releases in the measured runs.
    std::mt19937 random(20260101);
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    const int kWarmUpRuns = 60;
    const int kRuns = 600;
    ProcessMemory before{};
    int64_t bytesMeasured = 0;
    int failures = 0;
    ResetHooks();
    for (int run = 0; run < kRuns; ++run) {
        if (run == kWarmUpRuns)
            before = MeasureProcessMemory();
        ReliefSettings settings = MakeRandomSettings(random);
        int32_t largest = 700;
        if (pick(0, 9) == 0) {
            settings.blur = INT32_MAX;
            largest = 64;
        }
        WriteSettings(settings);
        int32_t width = pick(0, largest);
        int32_t height = pick(0, largest);
        int32_t failing = pick(0, 3) == 0 ? pick(1, 3) : 0;
        hooks->failBlockNumber = failing;
        TestImage image = MakeRandomImage(width, height, random);
        int32_t result = Run(image);
        ASSERT_EQ(result, failing == 0 ? 1 : 0) << "run " << run;
        ASSERT_EQ(host.calls.size(), failing == 0 ? size_t(2 * height) : 0u) << "run " << run;
        if (failing != 0)
            ++failures;
        if (run >= kWarmUpRuns && failing == 0)
            bytesMeasured += 6 * int64_t{width} + 100 + 9 * int64_t{width} + 100 +
                             ((24 * int64_t{width} + 31) / 32) * 4 * height + 40;
    }
    ProcessMemory after = MeasureProcessMemory();
    EXPECT_GT(hooks->blocksObtained, 2 * kRuns);
    EXPECT_EQ(hooks->blocksObtained, hooks->blocksReleased);
    EXPECT_GT(failures, kRuns / 8);

    const int64_t tolerance = 8 << 20;
    ASSERT_GT(bytesMeasured, 8 * tolerance) << "the runs must obtain far more than the tolerance";
    EXPECT_LT(int64_t(after.committed) - int64_t(before.committed), tolerance)
        << "committed " << before.committed << " -> " << after.committed << " bytes, "
        << bytesMeasured << " bytes obtained and released";
    EXPECT_LT(int64_t(after.resident) - int64_t(before.resident), tolerance)
        << "resident " << before.resident << " -> " << after.resident << " bytes";
}

// Through the DLL's own hooks: runs made to take workers at any size, and runs whose workers
// cannot be had, give the reference's bytes; the pool's work items are all finished at return.
TEST_F(HookedDllTest, RunsOnWorkersAndWithoutThemMatchTheReference) {
    std::mt19937 random(909);
    for (int32_t wanted : {1, 3, 8}) {
        for (int32_t fail : {0, 1}) {
            for (int i = 0; i < 25; ++i) {
                ResetHooks();
                hooks->workersWanted = wanted;
                hooks->failWorkers = fail;
                int32_t width, height;
                MakeRandomSize(random, &width, &height);
                ReliefSettings settings = MakeRandomSettings(random);
                WriteSettings(settings);
                TestImage image = MakeRandomImage(width + 15, height, random);
                ASSERT_EQ(Run(image), 1);
                std::vector<uint8_t> gray =
                    ReferenceSettledReliefMap(image.width, image.height, settings);
                ASSERT_EQ(host.output.bytes, ReferenceBlend(image, gray, settings.tone).bytes)
                    << image.width << "x" << height << " workers " << wanted << " fail " << fail;
                ASSERT_EQ(host.calls.size(), size_t(2 * height));
                // A run with tone 0 draws no relief and takes no worker.
                EXPECT_EQ(hooks->workersStarted, fail || settings.tone == 0 ? 0 : wanted);
                EXPECT_EQ(hooks->blocksObtained, hooks->blocksReleased);
            }
        }
    }
}

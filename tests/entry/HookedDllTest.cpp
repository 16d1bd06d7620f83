// The plug-in's test build, TUVANEL_hooked.dll, loaded as a host loads it: hundreds of runs in
// one process, with memory blocks refused now and then through the hooks inside it, leave the
// process no larger. The FilterProc contract, block counts and refused sizes included, is
// checked on this DLL by the contract suite (FilterProcContractTest).
#include "entry/FilterContract.h"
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

} // namespace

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

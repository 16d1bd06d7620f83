// The FilterProc contract as a host sees it, checked on every target of the build: the core linked
// in and, in the Windows build, TUVANEL.dll and TUVANEL_hooked.dll loaded as a host loads them.
// Call order and arguments, output bytes against the reference, sizes, null pointers, damaged
// settings; and, where the target's platform hooks can be reached, its memory blocks.
#include "entry/FilterLimits.h"
#include "support/FilterTargets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {
// Every fixture of the suite: one target opened for the test, a settings folder and the
// in-memory host.
class FilterProcContractFixture : public ::testing::Test {
  protected:
    virtual const FilterTarget& Target() const = 0;

    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(OpenFilterTarget(Target(), &target, &reason)) << reason;
        ResetHooks();
    }
    void TearDown() override {
        CloseFilterTarget(&target);
        ResetPlatformHooks();
    }
    // The target's hook record (null when it has none), and clearing it.
    PlatformHooks* Hooks() const {
        return target.hooks;
    }
    void ResetHooks() {
        ResetTargetHooks(target);
    }
    void WriteSettings(const ReliefSettings& settings) {
        WriteFileBytesAt(folder.directory + kSettingsFileName, EncodeSettings(settings));
    }
    int32_t Run(const TestImage& image) {
        StartInMemoryHost(host, image);
        FilterImageInfo info{image.width, image.height};
        return target.filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    // A run of a size no image is made for: the row functions must not be called.
    int32_t RunSize(int32_t width, int32_t height) {
        StartInMemoryHost(host, TestImage{});
        FilterImageInfo info{width, height};
        return target.filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    // One run on a random image with random settings from the file, against the reference and
    // the contract's call order.
    void ExpectRunMatchesReference(int32_t width, int32_t height, std::mt19937& random) {
        ReliefSettings settings = MakeRandomSettings(random);
        WriteSettings(settings);
        TestImage image = MakeRandomImage(width, height, random);
        ASSERT_EQ(Run(image), 1);
        ASSERT_EQ(host.output.bytes, ReferenceFilter(image, settings).bytes)
            << width << "x" << height << " radius " << settings.radius << " tone " << settings.tone
            << " blur " << settings.blur << " degree " << settings.degree;
        std::string fault;
        ASSERT_TRUE(RowCallsFollowTheContract(host.calls, width, height, &fault))
            << width << "x" << height << ": " << fault;
    }

    OpenedFilterTarget target = {};
    TemporaryFolder folder;
    InMemoryHost host;
};

// The cases every target runs.
class FilterProcContractTest : public FilterProcContractFixture,
                               public ::testing::WithParamInterface<FilterTarget> {
  protected:
    const FilterTarget& Target() const override {
        return GetParam();
    }
};

// The cases that count or refuse the target's memory blocks: the targets with hooks.
class FilterProcHooksTest : public FilterProcContractTest {};

// The whole run against the reference on thousands of sizes and settings: target x seed.
class FilterProcRandomTest : public FilterProcContractFixture,
                             public ::testing::WithParamInterface<std::tuple<FilterTarget, int>> {
  protected:
    const FilterTarget& Target() const override {
        return std::get<0>(GetParam());
    }
};

TestImage Blank(int32_t width, int32_t height) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bytes.assign(size_t(width) * height * 3, 77);
    return image;
}

std::string TargetName(const ::testing::TestParamInfo<FilterTarget>& info) {
    return info.param.name;
}

std::string TargetAndSeedName(const ::testing::TestParamInfo<std::tuple<FilterTarget, int>>& info) {
    return std::string(std::get<0>(info.param).name) + "Seed" +
           std::to_string(std::get<1>(info.param));
}

constexpr int32_t kWidest = (INT32_MAX - 100) / 9; // 9 x width + 100 is exactly INT32_MAX
constexpr int32_t kTallest = (INT32_MAX - 40) / 4; // width 1: stride 4
} // namespace

INSTANTIATE_TEST_SUITE_P(Targets, FilterProcContractTest, ::testing::ValuesIn(FilterTargets()),
                         TargetName);
INSTANTIATE_TEST_SUITE_P(Targets, FilterProcHooksTest, ::testing::ValuesIn(HookedFilterTargets()),
                         TargetName);
INSTANTIATE_TEST_SUITE_P(Targets, FilterProcRandomTest,
                         ::testing::Combine(::testing::ValuesIn(FilterTargets()),
                                            ::testing::Range(0, 8)),
                         TargetAndSeedName);

TEST_P(FilterProcContractTest, RowsGoGetThenPutInOrderWithTheirArguments) {
    std::mt19937 random(7);
    TestImage image = MakeRandomImage(7, 5, random);
    ASSERT_EQ(Run(image), 1);
    std::string fault;
    EXPECT_TRUE(RowCallsFollowTheContract(host.calls, 7, 5, &fault)) << fault;
}

TEST_P(FilterProcContractTest, TheAsymmetricFixtureGivesTheWorkedResult) {
    // radius 2, tone 100, blur 1, degree 30 on 9 x 6: R = 3 round the centre (4, 3), the inner
    // edge at distance 1. The drawn rim, row by row from the top (row 0 and columns 0, 1, 7 and 8
    // lie outside the disc, the centre pixel inside the inner edge):
    //   128 128 128 128 128 128 128 128 128
    //   128 128 221 196 161 125 101 128 128
    //   128 128 234 221 161 101  76 128 128
    //   128 128 200 200 128  40  40 128 128
    //   128 128 164 140  80  20   5 128 128
    //   128 128 140 114  80  44  20 128 128
    // then one causal pass over rows 1 ... 4 and columns 1 ... 7, each window (sum + 4) / 9 of
    // the values already smoothed above and to the left: (1, 1) is (7 x 128 + 221 + 234 + 4) / 9
    // = 150, and so on.
    const uint8_t relief[6][9] = {
        {128, 128, 128, 128, 128, 128, 128, 128, 128},
        {128, 150, 170, 170, 147, 122, 116, 121, 128},
        {128, 155, 181, 175, 138, 101, 97, 113, 128},
        {128, 149, 166, 152, 108, 70, 78, 104, 128},
        {128, 140, 144, 125, 88, 57, 70, 101, 128},
        {128, 128, 140, 114, 80, 44, 20, 128, 128},
    };
    const ReliefSettings settings = {2, 12, 100, 1, 30};
    std::vector<uint8_t> gray(&relief[0][0], &relief[0][0] + 54);
    ASSERT_EQ(ReferenceReliefMap(9, 6, settings), gray) << "the reference itself";

    const TestImage fixture = MakeAsymmetricFixture();
    const std::vector<uint8_t> expected = ReferenceBlend(fixture, gray, settings.tone).bytes;
    // The fixture is built so that the usual slips cannot go unseen.
    std::vector<uint8_t> mirrored = expected, flipped = expected, swapped = expected;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            for (int k = 0; k < 3; ++k) {
                mirrored[(y * 9 + x) * 3 + k] = expected[(y * 9 + 8 - x) * 3 + k];
                flipped[(y * 9 + x) * 3 + k] = expected[((5 - y) * 9 + x) * 3 + k];
                swapped[(y * 9 + x) * 3 + k] = expected[(y * 9 + x) * 3 + 2 - k];
            }
    ASSERT_NE(mirrored, expected);
    ASSERT_NE(flipped, expected);
    ASSERT_NE(swapped, expected);

    WriteSettings(settings);
    ASSERT_EQ(Run(fixture), 1);
    EXPECT_EQ(host.output.bytes, expected);
    // Pixel (2, 2) by hand: relief 181, e = (53 x 100) / 128 = 41; the source (21, 120, 230)
    // becomes ((181 x 41 + 21 x 59) / 100, ...) = (86, 145, 209).
    const uint8_t* pixel = &host.output.bytes[(2 * 9 + 2) * 3];
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), (std::vector<uint8_t>{86, 145, 209}));
}

TEST_P(FilterProcContractTest, OutputMatchesTheReference) {
    std::mt19937 random(1234);
    for (int i = 0; i < 150; ++i) {
        int32_t width = std::uniform_int_distribution<int32_t>(0, 60)(random);
        int32_t height = std::uniform_int_distribution<int32_t>(0, 60)(random);
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

TEST_P(FilterProcContractTest, RunsMatchTheReferenceInOrder) {
    std::mt19937 random(42);
    for (int i = 0; i < 400; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        if (i % 50 == 0)
            width = 0;
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

TEST_P(FilterProcRandomTest, OutputMatchesTheReferenceOnSizesUpToThreeHundred) {
    std::mt19937 random(5200 + std::get<1>(GetParam()));
    for (int i = 0; i < 150; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

TEST_P(FilterProcContractTest, DamagedSettingsCompleteTheRun) {
    std::mt19937 random(46341);
    TestImage image = MakeRandomImage(53, 47, random);
    for (const ReliefSettings& settings : DamagedSettingsCases()) {
        SCOPED_TRACE(testing::Message()
                     << "radius " << settings.radius << " reserved " << settings.reserved
                     << " tone " << settings.tone << " blur " << settings.blur << " degree "
                     << settings.degree);
        WriteSettings(settings);
        ASSERT_EQ(Run(image), 1);
        std::vector<uint8_t> gray = ReferenceSettledReliefMap(53, 47, settings);
        EXPECT_EQ(host.output.bytes, ReferenceBlend(image, gray, settings.tone).bytes);
        EXPECT_EQ(host.calls.size(), 2u * 47u);
        if (Hooks() != nullptr)
            EXPECT_EQ(Hooks()->blocksObtained, Hooks()->blocksReleased);
    }
}

TEST_P(FilterProcContractTest, DefaultsWhenNoFileAndWorkedPixel) {
    // 3 x 3 image with the defaults: R = 1, inner = -35, so the whole map is flat and the image
    // passes through; 101 x 101 and 100 x 100 images have rim pixels that must change.
    std::mt19937 random(99);
    TestImage small = MakeRandomImage(3, 3, random);
    ASSERT_EQ(Run(small), 1);
    EXPECT_EQ(host.output.bytes, small.bytes);

    for (int32_t side : {101, 100}) {
        TestImage large = MakeRandomImage(side, side, random);
        ASSERT_EQ(Run(large), 1);
        EXPECT_EQ(host.output.bytes, ReferenceFilter(large, kDefaultSettings).bytes) << side;
        EXPECT_NE(host.output.bytes, large.bytes) << side;
    }
}

TEST_P(FilterProcContractTest, ToneZeroPassesEveryRowThrough) {
    WriteSettings({36, 12, 0, 3, 60});
    std::mt19937 random(5);
    TestImage image = MakeRandomImage(121, 80, random);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, image.bytes);
}

TEST_P(FilterProcContractTest, EmptyImagesCallOnlyWhatTheirRowsNeed) {
    // No rows: no call. No columns: each row still fetched and stored, pixels 0 to -1.
    const int32_t sizes[][2] = {{5, 0}, {7, 0}, {0, 0}, {0, 3}, {0, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        ASSERT_EQ(Run(Blank(size[0], size[1])), 1);
        std::string fault;
        EXPECT_TRUE(RowCallsFollowTheContract(host.calls, size[0], size[1], &fault)) << fault;
    }
}

TEST_P(FilterProcContractTest, HostileSizesCallNothing) {
    // Negative, huge, and just past the 32-bit block sizes: 9 x width + 100 for the scratch row,
    // stride x height + 40 for the map (stride 4 for width 1, 3000 for width 1000).
    const int32_t sizes[][2] = {{-1, 1},
                                {1, -1},
                                {-1, -1},
                                {-1, 5},
                                {5, -1},
                                {INT32_MIN, 0},
                                {0, INT32_MIN},
                                {INT32_MIN, INT32_MIN},
                                {INT32_MAX, 1},
                                {1, INT32_MAX},
                                {INT32_MAX, INT32_MAX},
                                {kWidest + 1, 0},
                                {kWidest + 1, 1},
                                {1, kTallest + 1},
                                {1000, 715828},
                                {46341, 46341},
                                {65536, 65536},
                                {100000, 100000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        ResetHooks();
        EXPECT_EQ(RunSize(size[0], size[1]), 0);
        EXPECT_TRUE(host.calls.empty());
        if (Hooks() != nullptr)
            EXPECT_EQ(Hooks()->blocksObtained, 0);
    }
}

TEST_P(FilterProcContractTest, NullPointersAreRefused) {
    EXPECT_TRUE(NullArgumentsAreRefused(target.filter, host, folder.directory));
}

namespace {
int32_t g_otherGetCalls = 0;
RowProc* g_getLocation = nullptr;

int32_t OtherGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    ++g_otherGetCalls;
    return HostGetRow(row, first, last, buffer, mode);
}

// Points the host's get location at another function after the first row.
int32_t SwitchingGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    *g_getLocation = OtherGetRow;
    return HostGetRow(row, first, last, buffer, mode);
}
} // namespace

TEST_P(FilterProcContractTest, FunctionAddressesAreReadAtEveryCall) {
    TestImage image = Blank(3, 4);
    StartInMemoryHost(host, image);
    host.getRow = SwitchingGetRow;
    g_getLocation = &host.getRow;
    g_otherGetCalls = 0;
    FilterImageInfo info{3, 4};
    ASSERT_EQ(target.filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 1);
    EXPECT_EQ(g_otherGetCalls, 3);
}

TEST_P(FilterProcHooksTest, SizesAtThirtyTwoBitsAskForExactlyTheirBlocksOrNothing) {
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
        Hooks()->blockSizeLimit = 1 << 20;
        Hooks()->failBlockNumber = c.failingBlock;
        EXPECT_EQ(RunSize(c.width, c.height), 0);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(Hooks()->lastBlockSize, c.lastBlockSize);
        EXPECT_EQ(Hooks()->blocksObtained, Hooks()->blocksReleased);
    }
    ResetHooks();
    EXPECT_EQ(RunSize(0, 0), 1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(Hooks()->blocksObtained, 3);
    EXPECT_EQ(Hooks()->blocksReleased, 3);
}

TEST_P(FilterProcHooksTest, MissingMemoryCallsNoRowFunctionAndReleasesEverything) {
    std::mt19937 random(11);
    const int32_t sizes[][2] = {{9, 6}, {0, 4}, {131, 1}, {1, 77}};
    for (const auto& size : sizes) {
        TestImage image = MakeRandomImage(size[0], size[1], random);
        // Blocks in order: row buffer, relief map, scratch.
        for (int32_t failing = 1; failing <= 3; ++failing) {
            SCOPED_TRACE(testing::Message()
                         << size[0] << " x " << size[1] << ", block " << failing);
            ResetHooks();
            Hooks()->failBlockNumber = failing;
            EXPECT_EQ(Run(image), 0);
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(Hooks()->blocksObtained, failing - 1);
            EXPECT_EQ(Hooks()->blocksReleased, failing - 1);
        }
        ResetHooks();
        ASSERT_EQ(Run(image), 1);
        EXPECT_EQ(Hooks()->blocksObtained, 3);
        EXPECT_EQ(Hooks()->blocksReleased, 3);
    }
}

TEST_P(FilterProcHooksTest, PeakMemoryIsTheMapTheRowBufferAndTheScratchBlock) {
    // No other block, and none of image size: at the peak, while the map is drawn and smoothed,
    // stride x height + 40, 6 x width + 100 and 9 x width + 100 bytes are in use, and nothing
    // once the run returns.
    const int32_t sizes[][2] = {{1, 1}, {37, 23}, {300, 7}, {64, 200}};
    for (const auto& size : sizes) {
        for (ReliefSettings settings : {kDefaultSettings, ReliefSettings{100, 12, 0, 10, 60}}) {
            WriteSettings(settings);
            ResetHooks();
            ASSERT_EQ(Run(Blank(size[0], size[1])), 1);
            int64_t width = size[0];
            EXPECT_EQ(Hooks()->peakBytesInUse,
                      WorkBitmapBlockSize(size[0], size[1]) + (6 * width + 100) + (9 * width + 100))
                << size[0] << "x" << size[1];
            EXPECT_EQ(Hooks()->bytesInUse, 0);
        }
    }
}

namespace {
// The target's block counts as the host's first getRow finds them; -1 until that call.
const PlatformHooks* g_countedHooks = nullptr;
int32_t g_obtainedAtFirstRow = -1;
int32_t g_releasedAtFirstRow = -1;
int64_t g_bytesInUseAtFirstRow = -1;

int32_t CountingGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    if (g_obtainedAtFirstRow < 0) {
        g_obtainedAtFirstRow = g_countedHooks->blocksObtained;
        g_releasedAtFirstRow = g_countedHooks->blocksReleased;
        g_bytesInUseAtFirstRow = g_countedHooks->bytesInUse;
    }
    return HostGetRow(row, first, last, buffer, mode);
}
} // namespace

TEST_P(FilterProcHooksTest, TheScratchBlockIsReleasedBeforeTheFirstRow) {
    // Row buffer, map and scratch block obtained, the scratch block released: what stays in use
    // through the rows is the row buffer and the map, for every tone and at every width, narrow
    // maps (under 16 pixels) and those of no column included.
    const int32_t sizes[][2] = {{9, 6}, {15, 40}, {40, 31}, {0, 3}};
    for (const auto& size : sizes) {
        for (int32_t tone : {0, 80}) {
            SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " tone " << tone);
            WriteSettings({20, 12, tone, 10, 60});
            ResetHooks();
            StartInMemoryHost(host, Blank(size[0], size[1]));
            host.getRow = CountingGetRow;
            g_countedHooks = Hooks();
            g_obtainedAtFirstRow = g_releasedAtFirstRow = -1;
            g_bytesInUseAtFirstRow = -1;
            FilterImageInfo info{size[0], size[1]};
            ASSERT_EQ(target.filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()),
                      1);
            EXPECT_EQ(g_obtainedAtFirstRow, 3);
            EXPECT_EQ(g_releasedAtFirstRow, 1);
            EXPECT_EQ(g_bytesInUseAtFirstRow,
                      (6 * int64_t{size[0]} + 100) + WorkBitmapBlockSize(size[0], size[1]));
            EXPECT_EQ(Hooks()->blocksObtained, 3);
            EXPECT_EQ(Hooks()->blocksReleased, 3);
        }
    }
}

TEST_P(FilterProcHooksTest, AMegabyteSettingsFileIsReadForItsTwentyBytesOnly) {
    std::vector<uint8_t> megabyte(1 << 20, 0xEE);
    const std::vector<uint8_t> head = EncodeSettings({10, 0, 50, 3, 270});
    std::copy(head.begin(), head.end(), megabyte.begin());
    WriteFileBytesAt(folder.directory + kSettingsFileName, megabyte);
    std::mt19937 random(12);
    TestImage image = MakeRandomImage(41, 29, random);
    ResetHooks();
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(Hooks()->bytesRead, 20);
    EXPECT_EQ(host.output.bytes, ReferenceFilter(image, {10, 0, 50, 3, 270}).bytes);
}

namespace {
// How a run gets its workers: its own choice (none below its size threshold), none, a given
// number at any size, or none to be had although asked for.
struct WorkerSetting {
    const char* name;
    int32_t wanted;
    int32_t fail;
};

const WorkerSetting kWorkerSettings[] = {
    {"own", -1, 0}, {"none", 0, 0}, {"one", 1, 0}, {"three", 3, 0}, {"failing", 4, 1}};

// The targets with hooks, each with every worker setting.
class FilterProcWorkersTest
    : public FilterProcContractFixture,
      public ::testing::WithParamInterface<std::tuple<FilterTarget, WorkerSetting>> {
  protected:
    const FilterTarget& Target() const override {
        return std::get<0>(GetParam());
    }
    void SetUp() override {
        FilterProcContractFixture::SetUp();
        UseWorkers();
    }
    void UseWorkers() {
        Hooks()->workersWanted = std::get<1>(GetParam()).wanted;
        Hooks()->failWorkers = std::get<1>(GetParam()).fail;
    }
};

std::string TargetAndWorkersName(
    const ::testing::TestParamInfo<std::tuple<FilterTarget, WorkerSetting>>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}
} // namespace

// The host's view on every kind of run: get(r), put(r) in order, with the arguments and buffer
// halves of the plain run, on the calling thread (the host's functions log whatever thread calls
// them, so a call from a worker would break the order or the count), and nothing after the
// return: the logged calls and the output stay as the return left them.
TEST_P(FilterProcWorkersTest, RowsGoGetThenPutInOrderWithTheirArguments) {
    std::mt19937 random(17);
    WriteSettings({20, 12, 80, 10, 60});
    TestImage image = MakeRandomImage(211, 173, random);
    ASSERT_EQ(Run(image), 1);
    ASSERT_EQ(host.calls.size(), 2u * 173u);
    for (int32_t row = 0; row < 173; ++row) {
        const RowCall& get = host.calls[2 * row];
        const RowCall& put = host.calls[2 * row + 1];
        ASSERT_EQ(get.kind, 'g');
        ASSERT_EQ(put.kind, 'p');
        for (const RowCall* call : {&get, &put}) {
            ASSERT_EQ(call->row, row);
            ASSERT_EQ(call->first, 0);
            ASSERT_EQ(call->last, 210);
            ASSERT_EQ(call->mode, -1);
        }
        ASSERT_EQ(get.buffer, put.buffer + 3 * 211);
    }
    std::vector<uint8_t> returned = host.output.bytes;
    EXPECT_EQ(returned, ReferenceFilter(image, {20, 12, 80, 10, 60}).bytes);
    EXPECT_EQ(host.calls.size(), 2u * 173u);
    EXPECT_EQ(host.output.bytes, returned);
    EXPECT_EQ(Hooks()->bytesInUse, 0);
    int32_t wanted = std::get<1>(GetParam()).wanted;
    if (std::get<1>(GetParam()).fail == 0 && wanted >= 0)
        EXPECT_EQ(Hooks()->workersStarted, wanted);
}

TEST_P(FilterProcWorkersTest, OutputMatchesTheReference) {
    std::mt19937 random(6100);
    for (int i = 0; i < 60; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

TEST_P(FilterProcWorkersTest, DamagedSettingsCompleteTheRun) {
    std::mt19937 random(46342);
    TestImage image = MakeRandomImage(61, 45, random);
    for (const ReliefSettings& settings : DamagedSettingsCases()) {
        WriteSettings(settings);
        ASSERT_EQ(Run(image), 1);
        std::vector<uint8_t> gray = ReferenceSettledReliefMap(61, 45, settings);
        ASSERT_EQ(host.output.bytes, ReferenceBlend(image, gray, settings.tone).bytes)
            << "radius " << settings.radius << " tone " << settings.tone << " blur "
            << settings.blur << " degree " << settings.degree;
        EXPECT_EQ(Hooks()->blocksObtained, Hooks()->blocksReleased);
    }
}

TEST_P(FilterProcWorkersTest, MissingMemoryCallsNoRowFunctionAndStartsNoWorker) {
    WriteSettings({20, 12, 80, 3, 60});
    for (int32_t failing = 1; failing <= 3; ++failing) {
        ResetHooks();
        UseWorkers();
        Hooks()->failBlockNumber = failing;
        EXPECT_EQ(Run(Blank(90, 70)), 0) << "block " << failing;
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(Hooks()->blocksReleased, failing - 1);
        EXPECT_EQ(Hooks()->workersStarted, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FilterProcWorkersTest,
                         ::testing::Combine(::testing::ValuesIn(HookedFilterTargets()),
                                            ::testing::ValuesIn(kWorkerSettings)),
                         TargetAndWorkersName);

namespace {
struct LargeCase {
    int32_t width, height;
    ReliefSettings settings;
};

// Every target with every large case.
class FilterProcLargeTest
    : public FilterProcContractFixture,
      public ::testing::WithParamInterface<std::tuple<FilterTarget, LargeCase>> {
  protected:
    const FilterTarget& Target() const override {
        return std::get<0>(GetParam());
    }
};

std::string
TargetAndLargeCaseName(const ::testing::TestParamInfo<std::tuple<FilterTarget, LargeCase>>& info) {
    const LargeCase& c = std::get<1>(info.param);
    std::string blur = c.settings.blur == INT32_MAX ? "Huge" : std::to_string(c.settings.blur);
    std::string name = std::string(std::get<0>(info.param).name) + std::to_string(c.width) + "x" +
                       std::to_string(c.height) + "Radius" + std::to_string(c.settings.radius) +
                       "Blur" + blur + "Tone" + std::to_string(c.settings.tone) + "Degree" +
                       std::to_string(c.settings.degree);
    std::replace(name.begin(), name.end(), '-', 'm');
    return name;
}

// Large images, where the run takes workers of its own accord: full-HD, odd sizes, 12
// megapixels, widths around the compact form's least width, one row or one column.
const LargeCase kLargeCases[] = {
    {1920, 1080, {36, 12, 80, 1, 60}},
    {1920, 1080, {100, 12, 80, 10, 60}},
    {2000, 1501, {36, 12, 100, 0, 300}},
    {2000, 1501, {12, 12, 77, 40, 5}},
    {1501, 2000, {-3, 12, 80, 10, 60}},
    {4000, 3000, {36, 12, 80, 1, 60}},
    {4000, 3000, {100, 12, 80, 10, 60}},
    {4000, 3000, {36, 12, 0, 1, 60}},
    {15, 30000, {5, 12, 80, 10, 60}},
    {16, 30000, {7, 12, 80, 10, 90}},
    {17, 30000, {8, 12, 80, 40, 200}},
    {1, 300000, {36, 12, 80, 10, 60}},
    {300000, 1, {36, 12, 80, 10, 60}},
    {600, 500, {40, 12, 90, INT32_MAX, 123}},
    {640, 480, {36, 12, 80, 5000000, -5000000}},
};
} // namespace

TEST_P(FilterProcLargeTest, OutputMatchesTheReference) {
    const LargeCase& c = std::get<1>(GetParam());
    std::mt19937 random(uint32_t(c.width) * 31u + uint32_t(c.height));
    WriteSettings(c.settings);
    TestImage image = MakeRandomImage(c.width, c.height, random);
    ASSERT_EQ(Run(image), 1);
    std::vector<uint8_t> gray = ReferenceSettledReliefMap(c.width, c.height, c.settings);
    EXPECT_TRUE(host.output.bytes == ReferenceBlend(image, gray, c.settings.tone).bytes);
    std::string fault;
    EXPECT_TRUE(RowCallsFollowTheContract(host.calls, c.width, c.height, &fault)) << fault;
    if (Hooks() != nullptr)
        EXPECT_EQ(Hooks()->bytesInUse, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FilterProcLargeTest,
                         ::testing::Combine(::testing::ValuesIn(FilterTargets()),
                                            ::testing::ValuesIn(kLargeCases)),
                         TargetAndLargeCaseName);

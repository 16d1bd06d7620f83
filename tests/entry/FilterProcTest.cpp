// The filter run as a host sees it: call order and arguments, output bytes, sizes and failures.
#include "entry/FilterProc.h"
#include "platform/Platform.h"
#include "relief/WorkBitmap.h"
#include "settings/ReliefSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
class FilterProcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
    }
    void TearDown() override {
        ResetPlatformHooks();
    }
    void WriteSettings(const ReliefSettings& settings) {
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(settings));
    }
    // One run on a random image with random settings from the file, against the reference.
    void ExpectRunMatchesReference(int32_t width, int32_t height, std::mt19937& random) {
        ReliefSettings settings = MakeRandomSettings(random);
        WriteSettings(settings);
        TestImage image = MakeRandomImage(width, height, random);
        ASSERT_EQ(Run(image), 1);
        ASSERT_EQ(host.output.bytes, ReferenceFilter(image, settings).bytes)
            << width << "x" << height << " radius " << settings.radius << " tone " << settings.tone
            << " blur " << settings.blur << " degree " << settings.degree;
    }
    int32_t Run(const TestImage& image) {
        StartInMemoryHost(host, image);
        FilterImageInfo info{image.width, image.height};
        return FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    TemporaryFolder folder;
    InMemoryHost host;
};

TestImage Blank(int32_t width, int32_t height) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.bytes.assign(size_t(width) * height * 3, 77);
    return image;
}
} // namespace

TEST_F(FilterProcTest, RowsGoGetThenPutInOrderWithTheirArguments) {
    std::mt19937 random(7);
    TestImage image = MakeRandomImage(7, 5, random);
    ASSERT_EQ(Run(image), 1);
    ASSERT_EQ(host.calls.size(), 10u);
    for (int32_t row = 0; row < 5; ++row) {
        const RowCall& get = host.calls[2 * row];
        const RowCall& put = host.calls[2 * row + 1];
        EXPECT_EQ(get.kind, 'g');
        EXPECT_EQ(put.kind, 'p');
        for (const RowCall* call : {&get, &put}) {
            EXPECT_EQ(call->row, row);
            EXPECT_EQ(call->first, 0);
            EXPECT_EQ(call->last, 6);
            EXPECT_EQ(call->mode, -1);
        }
        // The source goes into the second half of the row buffer, the result leaves the first.
        EXPECT_EQ(get.buffer, put.buffer + 3 * 7);
    }
}

TEST_F(FilterProcTest, OutputMatchesTheReference) {
    std::mt19937 random(1234);
    for (int i = 0; i < 150; ++i) {
        int32_t width = std::uniform_int_distribution<int32_t>(0, 60)(random);
        int32_t height = std::uniform_int_distribution<int32_t>(0, 60)(random);
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

TEST_F(FilterProcTest, DamagedSettingsCompleteTheRun) {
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
        EXPECT_EQ(g_platformHooks.blocksObtained, g_platformHooks.blocksReleased);
    }
}

TEST_F(FilterProcTest, DefaultsWhenNoFileAndWorkedPixel) {
    // 3 x 3 image with the defaults: R = 1, inner = -35, so the whole map is flat and the image
    // passes through; a 101 x 101 image has rim pixels that must change.
    std::mt19937 random(99);
    TestImage small = MakeRandomImage(3, 3, random);
    ASSERT_EQ(Run(small), 1);
    EXPECT_EQ(host.output.bytes, small.bytes);

    TestImage large = MakeRandomImage(101, 101, random);
    ASSERT_EQ(Run(large), 1);
    EXPECT_EQ(host.output.bytes, ReferenceFilter(large, kDefaultSettings).bytes);
    EXPECT_NE(host.output.bytes, large.bytes);
}

TEST_F(FilterProcTest, ToneZeroPassesEveryRowThrough) {
    WriteSettings({36, 12, 0, 3, 60});
    std::mt19937 random(5);
    TestImage image = MakeRandomImage(121, 80, random);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, image.bytes);
}

TEST_F(FilterProcTest, EmptyImages) {
    ASSERT_EQ(Run(Blank(5, 0)), 1);
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(Run(Blank(0, 0)), 1);
    EXPECT_TRUE(host.calls.empty());

    ASSERT_EQ(Run(Blank(0, 3)), 1);
    ASSERT_EQ(host.calls.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(host.calls[i].kind, i % 2 == 0 ? 'g' : 'p');
        EXPECT_EQ(host.calls[i].row, int32_t(i / 2));
        EXPECT_EQ(host.calls[i].first, 0);
        EXPECT_EQ(host.calls[i].last, -1);
    }
}

TEST_F(FilterProcTest, SizesOutsideThirtyTwoBitBlocksAreRefused) {
    // The largest width whose 9 x width + 100 fits, then one more.
    const int32_t widest = (INT32_MAX - 100) / 9;
    EXPECT_EQ(FilterSizeAccepted(widest, 0), 1);
    EXPECT_EQ(FilterSizeAccepted(widest + 1, 0), 0);
    // stride x height + 40: width 1 has stride 4.
    const int32_t tallest = (INT32_MAX - 40) / 4;
    EXPECT_EQ(FilterSizeAccepted(1, tallest), 1);
    EXPECT_EQ(FilterSizeAccepted(1, tallest + 1), 0);
    EXPECT_EQ(FilterSizeAccepted(0, INT32_MAX), 1);
    EXPECT_EQ(FilterSizeAccepted(46341, 46341), 0);

    const int32_t refused[][2] = {{-1, 5},          {5, -1},          {INT32_MIN, INT32_MIN},
                                  {INT32_MAX, 1},   {1, INT32_MAX},   {widest + 1, 1},
                                  {1, tallest + 1}, {100000, 100000}, {INT32_MAX, INT32_MAX}};
    for (const auto& size : refused) {
        TestImage empty;
        StartInMemoryHost(host, empty);
        FilterImageInfo info{size[0], size[1]};
        EXPECT_EQ(FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 0)
            << size[0] << "x" << size[1];
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(g_platformHooks.blocksObtained, 0);
    }
}

TEST_F(FilterProcTest, NullPointersAreRefused) {
    EXPECT_TRUE(NullArgumentsAreRefused(FilterProc, host, folder.directory));
}

TEST_F(FilterProcTest, MissingMemoryCallsNoRowFunctionAndFreesEverything) {
    // Blocks in order: row buffer, relief map, scratch.
    for (int32_t failing = 1; failing <= 3; ++failing) {
        ResetPlatformHooks();
        g_platformHooks.failBlockNumber = failing;
        EXPECT_EQ(Run(Blank(9, 6)), 0) << "block " << failing;
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(g_platformHooks.blocksObtained, failing - 1);
        EXPECT_EQ(g_platformHooks.blocksReleased, failing - 1);
    }
    ResetPlatformHooks();
    ASSERT_EQ(Run(Blank(9, 6)), 1);
    EXPECT_EQ(g_platformHooks.blocksObtained, 3);
    EXPECT_EQ(g_platformHooks.blocksReleased, 3);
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

TEST_F(FilterProcTest, FunctionAddressesAreReadAtEveryCall) {
    TestImage image = Blank(3, 4);
    StartInMemoryHost(host, image);
    host.getRow = SwitchingGetRow;
    g_getLocation = &host.getRow;
    g_otherGetCalls = 0;
    FilterImageInfo info{3, 4};
    ASSERT_EQ(FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 1);
    EXPECT_EQ(g_otherGetCalls, 3);
}

namespace {
class FilterProcRandomTest : public FilterProcTest, public ::testing::WithParamInterface<int> {};
} // namespace

// The whole run against the plain reference on thousands of sizes and settings.
TEST_P(FilterProcRandomTest, OutputMatchesTheReferenceOnSizesUpToThreeHundred) {
    std::mt19937 random(5200 + GetParam());
    for (int i = 0; i < 150; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ASSERT_NO_FATAL_FAILURE(ExpectRunMatchesReference(width, height, random));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FilterProcRandomTest, ::testing::Range(0, 8));

TEST_F(FilterProcTest, PeakMemoryIsTheMapTheRowBufferAndTheScratchBlock) {
    // No other block, and none of image size: at the peak, while the map is drawn and smoothed,
    // stride x height + 40, 6 x width + 100 and 9 x width + 100 bytes are in use, and nothing
    // once the run returns.
    const int32_t sizes[][2] = {{1, 1}, {37, 23}, {300, 7}, {64, 200}};
    for (const auto& size : sizes) {
        for (ReliefSettings settings : {kDefaultSettings, ReliefSettings{100, 12, 0, 10, 60}}) {
            WriteSettings(settings);
            ResetPlatformHooks();
            ASSERT_EQ(Run(Blank(size[0], size[1])), 1);
            int64_t width = size[0];
            EXPECT_EQ(g_platformHooks.peakBytesInUse,
                      WorkBitmapBlockSize(size[0], size[1]) + (6 * width + 100) + (9 * width + 100))
                << size[0] << "x" << size[1];
            EXPECT_EQ(g_platformHooks.bytesInUse, 0);
        }
    }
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

class FilterProcWorkersTest : public FilterProcTest,
                              public ::testing::WithParamInterface<WorkerSetting> {
  protected:
    void SetUp() override {
        FilterProcTest::SetUp();
        UseWorkers();
    }
    void UseWorkers() {
        g_platformHooks.workersWanted = GetParam().wanted;
        g_platformHooks.failWorkers = GetParam().fail;
    }
};

std::string WorkerSettingName(const ::testing::TestParamInfo<WorkerSetting>& info) {
    return info.param.name;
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
    EXPECT_EQ(g_platformHooks.bytesInUse, 0);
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
        EXPECT_EQ(g_platformHooks.blocksObtained, g_platformHooks.blocksReleased);
    }
}

TEST_P(FilterProcWorkersTest, MissingMemoryCallsNoRowFunctionAndStartsNoWorker) {
    WriteSettings({20, 12, 80, 3, 60});
    for (int32_t failing = 1; failing <= 3; ++failing) {
        ResetPlatformHooks();
        UseWorkers();
        g_platformHooks.failBlockNumber = failing;
        EXPECT_EQ(Run(Blank(90, 70)), 0) << "block " << failing;
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(g_platformHooks.blocksReleased, failing - 1);
        EXPECT_EQ(g_platformHooks.workersStarted, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, FilterProcWorkersTest, ::testing::ValuesIn(kWorkerSettings),
                         WorkerSettingName);

namespace {
struct LargeCase {
    int32_t width, height;
    ReliefSettings settings;
};

class FilterProcLargeTest : public FilterProcTest,
                            public ::testing::WithParamInterface<LargeCase> {};

std::string LargeCaseName(const ::testing::TestParamInfo<LargeCase>& info) {
    const LargeCase& c = info.param;
    std::string blur = c.settings.blur == INT32_MAX ? "Huge" : std::to_string(c.settings.blur);
    std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "Radius" +
                       std::to_string(c.settings.radius) + "Blur" + blur + "Tone" +
                       std::to_string(c.settings.tone) + "Degree" +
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
    const LargeCase& c = GetParam();
    std::mt19937 random(uint32_t(c.width) * 31u + uint32_t(c.height));
    WriteSettings(c.settings);
    TestImage image = MakeRandomImage(c.width, c.height, random);
    ASSERT_EQ(Run(image), 1);
    std::vector<uint8_t> gray = ReferenceSettledReliefMap(c.width, c.height, c.settings);
    EXPECT_TRUE(host.output.bytes == ReferenceBlend(image, gray, c.settings.tone).bytes);
    EXPECT_EQ(host.calls.size(), 2u * uint32_t(c.height));
    EXPECT_EQ(g_platformHooks.bytesInUse, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilterProcLargeTest, ::testing::ValuesIn(kLargeCases),
                         LargeCaseName);

// The filter run as a host sees it: call order and arguments, output bytes, sizes and failures.
#include "entry/FilterProc.h"
#include "entry/FilterLimits.h"
#include "platform/Platform.h"
#include "relief/WorkBitmap.h"
#include "settings/ReliefSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Runs FilterProc on an in-memory host and checks what that host receives. A test may first write
// a settings file into its temporary folder. Run then starts the host on an image and calls the
// filter, and the test reads the logged row calls, the output bytes and the block counters.
// Expected bytes come from the reference functions. The counters and failure requests live in the
// global g_platformHooks, which is reset around each test but not between the runs inside one.
class FilterProcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
    }
    // Resetting here as well keeps a failure request set by the last test from reaching code that
    // runs after this fixture.
    void TearDown() override {
        ResetPlatformHooks();
    }
    // The file stays for later runs of the same test. Each test gets a fresh fixture and folder,
    // so a test that never calls this runs without a settings file.
    void WriteSettings(const ReliefSettings& settings) {
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(settings));
    }
    // One run on a random image with random settings from the file, against the reference.
    void ExpectRunMatchesReference(int32_t width, int32_t height, std::mt19937& random) {
        // Settings are drawn before the image from the same generator, so changing this order
        // changes every later random case.
        ReliefSettings settings = MakeRandomSettings(random);
        WriteSettings(settings);
        TestImage image = MakeRandomImage(width, height, random);
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop their own loops.
        ASSERT_EQ(Run(image), 1);
        ASSERT_EQ(host.output.bytes, ReferenceFilter(image, settings).bytes)
            << width << "x" << height << " radius " << settings.radius << " tone " << settings.tone
            << " blur " << settings.blur << " degree " << settings.degree;
    }
    // Returns the filter's own result without checking it, so tests can also expect the 0 of a
    // failed run.
    int32_t Run(const TestImage& image) {
        StartInMemoryHost(host, image);
        FilterImageInfo info{image.width, image.height};
        // The filter gets the addresses of the host's function pointers, not the functions
        // themselves.
        return FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    TemporaryFolder folder;
    InMemoryHost host;
};

TestImage Blank(int32_t width, int32_t height) {
    TestImage image;
    image.width = width;
    image.height = height;
    // Casting first makes the whole product a size_t. A width or height of 0 gives an empty
    // buffer.
    image.bytes.assign(size_t(width) * height * 3, 77);
    return image;
}
} // namespace

TEST_F(FilterProcTest, RowsGoGetThenPutInOrderWithTheirArguments) {
    std::mt19937 random(7);
    TestImage image = MakeRandomImage(7, 5, random);
    ASSERT_EQ(Run(image), 1);
    // Five rows with one get and one put each. The check is fatal because the loop below indexes
    // up to call 9.
    ASSERT_EQ(host.calls.size(), 10u);
    for (int32_t row = 0; row < 5; ++row) {
        const RowCall& get = host.calls[2 * row];
        const RowCall& put = host.calls[2 * row + 1];
        EXPECT_EQ(get.kind, 'g');
        EXPECT_EQ(put.kind, 'p');
        for (const RowCall* call : {&get, &put}) {
            EXPECT_EQ(call->row, row);
            EXPECT_EQ(call->first, 0);
            // The last pixel is inclusive, so a width of 7 gives 6.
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
        // Both bounds are inclusive, so images without rows or columns can come up too.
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
        // The counters run on across all the cases, so a block left unreleased by one case also
        // fails the cases after it.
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
    // Without this check, the comparison above could also pass if both filter and reference left
    // the image unchanged.
    EXPECT_NE(host.output.bytes, large.bytes);
}

TEST_F(FilterProcTest, ToneZeroPassesEveryRowThrough) {
    // The third value is the tone. At 0 the relief has no weight: a source value of 200 gives
    // (relief x 0 + 200 x 100) / 100 = 200.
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
        // Calls alternate within a row: calls 4 and 5 are the get and put of row 2.
        EXPECT_EQ(host.calls[i].kind, i % 2 == 0 ? 'g' : 'p');
        EXPECT_EQ(host.calls[i].row, int32_t(i / 2));
        EXPECT_EQ(host.calls[i].first, 0);
        EXPECT_EQ(host.calls[i].last, -1);
    }
}

TEST_F(FilterProcTest, SizesOutsideThirtyTwoBitBlocksAreRefused) {
    // The largest width whose 9 x width + 100 fits, then one more.
    const int32_t widest = (INT32_MAX - 100) / 9;
    // widest is 238609283, and 9 x 238609283 + 100 is exactly INT32_MAX, so one more column
    // overflows.
    EXPECT_EQ(FilterSizeAccepted(widest, 0), 1);
    EXPECT_EQ(FilterSizeAccepted(widest + 1, 0), 0);
    // stride x height + 40: width 1 has stride 4.
    const int32_t tallest = (INT32_MAX - 40) / 4;
    // tallest is 536870901, giving a block of 2147483644 bytes. One more row needs 2147483648, one
    // above INT32_MAX.
    EXPECT_EQ(FilterSizeAccepted(1, tallest), 1);
    EXPECT_EQ(FilterSizeAccepted(1, tallest + 1), 0);
    // With no columns the stride is 0, so the map needs 40 bytes at any height.
    EXPECT_EQ(FilterSizeAccepted(0, INT32_MAX), 1);
    // Even the pixel count, 46341 x 46341 = 2147488281, is above INT32_MAX, before the 3 bytes a
    // pixel.
    EXPECT_EQ(FilterSizeAccepted(46341, 46341), 0);

    const int32_t refused[][2] = {{-1, 5},          {5, -1},          {INT32_MIN, INT32_MIN},
                                  {INT32_MAX, 1},   {1, INT32_MAX},   {widest + 1, 1},
                                  {1, tallest + 1}, {100000, 100000}, {INT32_MAX, INT32_MAX}};
    for (const auto& size : refused) {
        // The host needs no pixels, because the refused size goes in through info alone and no row
        // may be asked for.
        TestImage empty;
        StartInMemoryHost(host, empty);
        FilterImageInfo info{size[0], size[1]};
        EXPECT_EQ(FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 0)
            << size[0] << "x" << size[1];
        EXPECT_TRUE(host.calls.empty());
        // Zero after every size shows that the refusal comes before the first block request.
        EXPECT_EQ(g_platformHooks.blocksObtained, 0);
    }
}

TEST_F(FilterProcTest, NullPointersAreRefused) {
    EXPECT_TRUE(NullArgumentsAreRefused(FilterProc, host, folder.directory));
}

TEST_F(FilterProcTest, MissingMemoryCallsNoRowFunctionAndFreesEverything) {
    // Blocks in order: row buffer, relief map, scratch.
    for (int32_t failing = 1; failing <= 3; ++failing) {
        // The counts below are totals since the reset: with block 3 failing, 2 are obtained and 2
        // released.
        ResetPlatformHooks();
        g_platformHooks.failBlockNumber = failing;
        EXPECT_EQ(Run(Blank(9, 6)), 0) << "block " << failing;
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(g_platformHooks.blocksObtained, failing - 1);
        EXPECT_EQ(g_platformHooks.blocksReleased, failing - 1);
    }
    // Clears the request to fail block 3. The successful run then shows that three blocks are all
    // it takes, so the loop has failed each of them.
    ResetPlatformHooks();
    ASSERT_EQ(Run(Blank(9, 6)), 1);
    EXPECT_EQ(g_platformHooks.blocksObtained, 3);
    EXPECT_EQ(g_platformHooks.blocksReleased, 3);
}

namespace {
int32_t g_otherGetCalls = 0;
// Row functions take no context argument, so the location to overwrite is passed through a global.
// It points into the fixture's host and is valid only during that test.
RowProc* g_getLocation = nullptr;

int32_t OtherGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    ++g_otherGetCalls;
    return HostGetRow(row, first, last, buffer, mode);
}

// Points the host's get location at another function after the first row.
int32_t SwitchingGetRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode) {
    *g_getLocation = OtherGetRow;
    // The call that makes the switch still delivers its own row and is not counted.
    return HostGetRow(row, first, last, buffer, mode);
}
} // namespace

TEST_F(FilterProcTest, FunctionAddressesAreReadAtEveryCall) {
    TestImage image = Blank(3, 4);
    StartInMemoryHost(host, image);
    // The filter is called directly below, because Run would start the host again after this
    // assignment.
    host.getRow = SwitchingGetRow;
    g_getLocation = &host.getRow;
    g_otherGetCalls = 0;
    FilterImageInfo info{3, 4};
    ASSERT_EQ(FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 1);
    // Of 4 rows, the first goes through SwitchingGetRow and the other 3 through OtherGetRow. An
    // address kept from the start of the run would give 0.
    EXPECT_EQ(g_otherGetCalls, 3);
}

namespace {
class FilterProcRandomTest : public FilterProcTest, public ::testing::WithParamInterface<int> {};
} // namespace

// The whole run against the plain reference on thousands of sizes and settings.
TEST_P(FilterProcRandomTest, OutputMatchesTheReferenceOnSizesUpToThreeHundred) {
    // The parameters 0 to 7 give the seeds 5200 to 5207, each a separate test of 150 runs.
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
        // The second setting has a large radius, stronger blur and tone 0, and must reach the same
        // peak as the defaults.
        for (ReliefSettings settings : {kDefaultSettings, ReliefSettings{100, 12, 0, 10, 60}}) {
            WriteSettings(settings);
            // The peak must belong to the next run alone, so the record is cleared before each
            // one.
            ResetPlatformHooks();
            ASSERT_EQ(Run(Blank(size[0], size[1])), 1);
            int64_t width = size[0];
            // For 37 x 23 the stride is 112, so the map takes 112 x 23 + 40 = 2616 bytes. With 322
            // for the row buffer and 433 for scratch, the peak is 3371. Equality also catches an
            // additional block held at that moment.
            EXPECT_EQ(g_platformHooks.peakBytesInUse,
                      WorkBitmapBlockSize(size[0], size[1]) + (6 * width + 100) + (9 * width + 100))
                << size[0] << "x" << size[1];
            EXPECT_EQ(g_platformHooks.bytesInUse, 0);
        }
    }
}

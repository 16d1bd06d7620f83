// FilterRegion against FilterProc and the plain formulas: 8-bit RGB, RGBA, grey and grey with
// alpha byte for byte equal to FilterProc's run through the in-memory host; 16-bit and float
// against the reference map and the plain formulas; windows, workers, the row hooks, refusals.
#include "blend/ToneBlend.h"
#include "entry/FilterProc.h"
#include "entry/FilterRegion.h"
#include "platform/Platform.h"
#include "relief/WorkBitmapSize.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// FilterProc's output for `image` with `settings`, through the in-memory host and a file.
TestImage RunFilterProc(const TestImage& image, const ReliefSettings& settings) {
    // The folder has to outlive the FilterProc call, which is handed its path and finds the
    // settings there.
    TemporaryFolder folder;
    WriteFileBytesAt(folder.directory + kSettingsFileName, EncodeSettings(settings));
    InMemoryHost host;
    StartInMemoryHost(host, image);
    FilterImageInfo info{image.width, image.height};
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand in
    // a function that returns an image.
    EXPECT_EQ(FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 1);
    return host.output;
}

// Interleaved samples of one type, rows packed.
template <typename Sample>
struct Samples {
    // Pixels follow each other row by row with their channels side by side, so sample k of pixel p
    // is at p * channels + k. The helpers below rely on alpha, where there is one, being the last
    // channel.
    int32_t width;
    int32_t height;
    int32_t channels;
    std::vector<Sample> values;
};

// Declared without a general definition, so using a sample type that has no specialization below
// fails at link time instead of passing a wrong type code.
template <typename Sample>
int32_t TypeOf();
template <>
int32_t TypeOf<uint8_t>() {
    return kRegionSamples8;
}
template <>
int32_t TypeOf<uint16_t>() {
    return kRegionSamples16;
}
template <>
int32_t TypeOf<float>() {
    return kRegionSamplesFloat;
}

// Runs FilterRegion over the whole image, without row hooks, and returns its result. The samples
// are overwritten in place, so a caller that needs the source for its expected values must use or
// copy it before this call.
template <typename Sample>
int32_t Filter(Samples<Sample>& samples, const ReliefSettings& settings) {
    RegionWindow window{0, 0, samples.width, samples.height};
    // The stride is in bytes and is widened to 64 bits before the multiplication: 50 pixels of
    // three 16-bit channels give 50 * 3 * 2 = 300.
    RegionPixels pixels{samples.channels, TypeOf<Sample>(),
                        int64_t{samples.width} * samples.channels * int64_t{sizeof(Sample)},
                        samples.values.data()};
    return FilterRegion(samples.width, samples.height, &window, &pixels, &settings, nullptr);
}

// The 8-bit samples of an RGB image with `channels` per pixel: grey takes the first channel,
// alpha is random.
Samples<uint8_t> SamplesOfImage(const TestImage& image, int32_t channels, std::mt19937& random) {
    Samples<uint8_t> samples{image.width, image.height, channels, {}};
    size_t pixels = size_t(image.width) * size_t(image.height);
    // One or two channels carry a single colour, three or four carry three.
    int32_t colours = channels >= 3 ? 3 : 1;
    for (size_t p = 0; p < pixels; ++p) {
        for (int32_t k = 0; k < colours; ++k)
            samples.values.push_back(image.bytes[3 * p + size_t(k)]);
        // The even layouts, 2 and 4, are the ones with alpha. Each pixel then draws one number
        // from the generator, so two calls on the same image give different alpha bytes.
        if (channels % 2 == 0)
            samples.values.push_back(uint8_t(random()));
    }
    return samples;
}

// The same image with every pixel's three channels equal to its first.
TestImage GreyOf(const TestImage& image) {
    TestImage grey = image;
    for (size_t p = 0; p < grey.bytes.size(); p += 3)
        grey.bytes[p + 1] = grey.bytes[p + 2] = grey.bytes[p];
    return grey;
}

// The plain float formula, over one gray byte per pixel of the reference map (the 16-bit one is
// the shared ReferenceBlend16).
float PlainBlendFloat(long long m, float s, long long e) {
    // Weight 100 with m = 255 and s = 0 gives 1.0 * 100 / 100 = 1.0. Weight 0 gives s * 100 / 100,
    // and because a float times 100 is exact in double, this returns s bit for bit.
    return float((double(m) / 255.0 * double(e) + double(s) * (100.0 - double(e))) / 100.0);
}

// Builds the expected output independently of FilterRegion: the reference map gives one gray byte
// per pixel, its distance from 128 gives the weight, and `plain` blends the two into each colour
// sample.
template <typename Sample, typename Plain>
Samples<Sample> ReferenceWide(const Samples<Sample>& source, const ReliefSettings& settings,
                              Plain plain) {
    std::vector<uint8_t> gray = ReferenceReliefMap(source.width, source.height, settings);
    // Starting from a copy keeps alpha as it was, since the loop below writes colour samples only.
    Samples<Sample> output = source;
    int32_t colours = source.channels >= 3 ? 3 : 1;
    for (size_t p = 0; p < gray.size(); ++p) {
        long long m = gray[p];
        // The weight grows with the distance from mid gray and is cut to a whole number. With tone
        // 80, m = 128 gives 0, m = 0 gives 128 * 80 / 128 = 80, and m = 255 gives 127 * 80 / 128 =
        // 79, so the bright end stays just short of the full tone.
        long long e = (m > 128 ? m - 128 : 128 - m) * settings.tone / 128;
        for (int32_t k = 0; k < colours; ++k) {
            size_t at = p * size_t(source.channels) + size_t(k);
            output.values[at] = plain(m, source.values[at], e);
        }
    }
    return output;
}

std::string Describe(int32_t width, int32_t height, int32_t channels, const ReliefSettings& s) {
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(channels) +
           " radius " + std::to_string(s.radius) + " tone " + std::to_string(s.tone) + " blur " +
           std::to_string(s.blur) + " degree " + std::to_string(s.degree);
}

class FilterRegionTest : public ::testing::Test {
  protected:
    // The hooks are global, so a worker count or a failing block set by one test would otherwise
    // carry over into the next.
    void TearDown() override {
        ResetPlatformHooks();
    }
};
} // namespace

TEST_F(FilterRegionTest, EightBitGivesFilterProcBytesInEveryLayout) {
    // A fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(19);
    for (int round = 0; round < 60; ++round) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings = MakeRandomSettings(random);
        TestImage image = MakeRandomImage(width, height, random);
        TestImage expected = RunFilterProc(image, settings);
        // The grey layouts take only the first channel of the image, so their expected bytes come
        // from a FilterProc run on an image whose three channels all hold that value.
        TestImage expectedGrey = RunFilterProc(GreyOf(image), settings);
        for (int32_t channels = 1; channels <= 4; ++channels) {
            Samples<uint8_t> samples = SamplesOfImage(image, channels, random);
            // The colours come from FilterProc's output, but the alpha bytes are newly drawn and
            // differ from those in `samples`. They are replaced below, before Filter overwrites
            // `samples`.
            Samples<uint8_t> wanted =
                SamplesOfImage(channels >= 3 ? expected : expectedGrey, channels, random);
            // Alpha stays as it was.
            for (size_t p = 0; channels % 2 == 0 && p < wanted.values.size(); p += channels)
                wanted.values[p + size_t(channels) - 1] = samples.values[p + size_t(channels) - 1];
            ASSERT_EQ(Filter(samples, settings), 1);
            ASSERT_EQ(samples.values, wanted.values) << Describe(width, height, channels, settings);
        }
    }
}

TEST_F(FilterRegionTest, EightBitOnWorkersGivesFilterProcBytes) {
    std::mt19937 random(1919);
    for (int32_t wanted : {1, 3, 7}) {
        // The hook stays set for the whole iteration, so the FilterProc run that supplies the
        // expected bytes happens under it too.
        g_platformHooks.workersWanted = wanted;
        for (int round = 0; round < 4; ++round) {
            // Both sides lie between 40 and 339.
            int32_t width = 40 + int32_t(random() % 300), height = 40 + int32_t(random() % 300);
            ReliefSettings settings{1 + int32_t(random() % 100), 12, 1 + int32_t(random() % 100),
                                    int32_t(random() % 11), int32_t(random() % 360)};
            TestImage image = MakeRandomImage(width, height, random);
            // With three channels there is no alpha and the samples are a plain copy of the image
            // bytes. The result can therefore be compared directly with FilterProc's output, and
            // `image` itself stays unfiltered for that second run.
            Samples<uint8_t> samples = SamplesOfImage(image, 3, random);
            ASSERT_EQ(Filter(samples, settings), 1);
            ASSERT_EQ(samples.values, RunFilterProc(image, settings).bytes)
                << wanted << " workers, " << Describe(width, height, 3, settings);
        }
    }
}

TEST_F(FilterRegionTest, WideSamplesFollowThePlainFormulas) {
    std::mt19937 random(2019);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings = MakeRandomSettings(random);
        int32_t channels = 1 + int32_t(random() % 4);
        size_t count = size_t(width) * size_t(height) * size_t(channels);
        Samples<uint16_t> deep{width, height, channels, {}};
        Samples<float> real{width, height, channels, {}};
        for (size_t i = 0; i < count; ++i) {
            // The conversion keeps the low 16 bits, so the whole range 0 to 65535 can occur, in
            // alpha as well.
            deep.values.push_back(uint16_t(random()));
            real.values.push_back(unit(random));
        }
        // Both expected results are computed before the Filter calls, which overwrite their source
        // samples.
        Samples<uint16_t> deepWanted{width, height, channels,
                                     ReferenceBlend16(deep.values, channels,
                                                      ReferenceReliefMap(width, height, settings),
                                                      settings.tone)};
        Samples<float> realWanted = ReferenceWide(real, settings, PlainBlendFloat);
        ASSERT_EQ(Filter(deep, settings), 1);
        ASSERT_EQ(Filter(real, settings), 1);
        ASSERT_EQ(deep.values, deepWanted.values) << Describe(width, height, channels, settings);
        // Comparing bytes demands identical bits, which is stricter than float equality: 0.0 and
        // -0.0 would count as different.
        ASSERT_EQ(std::memcmp(real.values.data(), realWanted.values.data(), count * sizeof(float)),
                  0)
            << Describe(width, height, channels, settings);
    }
}

TEST_F(FilterRegionTest, WideSamplesAtTheEndsOfTheRange) {
    // Relief 0 at full weight gives 0, relief 255 gives 65535 and 1.0: the scale is 257 and 255.
    EXPECT_EQ(BlendSample16(255, 0, 100), 65535);
    // The opposite end: a black relief at weight 100 leaves nothing of a full-scale sample.
    EXPECT_EQ(BlendSample16(0, 65535, 100), 0);
    EXPECT_EQ(BlendSampleFloat(255, 0.0f, 100), 1.0f);
    EXPECT_EQ(PlainBlendFloat(255, 0.0f, 100), 1.0f);
    // Samples outside 0 ... 1 (a float image may hold them) go through the formula as they are,
    // and weight 0 gives every float back exactly.
    Samples<float> real{40, 30, 3, std::vector<float>(40 * 30 * 3, 7.25f)};
    // Index 5 is the third channel of pixel 1 and index 6 the first channel of pixel 2, both in
    // the top row.
    real.values[5] = -3.0f;
    // This value is below the smallest normal float, so arithmetic that flushes such numbers to
    // zero would lose it.
    real.values[6] = 1e-40f;
    Samples<float> wanted = ReferenceWide(real, ReliefSettings{36, 12, 80, 1, 60}, PlainBlendFloat);
    ASSERT_EQ(Filter(real, ReliefSettings{36, 12, 80, 1, 60}), 1);
    EXPECT_EQ(std::memcmp(real.values.data(), wanted.values.data(), real.values.size() * 4), 0);
    // These two checks hold only where the weight is 0. With tone 80 that means a relief of 127 to
    // 129, as 1 * 80 / 128 is cut to 0 while 2 * 80 / 128 gives 1. Changing the settings or the
    // two positions can move them off the flat part of the map.
    EXPECT_EQ(real.values[5], -3.0f);
    EXPECT_EQ(real.values[6], 1e-40f);
}

TEST_F(FilterRegionTest, WindowGivesThatPartOfTheWholeResult) {
    std::mt19937 random(3019);
    for (int round = 0; round < 30; ++round) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        ReliefSettings settings{1 + int32_t(random() % 60), 12, 1 + int32_t(random() % 100),
                                int32_t(random() % 4), int32_t(random() % 360)};
        Samples<uint16_t> whole{width, height, 4, {}};
        for (int32_t i = 0; i < width * height * 4; ++i)
            whole.values.push_back(uint16_t(random()));
        // Taken before the whole image is filtered in place, because the window has to start from
        // unfiltered samples.
        Samples<uint16_t> source = whole;
        ASSERT_EQ(Filter(whole, settings), 1);
        // The corner lies inside the region, and the size drawn next reaches at most its far
        // edges: with width 50 and left 47, the window is 1 to 3 pixels wide.
        RegionWindow window{int32_t(random() % width), int32_t(random() % height), 0, 0};
        window.width = 1 + int32_t(random() % (width - window.left));
        window.height = 1 + int32_t(random() % (height - window.top));
        // The window's rows within a wider buffer: the stride is not the window's width.
        int64_t stride = (window.width + 3) * 4;
        // The marker value fills the three spare pixels, 12 samples, at the end of each row, so
        // that a write past the window's right edge shows up.
        std::vector<uint16_t> part(size_t(stride) * size_t(window.height), 0xABCD);
        for (int32_t y = 0; y < window.height; ++y)
            for (int32_t x = 0; x < window.width * 4; ++x)
                part[size_t(y * stride + x)] =
                    source.values[size_t((window.top + y) * width * 4 + window.left * 4 + x)];
        // The pointer refers to the window's first sample, not the region's. `stride` counts
        // samples here, so it is doubled to give bytes.
        RegionPixels pixels{4, kRegionSamples16, stride * 2, part.data()};
        ASSERT_EQ(FilterRegion(width, height, &window, &pixels, &settings, nullptr), 1);
        // Runs over the full stride, so the spare samples are checked along with the window.
        for (int32_t y = 0; y < window.height; ++y)
            for (int32_t x = 0; x < stride; ++x) {
                uint16_t expected =
                    x < window.width * 4
                        ? whole.values[size_t((window.top + y) * width * 4 + window.left * 4 + x)]
                        : uint16_t(0xABCD);
                ASSERT_EQ(part[size_t(y * stride + x)], expected)
                    << "window " << window.left << "," << window.top << " " << window.width << "x"
                    << window.height << " of " << Describe(width, height, 4, settings);
            }
    }
}

namespace {
// A host that brings each row in only when it is wanted and takes the finished rows out when
// they are done, logging both: the held rows are poisoned until then.
struct StreamingHost {
    // The untouched image. The filter works on `held`, and finished rows end up in `output`, so a
    // row used at the wrong time leaves a trace in the result or in the log.
    const std::vector<uint8_t>* source;
    std::vector<uint8_t> held;
    std::vector<uint8_t> output;
    int64_t stride;
    // The shift by one gives row 0 a sign too: its arrival is logged as 1 and its completion as
    // -1.
    std::vector<int32_t> log; // wanted r as r + 1, done n as -n
};

void BringRowIn(void* context, int32_t row) {
    auto* host = static_cast<StreamingHost*>(context);
    host->log.push_back(row + 1);
    std::memcpy(host->held.data() + row * host->stride, host->source->data() + row * host->stride,
                size_t(host->stride));
}

// Moves out only the last of the `count` finished rows, which relies on being called once per row
// with the count rising by one. A skipped count would leave a row missing from `output` and an
// entry missing from the log.
void TakeRowsOut(void* context, int32_t count, int32_t total) {
    auto* host = static_cast<StreamingHost*>(context);
    host->log.push_back(-count);
    EXPECT_LE(count, total);
    int32_t row = count - 1;
    std::memcpy(host->output.data() + row * host->stride, host->held.data() + row * host->stride,
                size_t(host->stride));
    // Done after the copy, or the poison would end up in `output`. It also means that a later read
    // of a finished row yields wrong bytes.
    std::memset(host->held.data() + row * host->stride, 0xEE, size_t(host->stride));
}
} // namespace

TEST_F(FilterRegionTest, RowsAreWantedBeforeTheyAreReadAndDoneInOrder) {
    std::mt19937 random(4019);
    for (int32_t width : {9, 50, 120}) {
        // At tone 0 the weight is 0 for any relief and the image comes out unchanged, yet the rows
        // must still pass through both hooks.
        for (int32_t tone : {0, 80}) {
            g_platformHooks.workersWanted = width == 120 ? 3 : -1;
            int32_t height = 37;
            ReliefSettings settings{12, 12, tone, 2, 100};
            TestImage image = MakeRandomImage(width, height, random);
            // `held` starts fully poisoned, so a row blended before it was brought in would give
            // bytes that differ from FilterProc's.
            StreamingHost host{&image.bytes, std::vector<uint8_t>(image.bytes.size(), 0xEE),
                               std::vector<uint8_t>(image.bytes.size(), 0), 3 * int64_t{width},
                               {}};
            RegionWindow window{0, 0, width, height};
            RegionPixels pixels{3, kRegionSamples8, host.stride, host.held.data()};
            RegionRowHooks hooks{BringRowIn, TakeRowsOut, &host};
            ASSERT_EQ(FilterRegion(width, height, &window, &pixels, &settings, &hooks), 1);
            // The log has to read 1, -1, 2, -2 and so on up to 37, -37: a row is asked for only
            // once the one before it is done, with three workers as well.
            std::vector<int32_t> expected;
            for (int32_t row = 0; row < height; ++row) {
                expected.push_back(row + 1);
                expected.push_back(-(row + 1));
            }
            EXPECT_EQ(host.log, expected) << width << " tone " << tone;
            EXPECT_EQ(host.output, RunFilterProc(image, settings).bytes)
                << width << " tone " << tone;
        }
    }
}

TEST_F(FilterRegionTest, RefusedCallsChangeNothing) {
    std::vector<uint8_t> values(20 * 10 * 4, 9);
    const std::vector<uint8_t> before = values;
    ReliefSettings settings = kDefaultSettings;
    RegionWindow whole{0, 0, 20, 10};
    RegionPixels pixels{4, kRegionSamples8, 80, values.data()};
    struct Case {
        const char* name;
        int32_t width, height;
        RegionWindow window;
        RegionPixels pixels;
    };
    // The numbers sit just past the limits where there is one: columns 1 + 20 = 21 of 20, rows 5 +
    // 6 = 11 of 10, and a stride of 79 bytes where 20 pixels of four channels need 80.
    const Case cases[] = {
        {"window past the right", 20, 10, {1, 0, 20, 10}, pixels},
        {"window past the bottom", 20, 10, {0, 5, 20, 6}, pixels},
        {"negative window", 20, 10, {-1, 0, 5, 5}, pixels},
        {"negative size", -20, 10, whole, pixels},
        {"size past the blocks", 65536, 65536, {0, 0, 20, 10}, pixels},
        {"no channels", 20, 10, whole, {0, kRegionSamples8, 80, values.data()}},
        {"five channels", 20, 10, whole, {5, kRegionSamples8, 80, values.data()}},
        {"unknown type", 20, 10, whole, {4, 7, 80, values.data()}},
        {"stride shorter than a row", 20, 10, whole, {4, kRegionSamples8, 79, values.data()}},
        {"no rows", 20, 10, whole, {4, kRegionSamples8, 80, nullptr}},
    };
    for (const Case& c : cases) {
        int32_t calls = 0;
        // Lambdas without captures convert to plain function pointers, so the counter reaches them
        // through the context pointer. Both hooks raise the same counter.
        RegionRowHooks counting{[](void* n, int32_t) { ++*static_cast<int32_t*>(n); },
                                [](void* n, int32_t, int32_t) { ++*static_cast<int32_t*>(n); },
                                &calls};
        EXPECT_EQ(FilterRegion(c.width, c.height, &c.window, &c.pixels, &settings, &counting), 0)
            << c.name;
        // A refusal has to come before the first row is asked for, since a host may already have
        // acted on a hook call.
        EXPECT_EQ(calls, 0) << c.name;
        EXPECT_EQ(values, before) << c.name;
    }
    EXPECT_EQ(FilterRegion(20, 10, nullptr, &pixels, &settings, nullptr), 0);
    EXPECT_EQ(FilterRegion(20, 10, &whole, nullptr, &settings, nullptr), 0);
    EXPECT_EQ(FilterRegion(20, 10, &whole, &pixels, nullptr, nullptr), 0);
    // No memory: refused, nothing changed, nothing left allocated.
    for (int32_t width : {9, 20}) {
        for (int32_t fail = 1; fail <= 3; ++fail) {
            // Clears the block counts and the previous failing number, so each attempt is counted
            // on its own.
            ResetPlatformHooks();
            g_platformHooks.failBlockNumber = fail;
            RegionWindow window{0, 0, width, 10};
            // The stride follows the width, 36 bytes for 9 pixels and 80 for 20, so the rows stay
            // packed.
            RegionPixels narrow{4, kRegionSamples8, 4 * width, values.data()};
            int32_t done = FilterRegion(width, 10, &window, &narrow, &settings, nullptr);
            // Must hold whether the call was refused or went through. A run that needs fewer
            // blocks than the failing number can still succeed, which is why unchanged samples are
            // asked only of a refused one.
            EXPECT_EQ(g_platformHooks.blocksObtained, g_platformHooks.blocksReleased);
            if (done == 0)
                EXPECT_EQ(values, before) << width << " fail " << fail;
        }
    }
}

// Windows and regions with no rows or no columns: done, no sample changed, every row of the
// window still wanted and done; the map's block is obtained (and released) where the window has
// columns and the tone is not 0, as for any other window.
TEST_F(FilterRegionTest, EmptyWindowsAndRegionsChangeNothing) {
    std::vector<uint8_t> values(20 * 10 * 4, 9);
    const std::vector<uint8_t> before = values;
    struct Case {
        const char* name;
        int32_t width, height;
        RegionWindow window;
    };
    // An empty window may sit right on the edge: top 10 with height 0 ends at 10, which is still
    // within the region's 10 rows.
    const Case cases[] = {
        {"region of no rows", 7, 0, {0, 0, 7, 0}},
        {"region of no columns", 0, 7, {0, 0, 0, 7}},
        {"region of no pixels", 0, 0, {0, 0, 0, 0}},
        {"window of no rows", 20, 10, {3, 4, 5, 0}},
        {"window of no columns", 20, 10, {3, 4, 0, 5}},
        {"window of no rows at the bottom", 20, 10, {0, 10, 20, 0}},
    };
    for (const Case& c : cases) {
        for (int32_t tone : {0, 80}) {
            ResetPlatformHooks();
            ReliefSettings settings{12, 12, tone, 2, 100};
            // `held` and `output` are copies, so the hooks copy and poison there and leave
            // `values` alone. A change in `values` can then only come from the filter itself.
            StreamingHost host{&values, values, values, 80, {}};
            RegionPixels pixels{4, kRegionSamples8, 80, values.data()};
            RegionRowHooks hooks{BringRowIn, TakeRowsOut, &host};
            EXPECT_EQ(FilterRegion(c.width, c.height, &c.window, &pixels, &settings, &hooks), 1)
                << c.name << " tone " << tone;
            std::vector<int32_t> expected;
            // Rows are numbered from the window's top, not the region's: the window at top 4 with
            // five rows logs 1, -1 up to 5, -5.
            for (int32_t row = 0; row < c.window.height; ++row) {
                expected.push_back(row + 1);
                expected.push_back(-(row + 1));
            }
            EXPECT_EQ(host.log, expected) << c.name << " tone " << tone;
            EXPECT_EQ(values, before) << c.name << " tone " << tone;
            // With tone 80, the window of no rows but five columns expects one block, while the
            // window of no columns expects none.
            int32_t blocks = tone != 0 && c.window.width > 0 ? 1 : 0;
            EXPECT_EQ(g_platformHooks.blocksObtained, blocks) << c.name << " tone " << tone;
            EXPECT_EQ(g_platformHooks.blocksReleased, blocks) << c.name << " tone " << tone;
            // The block is sized for the whole region even when the window is smaller: the window
            // 5 wide and 0 high still takes the size for 20 by 10.
            if (blocks != 0)
                EXPECT_EQ(g_platformHooks.lastBlockSize, WorkBitmapBlockSize(c.width, c.height))
                    << c.name;
        }
    }
}

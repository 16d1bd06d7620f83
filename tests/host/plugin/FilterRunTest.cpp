// The host's row functions: range checks that refuse without copying, layout conversion, and
// a run's verdict on plug-ins that misbehave.
#include "plugin/FilterRun.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
struct RangeCase {
    int32_t row, first, last;
    bool withBuffer;
    int inside;
};

// For a 5 x 3 image.
const RangeCase kRangeCases[] = {
    {0, 0, 4, true, 1},         {2, 0, 4, true, 1},         {1, 2, 2, true, 1},
    {1, 3, 2, true, 1},         {1, 0, -1, true, 1},        {1, 5, 4, true, 1},
    {1, 0, -1, false, 1},       {-1, 0, 4, true, 0},        {3, 0, 4, true, 0},
    {INT32_MIN, 0, 4, true, 0}, {INT32_MAX, 0, 4, true, 0}, {0, -1, 4, true, 0},
    {0, 0, 5, true, 0},         {0, 0, INT32_MAX, true, 0}, {0, 3, 1, true, 0},
    {0, INT32_MAX, 4, true, 0}, {0, 0, 0, false, 0},        {0, INT32_MIN, INT32_MIN, true, 0},
};

HostImage Sequence(int32_t width, int32_t height, int32_t channels) {
    HostImage image{width, height, channels, {}};
    for (size_t i = 0; i < size_t(width) * height * channels; ++i)
        image.pixels.push_back(uint8_t(i * 7 + 3));
    return image;
}

// A plug-in under the test's control: it receives the row functions and does what `g_script`
// says, as a stand-in for a faulty DLL.
int (*g_script)(RowProc get, RowProc put, int32_t width, int32_t height) = nullptr;

int32_t ScriptedFilter(intptr_t, const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                       const char*) {
    return g_script(*getRow, *putRow, image->width, image->height);
}

int CopyRows(RowProc get, RowProc put, int32_t width, int32_t height, int32_t skipRow) {
    std::vector<uint8_t> buffer(size_t(width) * 3 + 1);
    for (int32_t row = 0; row < height; ++row) {
        get(row, 0, width - 1, buffer.data(), -1);
        if (row != skipRow)
            put(row, 0, width - 1, buffer.data(), -1);
    }
    return 1;
}

std::string RunScript(int (*script)(RowProc, RowProc, int32_t, int32_t), const HostImage& source,
                      HostImage* result) {
    g_script = script;
    Plugin plugin = {"scripted", nullptr, ScriptedFilter, nullptr, nullptr};
    HostStatus done = ApplyPluginFilter(plugin, "unused/", source, result, nullptr);
    return StatusIsDone(done) ? "ok" : done.reason;
}
} // namespace

TEST(FilterRunTest, RangesInsideTheImageAndNothingElse) {
    uint8_t buffer[16];
    for (const RangeCase& c : kRangeCases)
        EXPECT_EQ(RowRangeInside(5, 3, c.row, c.first, c.last, c.withBuffer ? buffer : nullptr),
                  c.inside)
            << c.row << " " << c.first << " " << c.last << " " << c.withBuffer;
    EXPECT_EQ(RowRangeInside(0, 2, 1, 0, -1, buffer), 1);
    EXPECT_EQ(RowRangeInside(0, 2, 1, 0, 0, buffer), 0);
}

TEST(FilterRunTest, RefusedCallsCopyNothing) {
    HostImage source = Sequence(5, 3, 4);
    HostImage result;
    FilterRun run;
    ASSERT_EQ(StartFilterRun(&run, source, &result, nullptr), 1);
    int refused = 0;
    for (const RangeCase& c : kRangeCases) {
        if (c.inside || !c.withBuffer)
            continue;
        std::vector<uint8_t> buffer(64, 0xAA);
        EXPECT_EQ(FetchImageRow(c.row, c.first, c.last, buffer.data(), -1), 0);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAA));
        EXPECT_EQ(StoreImageRow(c.row, c.first, c.last, buffer.data(), -1), 0);
        refused += 2;
    }
    EXPECT_EQ(StoreImageRow(0, 0, 0, nullptr, -1), 0);
    FinishFilterRun();
    EXPECT_EQ(run.refusedCalls, refused + 1);
    EXPECT_EQ(run.firstRefused.kind, 'g');
    EXPECT_EQ(run.rowsDone, 0);
    EXPECT_EQ(result.pixels, source.pixels);
}

TEST(FilterRunTest, RowsConvertBetweenLayouts) {
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage source = Sequence(5, 3, channels);
        HostImage result;
        FilterRun run;
        ASSERT_EQ(StartFilterRun(&run, source, &result, nullptr), 1);
        // Pixels 1 ... 3 of row 2, with a guard byte after them.
        std::vector<uint8_t> buffer(10, 0xEE);
        ASSERT_EQ(FetchImageRow(2, 1, 3, buffer.data(), -1), 1);
        EXPECT_EQ(buffer[9], 0xEE);
        for (int32_t x = 1; x <= 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(buffer[size_t(x - 1) * 3 + k],
                          source.pixels[(2 * 5 + size_t(x)) * channels + (channels < 3 ? 0 : k)]);
        // Equal bytes store as that grey; unequal ones as their luma; alpha stays.
        const uint8_t stored[9] = {10, 10, 10, 200, 100, 50, 0, 255, 0};
        ASSERT_EQ(StoreImageRow(1, 2, 4, const_cast<uint8_t*>(stored), -1), 1);
        FinishFilterRun();
        HostImage expected = source;
        const uint8_t greys[3] = {10, 124, 150};
        for (int32_t x = 2; x <= 4; ++x) {
            uint8_t* pixel = &expected.pixels[(5 + size_t(x)) * channels];
            if (channels < 3)
                pixel[0] = greys[x - 2];
            else
                std::memcpy(pixel, stored + (x - 2) * 3, 3);
        }
        EXPECT_EQ(result.pixels, expected.pixels) << channels << " channels";
        EXPECT_EQ(run.rowsDone, 1);
    }
}

TEST(FilterRunTest, InPlaceRunsStoreIntoTheImageAndRefuseFetchingAStoredRow) {
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage image = Sequence(4, 3, channels);
        HostImage untouched = image;
        FilterRun run;
        ASSERT_EQ(StartFilterRunInPlace(&run, &image, nullptr), 1);
        std::vector<uint8_t> row(12, 0);
        ASSERT_EQ(FetchImageRow(1, 0, 3, row.data(), -1), 1);
        for (uint8_t& byte : row)
            byte = uint8_t(255 - byte);
        ASSERT_EQ(StoreImageRow(1, 0, 3, row.data(), -1), 1);
        // Rows not yet stored are still the source; the stored row is gone as a source.
        std::vector<uint8_t> again(12, 0xEE);
        ASSERT_EQ(FetchImageRow(2, 0, 3, again.data(), -1), 1);
        EXPECT_EQ(FetchImageRow(1, 0, 3, again.data(), -1), 0);
        FinishFilterRun();
        EXPECT_EQ(run.refusedCalls, 1);
        EXPECT_EQ(run.firstRefused.kind, 'a');
        size_t stride = size_t(4) * size_t(channels);
        for (size_t at = 0; at < image.pixels.size(); ++at) {
            int inRowOne = at >= stride && at < 2 * stride;
            int colour = channels < 3 ? (at % size_t(channels)) == 0 : (at % size_t(channels)) < 3;
            if (!inRowOne || !colour)
                EXPECT_EQ(image.pixels[at], untouched.pixels[at]) << at;
            else
                EXPECT_EQ(image.pixels[at], uint8_t(255 - untouched.pixels[at])) << at;
        }
    }
}

TEST(FilterRunTest, FaultyPluginsAreCaught) {
    HostImage source = Sequence(4, 3, 3);
    HostImage result;
    EXPECT_EQ(RunScript([](RowProc get, RowProc put, int32_t w,
                           int32_t h) { return CopyRows(get, put, w, h, -1); },
                        source, &result),
              "ok");
    EXPECT_EQ(result.pixels, source.pixels);
    EXPECT_EQ(RunScript([](RowProc get, RowProc put, int32_t w,
                           int32_t h) { return CopyRows(get, put, w, h, 1); },
                        source, &result),
              "the plug-in finished without storing row 1");
    EXPECT_EQ(RunScript(
                  [](RowProc get, RowProc put, int32_t w, int32_t h) {
                      CopyRows(get, put, w, h, -1);
                      return 0;
                  },
                  source, &result),
              "the plug-in reported failure (result 0)");
    EXPECT_EQ(RunScript(
                  [](RowProc get, RowProc put, int32_t w, int32_t h) {
                      uint8_t buffer[64];
                      get(h, 0, w - 1, buffer, -1);
                      put(0, 0, w, buffer, -1);
                      return CopyRows(get, put, w, h, -1);
                  },
                  source, &result),
              "the plug-in asked to fetch row 3, pixels 0 to 3, outside the 4 x 3 image "
              "(2 calls refused)");
    EXPECT_EQ(RunScript(
                  [](RowProc get, RowProc put, int32_t w, int32_t h) {
                      uint8_t buffer[64];
                      put(0, -1, w - 1, buffer, -1);
                      return CopyRows(get, put, w, h, -1);
                  },
                  source, &result),
              "the plug-in asked to store row 0, pixels -1 to 3, outside the 4 x 3 image");
}

TEST(FilterRunTest, SizesThePluginRefusesAreNotHandedToIt) {
    // The plug-in's relief map needs 4-byte rows x height + 40 bytes within 2 GiB.
    HostImage tall{1, (INT32_MAX - 40) / 4 + 1, 1, {}};
    HostImage result;
    g_script = [](RowProc, RowProc, int32_t, int32_t) {
        ADD_FAILURE() << "the plug-in was called";
        return 1;
    };
    Plugin plugin = {"scripted", nullptr, ScriptedFilter, nullptr, nullptr};
    HostStatus done = ApplyPluginFilter(plugin, "unused/", tall, &result, nullptr);
    EXPECT_EQ(StatusIsDone(done), 0);
    EXPECT_EQ(done.reason,
              "1 x 536870902 pixels is too large for the plug-in (its buffers must stay "
              "under 2 GiB)");
}

TEST(FilterRunTest, ProgressCountsStoredRows) {
    TemporaryFolder folder;
    std::FILE* stream = std::fopen((folder.directory + "bar.txt").c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    HostImage source = Sequence(7, 4, 3);
    HostImage result;
    ProgressBar bar;
    StartProgressBar(&bar, stream, "f.png", source.height);
    g_script = [](RowProc get, RowProc put, int32_t w, int32_t h) {
        CopyRows(get, put, w, h, -1);
        return CopyRows(get, put, w, h, -1);
    };
    Plugin plugin = {"scripted", nullptr, ScriptedFilter, nullptr, nullptr};
    ASSERT_EQ(StatusIsDone(ApplyPluginFilter(plugin, "unused/", source, &result, &bar)), 1);
    EraseProgressBar(&bar);
    std::fclose(stream);
    std::vector<uint8_t> bytes = ReadFileBytesAt(folder.directory + "bar.txt");
    std::string text(bytes.begin(), bytes.end());
    std::string expected;
    for (int32_t done = 0; done <= 4; ++done)
        expected += "\r" + FormatProgressBar("f.png", done, 4);
    expected += "\r" + std::string(FormatProgressBar("f.png", 4, 4).size(), ' ') + "\r";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(FormatProgressBar("f.png", 1, 4),
              "f.png [#######.......................] 25% 1/4 rows");
    EXPECT_EQ(FormatProgressBar("a-very-long-folder-name/and-a-long-file-name.png", 3, 3),
              "...name/and-a-long-file-name.png [##############################] 100% 3/3 rows");
}

namespace {
// A row codec over images in memory, for runs over a stream: the decoder gives the rows of
// g_streamSource, failing at row g_failingRow; the encoder appends what it gets to
// g_streamEncoded.
HostImage g_streamSource;
int32_t g_failingRow = -1;
std::vector<uint8_t> g_streamEncoded;
int32_t g_rowsGiven = 0;

int DecodeSourceRow(RowDecoder*, uint8_t* row, std::string* reason) {
    if (g_rowsGiven == g_failingRow) {
        *reason = "corrupt test image";
        return 0;
    }
    size_t stride = size_t(g_streamSource.width) * size_t(g_streamSource.channels);
    std::memcpy(row, g_streamSource.pixels.data() + size_t(g_rowsGiven) * stride, stride);
    g_rowsGiven += 1;
    return 1;
}

int EncodeTestRow(RowEncoder*, const uint8_t* row, std::string*) {
    size_t stride = size_t(g_streamSource.width) * size_t(g_streamSource.channels);
    g_streamEncoded.insert(g_streamEncoded.end(), row, row + stride);
    return 1;
}

int FinishNothing(RowDecoder*, std::string*) {
    return 1;
}
int FinishEncodingNothing(RowEncoder*, std::string*) {
    return 1;
}
void EndNothing(RowDecoder*) {}
void EndEncodingNothing(RowEncoder*) {}

const ImageRowCodec kMemoryRows = {
    nullptr, DecodeSourceRow, FinishNothing,         EndNothing,
    nullptr, EncodeTestRow,   FinishEncodingNothing, EndEncodingNothing};

struct StreamOutcome {
    std::string verdict; // "ok" or the plug-in's reason
    int decodeFailed;
    int32_t mostRowsHeld;
};

// Runs the script over g_streamSource through a stream; what the encoder got is in
// g_streamEncoded.
StreamOutcome RunScriptOnStream(int (*script)(RowProc, RowProc, int32_t, int32_t)) {
    g_script = script;
    g_rowsGiven = 0;
    g_streamEncoded.clear();
    RowStream stream;
    HostImage shape{g_streamSource.width, g_streamSource.height, g_streamSource.channels, {}};
    StartRowStream(&stream, &kMemoryRows, reinterpret_cast<RowDecoder*>(&stream), shape);
    AttachRowEncoder(&stream, &kMemoryRows, reinterpret_cast<RowEncoder*>(&stream));
    Plugin plugin = {"scripted", nullptr, ScriptedFilter, nullptr, nullptr};
    HostStatus done = ApplyPluginFilterToStream(plugin, "unused/", shape, &stream, nullptr);
    StreamOutcome outcome = {StatusIsDone(done) ? "ok" : done.reason,
                             !StatusIsDone(stream.decoding),
                             int32_t(stream.held.size() + stream.spare.size())};
    EndRowStream(&stream);
    return outcome;
}

// The plain result of a run in which every stored row is its fetched row inverted.
HostImage InvertedColours(const HostImage& source) {
    HostImage expected = source;
    for (size_t at = 0; at < expected.pixels.size(); ++at) {
        int channel = int(at % size_t(source.channels));
        int colour = source.channels < 3 ? channel == 0 : channel < 3;
        if (colour)
            expected.pixels[at] = uint8_t(255 - expected.pixels[at]);
    }
    return expected;
}

int InvertRows(RowProc get, RowProc put, int32_t width, int32_t height) {
    std::vector<uint8_t> buffer(size_t(width) * 3);
    for (int32_t row = 0; row < height; ++row) {
        get(row, 0, width - 1, buffer.data(), -1);
        for (uint8_t& byte : buffer)
            byte = uint8_t(255 - byte);
        put(row, 0, width - 1, buffer.data(), -1);
    }
    return 1;
}
} // namespace

TEST(FilterRunTest, StreamedRunsEncodeWhatTheImageRunStores) {
    // In order, two rows held at most; fetched all first and stored all after; stored in two
    // halves: each gives what the run over the image gives.
    int (*const scripts[])(RowProc, RowProc, int32_t, int32_t) = {
        InvertRows,
        [](RowProc get, RowProc put, int32_t w, int32_t h) {
            std::vector<uint8_t> rows(size_t(w) * 3 * size_t(h));
            for (int32_t row = 0; row < h; ++row)
                get(row, 0, w - 1, &rows[size_t(row) * w * 3], -1);
            for (uint8_t& byte : rows)
                byte = uint8_t(255 - byte);
            for (int32_t row = 0; row < h; ++row)
                put(row, 0, w - 1, &rows[size_t(row) * w * 3], -1);
            return 1;
        },
        [](RowProc get, RowProc put, int32_t w, int32_t h) {
            std::vector<uint8_t> buffer(size_t(w) * 3);
            for (int32_t row = 0; row < h; ++row) {
                get(row, 0, w - 1, buffer.data(), -1);
                for (uint8_t& byte : buffer)
                    byte = uint8_t(255 - byte);
                put(row, 0, w / 2 - 1, buffer.data(), -1);
                put(row, w / 2, w - 1, buffer.data() + size_t(w / 2) * 3, -1);
            }
            return 1;
        }};
    std::mt19937 random(5);
    for (int32_t channels = 1; channels <= 4; ++channels) {
        g_streamSource = MakeRandomHostImage(7, 5, channels, random);
        HostImage expected = InvertedColours(g_streamSource);
        for (size_t kind = 0; kind < 3; ++kind) {
            g_failingRow = -1;
            StreamOutcome outcome = RunScriptOnStream(scripts[kind]);
            EXPECT_EQ(outcome.verdict, "ok") << channels << " " << kind;
            EXPECT_EQ(g_streamEncoded, expected.pixels) << channels << " " << kind;
            if (kind != 1)
                EXPECT_LE(outcome.mostRowsHeld, 2) << channels << " " << kind;
        }
    }
}

TEST(FilterRunTest, StreamedRunsRefuseRowsTheyNoLongerHold) {
    std::mt19937 random(6);
    g_streamSource = MakeRandomHostImage(4, 3, 3, random);
    g_failingRow = -1;
    // A row fetched again after its store, as over the image in place.
    EXPECT_EQ(RunScriptOnStream([](RowProc get, RowProc put, int32_t w, int32_t h) {
                  uint8_t buffer[12];
                  get(0, 0, w - 1, buffer, -1);
                  put(0, 0, w - 1, buffer, -1);
                  get(0, 0, w - 1, buffer, -1);
                  return CopyRows(get, put, w, h, 0);
              }).verdict,
              "the plug-in asked to fetch row 0 again after storing it (2 calls refused)");
    // A row stored again once the run has gone on past it and encoded it.
    EXPECT_EQ(RunScriptOnStream([](RowProc get, RowProc put, int32_t w, int32_t h) {
                  CopyRows(get, put, w, h, -1);
                  uint8_t buffer[12] = {};
                  put(1, 0, w - 1, buffer, -1);
                  return 1;
              }).verdict,
              "the plug-in asked to store row 1 again after going on past it");
    // A row never stored: nothing reaches the encoder's end.
    EXPECT_EQ(RunScriptOnStream([](RowProc get, RowProc put, int32_t w, int32_t h) {
                  return CopyRows(get, put, w, h, 2);
              }).verdict,
              "the plug-in finished without storing row 2");
}

TEST(FilterRunTest, ADamagedRowFailsTheStreamNotThePlugin) {
    std::mt19937 random(7);
    g_streamSource = MakeRandomHostImage(5, 6, 4, random);
    // The row calls from the damaged row on give nothing and are not counted against the
    // plug-in; a plug-in that stops early still has the rest of the file decoded.
    for (int32_t failing : {0, 3, 5}) {
        g_failingRow = failing;
        StreamOutcome outcome = RunScriptOnStream(InvertRows);
        EXPECT_EQ(outcome.decodeFailed, 1) << failing;
        EXPECT_EQ(outcome.verdict,
                  "the plug-in finished without storing row " + std::to_string(failing))
            << failing;
        outcome = RunScriptOnStream([](RowProc, RowProc, int32_t, int32_t) { return 0; });
        EXPECT_EQ(outcome.decodeFailed, 1) << failing;
        EXPECT_EQ(outcome.verdict, "the plug-in reported failure (result 0)");
    }
    g_failingRow = -1;
}

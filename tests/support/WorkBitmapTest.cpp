// The work bitmap's layout and the clipping rules of its two row accessors.
#include "support/WorkBitmap.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Ties a map to the test's scope, so the block is released even when an ASSERT_ macro returns from
// the test early. Creation can fail, so a test checks `map` before using it.
struct MapHolder {
    explicit MapHolder(int32_t width, int32_t height) : map(CreateWorkBitmap(width, height)) {}
    ~MapHolder() {
        ReleaseWorkBitmap(map);
    }
    WorkBitmap* map;
};

// Views the block from the header's first byte, so offsets into it include the 40 header bytes.
const uint8_t* Bytes(const WorkBitmap* map) {
    return reinterpret_cast<const uint8_t*>(map);
}
} // namespace

TEST(WorkBitmapTest, StrideRoundsRowsUpToWholeWords) {
    // Width 5 needs 15 bytes and rounds up to 16, while width 4 fills its 12 bytes exactly and
    // gets no padding.
    const int64_t cases[][2] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(BitmapRowStride(c[0], 24), c[1]) << "width " << c[0];
}

TEST(WorkBitmapTest, HeaderAndBottomUpRows) {
    MapHolder holder(5, 3);
    ASSERT_NE(holder.map, nullptr);
    // Fields are little-endian. The 24 bytes not listed are zero-initialised, so the comparison
    // also requires every field after the bit count to be zero.
    const uint8_t expectedHeader[40] = {40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
    EXPECT_EQ(std::memcmp(Bytes(holder.map), expectedHeader, 40), 0);

    // Row 0 (the top) is stored last: at 40 + (3 - 1 - 0) x 16.
    std::vector<uint8_t> pixels(15);
    for (int32_t row = 0; row < 3; ++row) {
        // Rows hold 1 to 15, 21 to 35 and 41 to 55: no value repeats between rows, and none is
        // zero like the padding.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(row * 20 + i + 1);
        ASSERT_EQ(PutBitmapRow(holder.map, row, 0, 4, pixels.data()), 1);
    }
    for (int32_t row = 0; row < 3; ++row) {
        // The offset is worked out by hand instead of through WorkBitmapRow, so the layout is
        // checked independently of the accessors' arithmetic.
        const uint8_t* stored = Bytes(holder.map) + 40 + (2 - row) * 16;
        EXPECT_EQ(stored[0], row * 20 + 1);
        EXPECT_EQ(stored[14], row * 20 + 15);
        EXPECT_EQ(stored[15], 0) << "padding stays zero";
    }
}

TEST(WorkBitmapTest, AccessorsClipColumnsAndRows) {
    MapHolder holder(4, 2);
    ASSERT_NE(holder.map, nullptr);
    std::vector<uint8_t> row0(12);
    for (size_t i = 0; i < row0.size(); ++i)
        row0[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(PutBitmapRow(holder.map, 0, 0, 3, row0.data()), 1);

    // Refused cases have a count of 0, which makes the loop below expect every buffer byte
    // untouched.
    struct Case {
        const char* name;
        int32_t row, first, last;
        int result;
        int bufferOffset; // where the copied bytes start in the buffer
        int count;        // bytes copied
        int mapColumn;    // the first column copied
    } cases[] = {
        {"whole row", 0, 0, 3, 1, 0, 12, 0},
        {"first -2 skips 6 buffer bytes", 0, -2, 1, 1, 6, 6, 0},
        {"last cut to the width", 0, 2, 40, 1, 0, 6, 2},
        {"row = height", 2, 0, 3, 0, 0, 0, 0},
        {"negative row", -1, 0, 3, 0, 0, 0, 0},
        {"first beyond the width", 0, 4, 9, 0, 0, 0, 0},
        {"negative last", 0, -3, -1, 0, 0, 0, 0},
        {"last before first", 0, 3, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler 0xAA lies outside the map's values 1 to 12, so a stray copy shows.
        std::vector<uint8_t> buffer(24, 0xAA);
        EXPECT_EQ(GetBitmapRow(holder.map, c.row, c.first, c.last, buffer.data()), c.result);
        for (int i = 0; i < 24; ++i) {
            bool copied = i >= c.bufferOffset && i < c.bufferOffset + c.count;
            uint8_t expected =
                copied ? row0[c.mapColumn * 3 + (i - c.bufferOffset)] : uint8_t(0xAA);
            EXPECT_EQ(buffer[i], expected) << "byte " << i;
        }
        // Writing back the same range changes nothing outside it.
        std::vector<uint8_t> ones(24, 0x11);
        EXPECT_EQ(PutBitmapRow(holder.map, c.row, c.first, c.last, ones.data()), c.result);
        std::vector<uint8_t> after(12);
        GetBitmapRow(holder.map, 0, 0, 3, after.data());
        for (int i = 0; i < 12; ++i) {
            int column = i / 3;
            // With `first` 2 and `last` 40, columns 2 and 3 pass (0 and 3 are below 6) and columns
            // 0 and 1 must keep their values.
            bool written = c.result == 1 && c.row == 0 && column >= c.mapColumn &&
                           (column - c.mapColumn) * 3 < c.count;
            EXPECT_EQ(after[i], written ? 0x11 : row0[i]) << "map byte " << i;
        }
        // Restores the row, since the next case expects the original values again.
        PutBitmapRow(holder.map, 0, 0, 3, row0.data());
    }
}

TEST(WorkBitmapTest, RefusesSizesBeyondThirtyTwoBits) {
    EXPECT_EQ(CreateWorkBitmap(-1, 1), nullptr);
    EXPECT_EQ(CreateWorkBitmap(1, -1), nullptr);
    // The pixels alone would take 30,000,000,000 bytes, far above INT32_MAX.
    EXPECT_EQ(CreateWorkBitmap(100000, 100000), nullptr);
    EXPECT_EQ(CreateWorkBitmap(INT32_MAX, 1), nullptr);
    // Only negative sides are refused; an empty map still gets its header.
    MapHolder empty(0, 0);
    EXPECT_NE(empty.map, nullptr);
}

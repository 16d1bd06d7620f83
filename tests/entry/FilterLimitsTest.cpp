// The sizes a filter run takes: every block it needs must fit a signed 32-bit size.
#include "entry/FilterLimits.h"

#include <gtest/gtest.h>

TEST(FilterLimitsTest, SizesOutsideThirtyTwoBitBlocksAreRefused) {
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
    EXPECT_EQ(FilterSizeAccepted(-1, 0), 0);
    EXPECT_EQ(FilterSizeAccepted(0, -1), 0);
    EXPECT_EQ(FilterSizeAccepted(0, 0), 1);
}

TEST(FilterLimitsTest, BlockSizesAreTheirFormulas) {
    for (int64_t width : {0, 1, 2, 3, 4, 5, 999, 1000, 4000}) {
        EXPECT_EQ(RowBufferSize(width), 6 * width + 100);
        EXPECT_EQ(ScratchBlockSize(width), 9 * width + 100);
        // Rows of 3 bytes a pixel, padded to a multiple of 4.
        int64_t stride = (3 * width + 3) / 4 * 4;
        EXPECT_EQ(BitmapRowStride(width, 24), stride) << width;
        EXPECT_EQ(WorkBitmapBlockSize(width, 7), stride * 7 + 40) << width;
    }
}

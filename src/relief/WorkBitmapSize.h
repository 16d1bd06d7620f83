// The sizes of the relief's blocks: the work bitmap (a 40-byte header, then 24-bit rows padded to
// 4 bytes, bottom-up) and the scratch block. In 64 bits, so that the filter run's limits can check
// them before any block is obtained.
#pragma once

#include <cstdint>

// The relief map is a bottom-up bitmap: a 40-byte header, then rows padded to 4 bytes.
constexpr int64_t kWorkBitmapHeaderSize = 40;

// ((width x bitCount + 31) / 32) x 4, in 64 bits so no width can overflow it.
constexpr int64_t BitmapRowStride(int64_t width, int64_t bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// stride x height + 40: the block holding a 24-bit map of this size.
constexpr int64_t WorkBitmapBlockSize(int64_t width, int64_t height) {
    return BitmapRowStride(width, 24) * height + kWorkBitmapHeaderSize;
}

// The scratch block: three rows and 100 bytes of slack. No stage writes it: it is obtained, and
// released before the first row, so that a run's blocks are the ones the plain run obtains.
constexpr int64_t ScratchBlockSize(int64_t width) {
    return 9 * width + 100;
}

// The blocks a filter run obtains and the image sizes it takes: the row buffer, the drawing's
// scratch block and the relief map, each of which must fit a signed 32-bit size. Portable and
// self-contained; the plug-in, orbelune (before it decodes a pixel) and the benchmark use it.
#pragma once

#include <cstdint>

// The row buffer: the relief row, then the result in place, then the host's source row, and
// 100 bytes of slack.
constexpr int64_t RowBufferSize(int64_t width) {
    return 6 * width + 100;
}

// The drawing's scratch block: three rows and 100 bytes of slack.
constexpr int64_t ScratchBlockSize(int64_t width) {
    return 9 * width + 100;
}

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

// 1 when width and height are at least 0 and every block a run of this size needs fits a signed
// 32-bit size; FilterProc refuses any other size with result 0 before calling a row function.
constexpr int FilterSizeAccepted(int32_t width, int32_t height) {
    if (width < 0 || height < 0)
        return 0;
    // All in 64 bits: the products themselves must not overflow while they are checked.
    return RowBufferSize(width) <= INT32_MAX && ScratchBlockSize(width) <= INT32_MAX &&
           WorkBitmapBlockSize(width, height) <= INT32_MAX;
}

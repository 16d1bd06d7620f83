// The blocks a filter run obtains and the image sizes it takes: the row buffer, the scratch
// block and the relief map (their sizes in relief/WorkBitmapSize.h), each of which must fit
// a signed 32-bit size. Portable; the plug-in, orbelune (before it decodes a pixel) and the
// benchmark use it.
#pragma once

#include "relief/WorkBitmapSize.h"

#include <cstdint>

// The row buffer: the relief row, then the result in place, then the host's source row, and
// 100 bytes of slack.
constexpr int64_t RowBufferSize(int64_t width) {
    return 6 * width + 100;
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

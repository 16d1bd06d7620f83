// The work bitmap, the relief map's plain layout that the compact form is checked against: a
// 24-bit bottom-up device-independent bitmap in one global memory block, a 40-byte header and
// then the pixel rows, each padded to 4 bytes. Owned by whoever created it.
#pragma once

#include "relief/WorkBitmapSize.h"

#include <cstdint>

// The header, laid out as the Windows BITMAPINFOHEADER; the pixel rows follow it at once.
struct WorkBitmap {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: row 0 of the image is the last row stored
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(WorkBitmap) == 40, "the header is 40 bytes, as the bitmap format says");

// The first byte of pixel row `row`, counted from the top of the image (0 = top).
uint8_t* WorkBitmapRow(WorkBitmap* map, int32_t row);

// Obtains a zero-filled block for a width x height map and writes its header; null when memory
// cannot be had or the block size leaves the signed 32-bit range. Release with ReleaseWorkBitmap.
WorkBitmap* CreateWorkBitmap(int32_t width, int32_t height);
void ReleaseWorkBitmap(WorkBitmap* map);

// Copy pixels first ... last (inclusive) of row `row` out of / into the bitmap. A negative
// `first` is clipped and the buffer skips the clipped columns; `last` is cut to the width.
// 1 when pixels were copied, 0 when nothing was. Width and height come from the header.
int GetBitmapRow(const WorkBitmap* map, int32_t row, int32_t first, int32_t last, uint8_t* buffer);
int PutBitmapRow(WorkBitmap* map, int32_t row, int32_t first, int32_t last, const uint8_t* buffer);

// The work bitmap's block, header and row accessors.
#include "support/WorkBitmap.h"

#include "platform/Platform.h"

#include <cstring>

uint8_t* WorkBitmapRow(WorkBitmap* map, int32_t row) {
    int64_t stride = BitmapRowStride(map->biWidth, map->biBitCount);
    int64_t offset = kWorkBitmapHeaderSize + (int64_t{map->biHeight} - 1 - row) * stride;
    return reinterpret_cast<uint8_t*>(map) + offset;
}

WorkBitmap* CreateWorkBitmap(int32_t width, int32_t height) {
    int64_t size = WorkBitmapBlockSize(width, height);
    if (width < 0 || height < 0 || size > INT32_MAX)
        return nullptr;
    auto* map = static_cast<WorkBitmap*>(ObtainGlobalBlock(size));
    if (map == nullptr)
        return nullptr;
    map->biSize = 40;
    map->biWidth = width;
    map->biHeight = height;
    map->biPlanes = 1;
    map->biBitCount = 24;
    // Compression, image size, resolution and colour counts stay zero, as the block came.
    return map;
}

void ReleaseWorkBitmap(WorkBitmap* map) {
    ReleaseGlobalBlock(map);
}

namespace {
// The clipping both accessors share. On success sets the byte offset into the bitmap, the byte
// skip into the buffer and the byte count, and returns 1; returns 0 when nothing is to be copied.
int ClipBitmapRow(const WorkBitmap* map, int32_t row, int32_t first, int32_t last, int64_t* offset,
                  int64_t* skip, int64_t* count) {
    int64_t width = map->biWidth;
    int64_t height = map->biHeight;
    if (row > height - 1 || row < 0)
        return 0;
    int64_t from = first;
    int64_t to = last;
    *skip = 0;
    if (from < 0) {
        *skip = -3 * from;
        from = 0;
    }
    if (from > width - 1)
        return 0;
    if (to < 0)
        return 0;
    if (to > width - 1)
        to = width - 1;
    // No caller asks for a range that ends before it starts; copying nothing is the safe answer.
    if (to < from)
        return 0;
    int64_t stride = BitmapRowStride(width, map->biBitCount);
    *offset = kWorkBitmapHeaderSize + (height - 1 - row) * stride + 3 * from;
    *count = (to - from + 1) * 3;
    return 1;
}
} // namespace

int GetBitmapRow(const WorkBitmap* map, int32_t row, int32_t first, int32_t last, uint8_t* buffer) {
    int64_t offset, skip, count;
    if (!ClipBitmapRow(map, row, first, last, &offset, &skip, &count))
        return 0;
    std::memcpy(buffer + skip, reinterpret_cast<const uint8_t*>(map) + offset,
                static_cast<size_t>(count));
    return 1;
}

int PutBitmapRow(WorkBitmap* map, int32_t row, int32_t first, int32_t last, const uint8_t* buffer) {
    int64_t offset, skip, count;
    if (!ClipBitmapRow(map, row, first, last, &offset, &skip, &count))
        return 0;
    std::memcpy(reinterpret_cast<uint8_t*>(map) + offset, buffer + skip,
                static_cast<size_t>(count));
    return 1;
}

// The compact form's layout in the map block, its row segments and their prefetch.
#include "relief/CompactRelief.h"

#include "relief/ReliefGeometry.h"
#include "relief/WorkBitmapSize.h"

namespace {
// How far one smoothing pass can carry a value other than 128 beyond the values it starts from:
// less than 10 pixels. A pixel two or more pixels (in either direction) from every such value
// sees 128 in all of its window except the four already smoothed neighbours above and to the
// left, so its value is 128 + (S + 4) / 9, truncating toward minus infinity, where S is the
// sum of their four differences from 128. With M the largest difference k or more pixels away
// (k >= 2), at most max((4 M + 4) / 9, ceiling((4 M - 4) / 9)) is found k + 1 or more away:
// from 128 (the most any byte differs) that runs 57, 25, 11, 5, 2, 1, 0, so nothing differs
// 8 pixels away, and 7 steps in any direction are under 7 x sqrt(2) < 10 in distance.
constexpr int64_t kPassReach = 10;

int64_t RecordBytes(int32_t height) {
    int64_t bytes = int64_t{height} * int64_t{sizeof(CompactRow)};
    return (bytes + 63) / 64 * 64;
}

// The squared distance of the pixel farthest from the centre.
int64_t FarthestSquaredDistance(int32_t width, int32_t height) {
    Centre centre = CentreOf(width, height);
    int64_t dx = std::max<int64_t>(centre.cx, width - 1 - centre.cx);
    int64_t dy = std::max<int64_t>(centre.cy, height - 1 - centre.cy);
    return dx * dx + dy * dy;
}

// The extent moved out by `by` pixels on both sides, in whole pixels, and clipped to the map.
ReliefExtent GrowExtent(const ReliefExtent& extent, int64_t by, int64_t farthestOnMap) {
    ReliefExtent grown = extent;
    if (extent.nearest > extent.farthest)
        return grown;
    int64_t mapRadius = CeilSquareRoot(farthestOnMap);
    int64_t outer = CeilSquareRoot(extent.farthest);
    int64_t inner = FloorSquareRoot(extent.nearest);
    grown.farthest =
        by >= mapRadius || outer + by >= mapRadius ? farthestOnMap : (outer + by) * (outer + by);
    grown.nearest = by >= inner ? 0 : (inner - by) * (inner - by);
    return grown;
}

// The narrow layout: the bands' flags, then every row whole, `width` bytes apart. Every column
// is stored, which holds the visited ones and their neighbours. The flags take a quarter of a
// byte per row and the row its width, where the block gives each row its stride of at least
// width + 3 bytes, and 40 more.
void LayOutNarrowRows(CompactRelief* relief, int64_t farthest) {
    int32_t bands = (relief->height + kCompactRowsPerBand - 1) / kCompactRowsPerBand;
    relief->rows = nullptr;
    relief->bandsDrawn = reinterpret_cast<int32_t*>(relief->block);
    relief->narrowRowsAt = int64_t{bands} * int64_t{sizeof(int32_t)};
    relief->stored = ReliefExtent{0, farthest};
    for (int32_t b = 0; b < bands; ++b)
        relief->bandsDrawn[b] = 0;
}

// Where row `row`'s stored bytes begin in the block.
int64_t RowBytesAt(const CompactRelief* relief, int32_t row) {
    if (relief->rows != nullptr)
        return relief->rows[row].offset;
    return relief->narrowRowsAt + int64_t{row} * relief->width;
}
} // namespace

int32_t* CompactBandDrawnFlag(const CompactRelief* relief, int32_t first) {
    if (relief->rows != nullptr)
        return &relief->rows[first].drawn;
    return &relief->bandsDrawn[first / kCompactRowsPerBand];
}

void LayOutCompactRelief(CompactRelief* relief, void* block, int32_t width, int32_t height,
                         int32_t radius, int32_t degree, int32_t passes) {
    relief->block = static_cast<uint8_t*>(block);
    relief->width = width;
    relief->height = height;
    relief->radius = radius;
    relief->degree = degree;
    PrepareRimShades(&relief->shades, degree);
    int64_t outer = std::min(width, height) / 2;
    int64_t inner = outer - radius;
    // Exactly the rim: inner^2 <= d <= R^2 - 1, a negative inner radius squared as it is.
    relief->drawn = ReliefExtent{inner * inner, outer * outer - 1};
    int64_t farthest = FarthestSquaredDistance(width, height);
    // Windows are visited where a value may differ (within reach of the rim after all passes)
    // and one pixel around; their neighbours one more; 2 covers each diagonal step.
    int64_t reach = kPassReach * std::max(passes, 0) + 2;
    relief->visited = GrowExtent(relief->drawn, reach, farthest);
    if (width < kCompactRecordsMinimumWidth) {
        LayOutNarrowRows(relief, farthest);
        return;
    }
    relief->rows = static_cast<CompactRow*>(block);
    relief->bandsDrawn = nullptr;
    relief->narrowRowsAt = 0;
    relief->stored = GrowExtent(relief->visited, 2, farthest);
    int64_t offset = RecordBytes(height);
    for (int32_t r = 0; r < height; ++r) {
        relief->rows[r].offset = static_cast<uint32_t>(offset);
        int32_t spans[4];
        int count = ReliefRowSpans(&relief->stored, width, height, r, spans);
        for (int i = 0; i < count; ++i)
            offset += spans[2 * i + 1] - spans[2 * i] + 1;
        for (auto& range : relief->rows[r].reach) {
            range[0] = 1;
            range[1] = 0;
        }
        relief->rows[r].drawn = 0;
    }
}

int CompactRowSegments(const CompactRelief* relief, int32_t row, CompactSegment segments[2]) {
    int32_t spans[4];
    int count = ReliefRowSpans(&relief->stored, relief->width, relief->height, row, spans);
    uint8_t* bytes = relief->block + RowBytesAt(relief, row);
    for (int i = 0; i < count; ++i) {
        segments[i] = CompactSegment{spans[2 * i], spans[2 * i + 1], bytes};
        bytes += spans[2 * i + 1] - spans[2 * i] + 1;
    }
    return count;
}

void PrefetchCompactReliefRow(const CompactRelief* relief, int32_t row) {
#if defined(__GNUC__)
    // A row's segments lie back to back, up to the next row's (the last row's end is not
    // recorded: its first line is fetched).
    const uint8_t* first = relief->block + RowBytesAt(relief, row);
    const uint8_t* end =
        row + 1 < relief->height ? relief->block + RowBytesAt(relief, row + 1) : first + 1;
    for (const uint8_t* at = first; at < end; at += 64)
        __builtin_prefetch(at);
    if (end > first)
        __builtin_prefetch(end - 1);
#else
    (void)relief;
    (void)row;
#endif
}

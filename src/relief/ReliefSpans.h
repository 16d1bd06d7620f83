// Where a relief map may differ from 128: the extent (a range of squared distances from the
// centre), the column spans of a row within it, and the prefetch of those spans of a plain map.
#pragma once

#include "relief/WorkBitmap.h"

#include <cstdint>

// Where a map may differ from 128: every such pixel lies at a squared distance from the centre
// (width / 2, height / 2) in nearest ... farthest; none when nearest > farthest. The border
// pair does the same for the first and last rows and columns alone, which smoothing never
// changes; nearest ... farthest always covers it.
struct ReliefExtent {
    int64_t nearest;
    int64_t farthest;
    int64_t borderNearest;
    int64_t borderFarthest;
};

// The column spans of row `row` whose pixels lie within the extent's squared distances, clipped
// to 0 ... width - 1: spans[0 ... 1] and, when there are two, spans[2 ... 3], left to right,
// inclusive. Returns how many (0, 1 or 2).
int ReliefRowSpans(const ReliefExtent* extent, int32_t width, int32_t height, int32_t row,
                   int32_t spans[4]);

// Asks the processor to fetch the bytes of row `row` of a plain map within the spans already
// found for it; a hint that changes no byte.
void PrefetchRowSpans(const WorkBitmap* map, int32_t row, const int32_t* spans, int count);

// Asks the processor to fetch the bytes of row `row` within the extent's spans ahead of use: a
// hint that changes no byte. Rows outside the map are ignored.
void PrefetchReliefRow(const WorkBitmap* map, const ReliefExtent* extent, int32_t row);

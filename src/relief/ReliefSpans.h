// Where a relief map may differ from 128: the extent (a range of squared distances from the
// centre) and the column spans of a row within it.
#pragma once

#include <cstdint>

// Where a map may differ from 128: every such pixel lies at a squared distance from the centre
// (width / 2, height / 2) in nearest ... farthest; none when nearest > farthest.
struct ReliefExtent {
    int64_t nearest;
    int64_t farthest;
};

// The column spans of row `row` whose pixels lie within the extent's squared distances, clipped
// to 0 ... width - 1: spans[0 ... 1] and, when there are two, spans[2 ... 3], left to right,
// inclusive. Returns how many (0, 1 or 2).
int ReliefRowSpans(const ReliefExtent* extent, int32_t width, int32_t height, int32_t row,
                   int32_t spans[4]);

// Where a relief map may differ from 128: the column spans of a row within a range of squared
// distances from the centre.
#include "relief/ReliefSpans.h"

#include "relief/ReliefGeometry.h"

int ReliefRowSpans(const ReliefExtent* extent, int32_t width, int32_t height, int32_t row,
                   int32_t spans[4]) {
    if (extent->nearest > extent->farthest || width <= 0)
        return 0;
    Centre centre = CentreOf(width, height);
    int64_t dy = row - centre.cy;
    int64_t dy2 = dy * dy;
    if (dy2 > extent->farthest)
        return 0;
    // |dx| runs over lo ... hi: the integer bounds of nearest <= dx^2 + dy^2 <= farthest.
    int64_t hi = FloorSquareRoot(extent->farthest - dy2);
    int64_t lo = CeilSquareRoot(extent->nearest - dy2);
    if (lo > hi)
        return 0;
    int64_t candidates[2][2] = {{centre.cx - hi, centre.cx - lo}, {centre.cx + lo, centre.cx + hi}};
    if (lo == 0) {
        candidates[0][1] = centre.cx + hi;
        candidates[1][0] = 1;
        candidates[1][1] = 0;
    }
    int count = 0;
    for (const auto& span : candidates) {
        int64_t first = std::max<int64_t>(span[0], 0);
        int64_t last = std::min<int64_t>(span[1], width - 1);
        if (first > last)
            continue;
        spans[2 * count] = static_cast<int32_t>(first);
        spans[2 * count + 1] = static_cast<int32_t>(last);
        ++count;
    }
    return count;
}

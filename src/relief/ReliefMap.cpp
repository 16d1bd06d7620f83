// The relief map in the plain layout: drawn span by span, then smoothed pass after pass.
#include "relief/ReliefGeometry.h"
#include "relief/WorkBitmap.h"

#include "platform/Platform.h"

// The prefetch of PrefetchReliefRow for a row whose spans are already known.
void PrefetchRowSpans(const WorkBitmap* map, int32_t row, const int32_t* spans, int count) {
#if defined(__GNUC__)
    // WorkBitmapRow only computes an address; the map is not written.
    const uint8_t* line = WorkBitmapRow(const_cast<WorkBitmap*>(map), row);
    for (int i = 0; i < count; ++i) {
        const uint8_t* first = line + 3 * int64_t{spans[2 * i]};
        const uint8_t* last = line + 3 * int64_t{spans[2 * i + 1]} + 2;
        for (const uint8_t* at = first; at <= last; at += 64)
            __builtin_prefetch(at);
        __builtin_prefetch(last);
    }
#else
    (void)map;
    (void)row;
    (void)spans;
    (void)count;
#endif
}

void PrefetchReliefRow(const WorkBitmap* map, const ReliefExtent* extent, int32_t row) {
    int32_t width = map->biWidth, height = map->biHeight;
    if (row < 0 || row >= height)
        return;
    int32_t spans[4];
    int count = ReliefRowSpans(extent, width, height, row, spans);
    PrefetchRowSpans(map, row, spans, count);
}

WorkBitmap* CreateReliefMapWithExtent(int32_t width, int32_t height, int32_t radius, int32_t blur,
                                      int32_t degree, ReliefExtent* extent) {
    WorkBitmap* map = CreateWorkBitmap(width, height);
    if (map == nullptr)
        return nullptr;
    auto* scratch = static_cast<uint8_t*>(ObtainGlobalBlock(ScratchBlockSize(width)));
    if (scratch == nullptr) {
        ReleaseWorkBitmap(map);
        return nullptr;
    }
    *extent = DrawReliefRowsBySpans(map, scratch, width, height, radius, degree);
    // A pass that changes nothing leaves the map as it found it, so every later pass would too.
    for (int32_t pass = 0; pass < blur; ++pass)
        if (!SmoothReliefPassNearRim(map, width, height, extent))
            break;
    ReleaseGlobalBlock(scratch);
    return map;
}

WorkBitmap* CreateReliefMap(int32_t width, int32_t height, int32_t radius, int32_t blur,
                            int32_t degree) {
    ReliefExtent extent;
    return CreateReliefMapWithExtent(width, height, radius, blur, degree, &extent);
}

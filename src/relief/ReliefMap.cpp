// The relief map in the plain layout: drawn span by span, then smoothed pass after pass.
#include "relief/ReliefMap.h"

#include "platform/Platform.h"
#include "relief/ReliefDrawing.h"
#include "relief/ReliefSmoothing.h"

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

// Drawing the relief map and smoothing it.
#include "relief/ReliefMap.h"

#include "platform/Platform.h"
#include "settings/ReliefSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree) {
    double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    // The divisor is 3.14159, not full-precision pi: straight up with degree 60 gives 201, not 200.
    double t = angle * 180.0 / 3.14159 + 180.0 - degree;
    if (t < 0.0)
        t += 360.0;
    if (t > 359.0)
        t += -360.0;
    // 64 bits: a degree far outside 0 ... 359 leaves t beyond the 32-bit range. In range, the
    // truncation and the value are those of 32-bit arithmetic.
    int64_t k = static_cast<int64_t>(t) - 180;
    int64_t value = (std::llabs(k) * 240) / 180;
    return static_cast<uint8_t>(value);
}

int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius) {
    // A negative inner radius is simply squared: a rim wider than the disc flattens its middle.
    return d < outerRadius * outerRadius && d >= innerRadius * innerRadius;
}

uint8_t SmoothWindowValue(int32_t sum) {
    return static_cast<uint8_t>((sum + 4) / 9);
}

namespace {
void FillPixel(uint8_t* pixel, uint8_t value) {
    pixel[0] = value;
    pixel[1] = value;
    pixel[2] = value;
}

void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height) {
    int64_t outer = std::min(width, height) / 2;
    int64_t cx = width / 2;
    int64_t cy = height / 2;
    // Distances and radii are 64-bit: a radius from a damaged file may be anywhere in 32 bits.
    int64_t inner = outer - g_settings.radius;
    int32_t degree = g_settings.degree;
    for (int32_t r = 0; r < height; ++r) {
        int64_t dy = r - cy;
        for (int32_t x = 0; x < width; ++x) {
            int64_t dx = x - cx;
            int64_t d = dx * dx + dy * dy;
            uint8_t value = 128;
            if (IsRimPixel(d, outer, inner))
                value = RimShade(static_cast<int32_t>(dx), static_cast<int32_t>(dy), degree);
            FillPixel(scratch + 3 * x, value);
        }
        PutBitmapRow(map, r, 0, width - 1, scratch);
    }
}
} // namespace

int SmoothReliefPassChanges(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                            int32_t width, int32_t height) {
    if (height - 1 <= 1)
        return 0;
    int changed = 0;
    for (int32_t r = 1; r <= height - 2; ++r) {
        GetBitmapRow(map, r - 1, 0, width - 1, above);
        GetBitmapRow(map, r, 0, width - 1, middle);
        GetBitmapRow(map, r + 1, 0, width - 1, below);
        if (width >= 3) {
            for (int32_t x = 1; x <= width - 2; ++x) {
                // `middle` is read as it stands, so its pixel x - 1 is already smoothed.
                int32_t sum = 0;
                for (int32_t i = x - 1; i <= x + 1; ++i)
                    sum += above[3 * i + 2] + middle[3 * i + 2] + below[3 * i + 2];
                uint8_t value = SmoothWindowValue(sum);
                uint8_t* pixel = middle + 3 * x;
                changed |= pixel[0] != value || pixel[1] != value || pixel[2] != value;
                FillPixel(pixel, value);
            }
        }
        PutBitmapRow(map, r, 0, width - 1, middle);
    }
    return changed;
}

int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height) {
    SmoothReliefPassChanges(map, above, middle, below, width, height);
    return 1;
}

WorkBitmap* CreateReliefMap(int32_t width, int32_t height) {
    WorkBitmap* map = CreateWorkBitmap(width, height);
    if (map == nullptr)
        return nullptr;
    auto* scratch = static_cast<uint8_t*>(ObtainGlobalBlock(9 * int64_t{width} + 100));
    if (scratch == nullptr) {
        ReleaseWorkBitmap(map);
        return nullptr;
    }
    DrawReliefRows(map, scratch, width, height);
    uint8_t* above = scratch;
    uint8_t* middle = scratch + 3 * int64_t{width};
    uint8_t* below = scratch + 6 * int64_t{width};
    // A pass that changes nothing leaves the map as the next pass finds it, so every further
    // pass would change nothing too: stopping there gives the same map for any blur.
    for (int32_t pass = 0; pass < g_settings.blur; ++pass)
        if (!SmoothReliefPassChanges(map, above, middle, below, width, height))
            break;
    ReleaseGlobalBlock(scratch);
    return map;
}

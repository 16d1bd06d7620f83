// The relief's plain forms: the drawing pixel by pixel, the causal smoothing pass, the compact form
// copied out in the plain layout; and the compact form made as a run makes it.
#include "support/ReliefReference.h"

#include "relief/ReliefDrawing.h"
#include "relief/ReliefPipeline.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr uint8_t kFlat = 128;

void FillPixel(uint8_t* pixel, uint8_t value) {
    pixel[0] = value;
    pixel[1] = value;
    pixel[2] = value;
}
} // namespace

uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree) {
    return ShadeOfAngle(std::atan2(static_cast<double>(dy), static_cast<double>(dx)), degree);
}

int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius) {
    // A negative inner radius is simply squared: a rim wider than the disc flattens its middle.
    return d < outerRadius * outerRadius && d >= innerRadius * innerRadius;
}

void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                    int32_t radius, int32_t degree) {
    int64_t outer = std::min(width, height) / 2;
    int64_t cx = width / 2;
    int64_t cy = height / 2;
    // Distances and radii are 64-bit: a radius from a damaged file may be anywhere in 32 bits.
    int64_t inner = outer - radius;
    for (int32_t r = 0; r < height; ++r) {
        int64_t dy = r - cy;
        for (int32_t x = 0; x < width; ++x) {
            int64_t dx = x - cx;
            int64_t d = dx * dx + dy * dy;
            uint8_t value = kFlat;
            if (IsRimPixel(d, outer, inner))
                value = RimShade(static_cast<int32_t>(dx), static_cast<int32_t>(dy), degree);
            FillPixel(scratch + 3 * x, value);
        }
        PutBitmapRow(map, r, 0, width - 1, scratch);
    }
}

uint8_t SmoothWindowValue(int32_t sum) {
    return static_cast<uint8_t>((sum + 4) / 9);
}

int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height) {
    if (height - 1 <= 1)
        return 1;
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
                FillPixel(middle + 3 * x, SmoothWindowValue(sum));
            }
        }
        PutBitmapRow(map, r, 0, width - 1, middle);
    }
    return 1;
}

void CopyCompactReliefToBitmap(const CompactRelief* relief, WorkBitmap* map) {
    int32_t width = relief->width;
    for (int32_t r = 0; r < relief->height; ++r) {
        uint8_t* line = WorkBitmapRow(map, r);
        std::memset(line, kFlat, 3 * size_t(width));
        CompactSegment segments[2];
        int count = CompactRowSegments(relief, r, segments);
        for (int i = 0; i < count; ++i)
            for (int32_t x = segments[i].first; x <= segments[i].last; ++x)
                FillPixel(line + 3 * int64_t{x},
                          CompactValue(segments[i].bytes[x - segments[i].first]));
    }
}

std::vector<uint8_t> CompactReliefGray(int32_t width, int32_t height, const ReliefSettings& settings,
                                       int32_t workers, int waitForRows, ReliefExtent* visited) {
    std::vector<uint8_t> block(size_t(WorkBitmapBlockSize(width, height)), 0);
    CompactRelief relief;
    LayOutCompactRelief(&relief, block.data(), width, height, settings.radius, settings.degree,
                        settings.blur);
    ReliefRun run;
    StartReliefRun(&run, &relief, settings.blur, workers);
    for (int32_t row = 0; waitForRows && row < height; ++row)
        WaitForReliefRow(&run, row);
    FinishReliefRun(&run);
    if (visited != nullptr)
        *visited = relief.visited;
    WorkBitmap* plain = CreateWorkBitmap(width, height);
    CopyCompactReliefToBitmap(&relief, plain);
    std::vector<uint8_t> gray = ReadReliefGray(plain);
    ReleaseWorkBitmap(plain);
    return gray;
}

// The filter over a region held in memory: the relief as FilterProc builds it, blended in place
// into samples of any type, only where the relief differs from 128.
#include "entry/FilterRegion.h"

#include "blend/ToneBlend.h"
#include "entry/FilterLimits.h"
#include "platform/Platform.h"
#include "relief/CompactRelief.h"
#include "relief/ReliefPipeline.h"
#include "relief/ReliefSpans.h"
#include "relief/WorkBitmapSize.h"

#include <cstring>

namespace {
// Where the window's samples are and how a pixel of them is laid out.
struct RegionRows {
    RegionWindow window;
    RegionPixels pixels;
    int32_t colours; // the blended channels: 3 for RGB, 1 for grey
    int32_t tone;
};

int LayoutAccepted(const RegionPixels& pixels) {
    if (pixels.rows == nullptr || pixels.channels < 1 || pixels.channels > 4)
        return 0;
    return pixels.type == kRegionSamples8 || pixels.type == kRegionSamples16 ||
           pixels.type == kRegionSamplesFloat;
}

int64_t SampleBytes(int32_t type) {
    return type == kRegionSamples8 ? 1 : type == kRegionSamples16 ? 2 : 4;
}

int WindowInRegion(const RegionWindow& window, int32_t width, int32_t height) {
    return window.left >= 0 && window.top >= 0 && window.width >= 0 && window.height >= 0 &&
           int64_t{window.left} + window.width <= width &&
           int64_t{window.top} + window.height <= height;
}

// One pixel's colour samples blended toward the relief's gray `relief` (not 128).
template <typename Sample, typename Blend>
void BlendPixel(Sample* pixel, int32_t colours, uint8_t relief, int32_t tone, Blend blend) {
    int64_t weight = BlendWeight(relief, tone);
    for (int32_t k = 0; k < colours; ++k)
        pixel[k] = blend(relief, pixel[k], weight);
}

// Pixels first ... first + count - 1 of region row `row` (region columns) whose relief is
// gray[0 ... count - 1], as stored (value XOR 128) when `stored` is 1. Columns outside the
// window are skipped; a relief of 128 has weight 0 and leaves every sample as it is.
void BlendReliefSpan(const RegionRows& rows, int32_t row, int32_t first, int32_t count,
                     const uint8_t* gray, int stored) {
    const RegionWindow& window = rows.window;
    int32_t from = first > window.left ? first : window.left;
    int64_t end = int64_t{first} + count;
    int64_t windowEnd = int64_t{window.left} + window.width;
    int32_t to = static_cast<int32_t>(end < windowEnd ? end : windowEnd);
    auto* line = static_cast<uint8_t*>(rows.pixels.rows) +
                 (int64_t{row} - window.top) * rows.pixels.rowStride;
    int32_t channels = rows.pixels.channels;
    for (int32_t x = from; x < to; ++x) {
        uint8_t relief = gray[x - first];
        if (stored)
            relief = CompactValue(relief);
        if (relief == 128)
            continue;
        int64_t at = (int64_t{x} - window.left) * channels;
        switch (rows.pixels.type) {
        case kRegionSamples8:
            BlendPixel(line + at, rows.colours, relief, rows.tone, BlendByte);
            break;
        case kRegionSamples16:
            BlendPixel(reinterpret_cast<uint16_t*>(line) + at, rows.colours, relief, rows.tone,
                       BlendSample16);
            break;
        case kRegionSamplesFloat:
            BlendPixel(reinterpret_cast<float*>(line) + at, rows.colours, relief, rows.tone,
                       BlendSampleFloat);
            break;
        }
    }
}

// The hooks, or none.
struct RowHooks {
    RegionRowHooks hooks;

    void Want(int32_t row) const {
        if (hooks.wanted != nullptr)
            (*hooks.wanted)(hooks.context, row);
    }
    void Done(int32_t count, int32_t total) const {
        if (hooks.done != nullptr)
            (*hooks.done)(hooks.context, count, total);
    }
};

// The compact relief drawn and smoothed by the stages on workers, each window row blended as
// soon as its relief row is final.
int BlendOverCompactRelief(const RegionRows& rows, int32_t width, int32_t height,
                           const ReliefSettings& settings, const RowHooks& hooks) {
    void* map = ObtainGlobalBlock(WorkBitmapBlockSize(width, height));
    if (map == nullptr)
        return 0;
    // A window of no rows (the only kind a region of no rows has) blends nothing: its block is
    // obtained and released as any window's, but no relief is laid out or drawn for it.
    if (rows.window.height == 0) {
        ReleaseGlobalBlock(map);
        return 1;
    }
    CompactRelief relief;
    LayOutCompactRelief(&relief, map, width, height, settings.radius, settings.degree,
                        settings.blur);
    ReliefRun run;
    StartReliefRun(&run, &relief, settings.blur, ReliefWorkersFor(width, height, settings.blur));
    const RegionWindow& window = rows.window;
    for (int32_t row = window.top; row < window.top + window.height; ++row) {
        // The host brings the row in while the workers go on with the relief.
        hooks.Want(row - window.top);
        WaitForReliefRow(&run, row);
        PrefetchFinalReliefRow(&run, row + 2);
        CompactSegment segments[2];
        int count = CompactRowSegments(&relief, row, segments);
        for (int i = 0; i < count; ++i)
            BlendReliefSpan(rows, row, segments[i].first, segments[i].last - segments[i].first + 1,
                            segments[i].bytes, 1);
        hooks.Done(row - window.top + 1, window.height);
    }
    FinishReliefRun(&run);
    ReleaseGlobalBlock(map);
    return 1;
}

} // namespace

int32_t FilterRegion(int32_t width, int32_t height, const RegionWindow* window,
                     const RegionPixels* pixels, const ReliefSettings* settings,
                     const RegionRowHooks* hooks) {
    if (window == nullptr || pixels == nullptr || settings == nullptr)
        return 0;
    if (!FilterSizeAccepted(width, height) || !WindowInRegion(*window, width, height) ||
        !LayoutAccepted(*pixels))
        return 0;
    if (window->height > 1 &&
        pixels->rowStride < SampleBytes(pixels->type) * pixels->channels * window->width)
        return 0;
    RegionRows rows{*window, *pixels, pixels->channels >= 3 ? 3 : 1, settings->tone};
    RowHooks rowHooks{hooks != nullptr ? *hooks : RegionRowHooks{nullptr, nullptr, nullptr}};
    // Tone 0 weighs every relief value with 0: every sample stays as it is.
    if (settings->tone == 0 || window->width == 0) {
        for (int32_t row = 0; row < window->height; ++row) {
            rowHooks.Want(row);
            rowHooks.Done(row + 1, window->height);
        }
        return 1;
    }
    return BlendOverCompactRelief(rows, width, height, *settings, rowHooks);
}

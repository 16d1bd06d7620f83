// The filter run: settings, relief map, then one pass over the image rows.
#include "entry/FilterProc.h"

#include "blend/ToneBlend.h"
#include "entry/FilterLimits.h"
#include "platform/Platform.h"
#include "relief/CompactRelief.h"
#include "relief/ReliefPipeline.h"
#include "relief/WorkBitmapSize.h"
#include "settings/ReliefSettings.h"

#include <cstring>

namespace {
// A source row copied into the result half. On x86-64 by the processor's string move, which
// copies a row of a few kilobytes within the caches about twice as fast as the memcpy of
// Windows' C runtime under Wine, and as fast as the C library's natively.
void CopyRowBytes(uint8_t* to, const uint8_t* from, size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
#else
    std::memcpy(to, from, count);
#endif
}

// The host's side of a run: its size, its two row functions, and the row buffer's halves.
// The result leaves from the first half, the source comes into the second.
struct FilterRows {
    FilterImageInfo size;
    RowProc* putRow;
    RowProc* getRow;
    uint8_t* result;
    uint8_t* source;
};

// The map's block, then the drawing's scratch block, which the map's making holds only while it
// is being made: the compact form needs no scratch rows, so it goes back before the first row
// call, as it would once a plain map were drawn and smoothed. The map, or null with nothing left
// allocated.
void* ObtainReliefBlocks(int32_t width, int32_t height) {
    void* map = ObtainGlobalBlock(WorkBitmapBlockSize(width, height));
    if (map == nullptr)
        return nullptr;
    void* scratch = ObtainGlobalBlock(ScratchBlockSize(width));
    if (scratch == nullptr) {
        ReleaseGlobalBlock(map);
        return nullptr;
    }
    ReleaseGlobalBlock(scratch);
    return map;
}

// Tone 0 weighs every relief value with (|128 - m| x 0) / 128 = 0, so every result byte is
// the source byte, as it is in a row of no pixels: the relief is neither drawn nor smoothed. Its
// blocks are still obtained, so a run short of memory fails as any other does.
int RunRowsUnchanged(const FilterRows& rows) {
    int32_t width = rows.size.width, height = rows.size.height;
    void* map = ObtainReliefBlocks(width, height);
    if (map == nullptr)
        return 0;
    for (int32_t row = 0; row < height; ++row) {
        (*rows.getRow)(row, 0, width - 1, rows.source, kFilterRowMode);
        if (width > 0)
            CopyRowBytes(rows.result, rows.source, 3 * size_t(width));
        (*rows.putRow)(row, 0, width - 1, rows.result, kFilterRowMode);
    }
    ReleaseGlobalBlock(map);
    return 1;
}

// The relief in its compact form, drawn and smoothed by the stages on workers while this
// thread hands each row to the host as soon as it is final.
int RunRowsOverCompactRelief(const FilterRows& rows, const ReliefSettings& settings) {
    int32_t width = rows.size.width, height = rows.size.height;
    void* map = ObtainReliefBlocks(width, height);
    if (map == nullptr)
        return 0;
    CompactRelief relief;
    LayOutCompactRelief(&relief, map, width, height, settings.radius, settings.degree,
                        settings.blur);
    ReliefRun run;
    StartReliefRun(&run, &relief, settings.blur, ReliefWorkersFor(width, height, settings.blur));
    for (int32_t row = 0; row < height; ++row) {
        (*rows.getRow)(row, 0, width - 1, rows.source, kFilterRowMode);
        WaitForReliefRow(&run, row);
        PrefetchFinalReliefRow(&run, row + 2);
        CopyRowBytes(rows.result, rows.source, 3 * size_t(width));
        BlendCompactReliefRow(&relief, row, rows.result, rows.source, settings.tone);
        (*rows.putRow)(row, 0, width - 1, rows.result, kFilterRowMode);
    }
    FinishReliefRun(&run);
    ReleaseGlobalBlock(map);
    return 1;
}

} // namespace

extern "C" int32_t FilterProc(intptr_t, const FilterImageInfo* image, RowProc* putRow,
                              RowProc* getRow, const char* directory) {
    if (directory == nullptr)
        return 0;
    LoadSettings(directory);
    if (image == nullptr || putRow == nullptr || getRow == nullptr || *putRow == nullptr ||
        *getRow == nullptr)
        return 0;
    int32_t width = image->width;
    int32_t height = image->height;
    if (!FilterSizeAccepted(width, height))
        return 0;

    auto* rowBuffer = static_cast<uint8_t*>(ObtainGlobalBlock(RowBufferSize(width)));
    if (rowBuffer == nullptr)
        return 0;
    // The only reader of the settings: everything below takes them as arguments.
    ReliefSettings settings = g_settings;
    FilterRows rows{*image, putRow, getRow, rowBuffer, rowBuffer + 3 * int64_t{width}};
    // Tone 0, and a map with no pixel, give every row as it came.
    int done = settings.tone == 0 || width == 0 || height == 0
                   ? RunRowsUnchanged(rows)
                   : RunRowsOverCompactRelief(rows, settings);
    ReleaseGlobalBlock(rowBuffer);
    return done;
}

// The filter run: settings, relief map, then one pass over the image rows.
#include "entry/FilterProc.h"

#include "entry/FilterLimits.h"
#include "entry/ToneBlend.h"
#include "platform/Platform.h"
#include "relief/ReliefMap.h"
#include "settings/ReliefSettings.h"

#include <cstring>

// Blends one row as the plain run does (relief row fetched whole, then BlendRow), reading from
// the map only the spans where the extent allows a value other than 128. Everywhere else the
// relief is 128, its weight (0 x tone) / 128 is 0 and the result is the source byte, so the
// source is copied there instead.
void BlendReliefRow(const WorkBitmap* map, const ReliefExtent* extent, int32_t row, uint8_t* result,
                    const uint8_t* source, int32_t width, int32_t height, int32_t tone) {
    if (width <= 0)
        return;
    std::memcpy(result, source, 3 * size_t(width));
    if (tone == 0)
        return;
    int32_t spans[4];
    int count = ReliefRowSpans(extent, width, height, row, spans);
    for (int i = 0; i < count; ++i) {
        int32_t first = spans[2 * i];
        int32_t last = spans[2 * i + 1];
        GetBitmapRow(map, row, first, last, result + 3 * int64_t{first});
        BlendRowFast(result + 3 * int64_t{first}, source + 3 * int64_t{first}, last - first + 1,
                     tone);
    }
}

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
    ReliefExtent extent;
    WorkBitmap* map = CreateReliefMapWithExtent(width, height, &extent);
    if (map == nullptr) {
        ReleaseGlobalBlock(rowBuffer);
        return 0;
    }

    // First half: relief, then result in place. Second half: the host's source row.
    uint8_t* relief = rowBuffer;
    uint8_t* source = rowBuffer + 3 * int64_t{width};
    for (int32_t row = 0; row < height; ++row) {
        (*getRow)(row, 0, width - 1, source, kFilterRowMode);
        PrefetchReliefRow(map, &extent, row + 4);
        BlendReliefRow(map, &extent, row, relief, source, width, height, g_settings.tone);
        (*putRow)(row, 0, width - 1, relief, kFilterRowMode);
    }

    ReleaseGlobalBlock(rowBuffer);
    ReleaseWorkBitmap(map);
    return 1;
}

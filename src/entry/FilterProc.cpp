// The filter run: settings, relief map, then one pass over the image rows.
#include "entry/FilterProc.h"

#include "blend/ToneBlend.h"
#include "entry/FilterLimits.h"
#include "platform/Platform.h"
#include "relief/ReliefMap.h"
#include "settings/ReliefSettings.h"

#include <cstring>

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
    ReliefExtent extent;
    WorkBitmap* map = CreateReliefMapWithExtent(width, height, settings.radius, settings.blur,
                                                settings.degree, &extent);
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
        BlendReliefRow(map, &extent, row, relief, source, width, height, settings.tone);
        (*putRow)(row, 0, width - 1, relief, kFilterRowMode);
    }

    ReleaseGlobalBlock(rowBuffer);
    ReleaseWorkBitmap(map);
    return 1;
}

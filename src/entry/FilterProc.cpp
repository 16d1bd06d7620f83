// The filter run: settings, relief map, then one pass over the image rows.
#include "entry/FilterProc.h"

#include "blend/ToneBlend.h"
#include "platform/Platform.h"
#include "relief/ReliefMap.h"
#include "settings/ReliefSettings.h"

#include <cstring>

namespace {
constexpr int32_t kRowMode = -1;

int64_t RowBufferSize(int64_t width) {
    return 6 * width + 100;
}

int64_t ScratchBlockSize(int64_t width) {
    return 9 * width + 100;
}
} // namespace

int FilterSizeAccepted(int32_t width, int32_t height) {
    if (width < 0 || height < 0)
        return 0;
    // All in 64 bits: the products themselves must not overflow while they are checked.
    return RowBufferSize(width) <= INT32_MAX && ScratchBlockSize(width) <= INT32_MAX &&
           WorkBitmapBlockSize(width, height) <= INT32_MAX;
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
        (*getRow)(row, 0, width - 1, source, kRowMode);
        PrefetchReliefRow(map, &extent, row + 4);
        BlendReliefRow(map, &extent, row, relief, source, width, height, settings.tone);
        (*putRow)(row, 0, width - 1, relief, kRowMode);
    }

    ReleaseGlobalBlock(rowBuffer);
    ReleaseWorkBitmap(map);
    return 1;
}

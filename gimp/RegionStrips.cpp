// Working formats and strip reads and writes over GEGL buffers.
#include "gimp/RegionStrips.h"

#include <glib.h>

#include <cstring>

namespace {
// Picks a babl format for a drawable, holds a rectangle of its pixels in memory, and moves them in
// row strips to and from GEGL buffers. The channels and sample type set by ChooseWorkingFormat
// give HoldRegion its row stride, which both strip functions use to find a row. HoldRegion must
// succeed before rows are moved, and ReleaseRegion ends the use of the memory.
const char* const kFormatNames[3][4] = {
    {"Y' u8", "Y'A u8", "R'G'B' u8", "R'G'B'A u8"},
    {"Y' u16", "Y'A u16", "R'G'B' u16", "R'G'B'A u16"},
    {"Y' float", "Y'A float", "R'G'B' float", "R'G'B'A float"},
};

int64_t BytesPerSample(int32_t sampleType) {
    return sampleType == kRegionSamples8 ? 1 : sampleType == kRegionSamples16 ? 2 : 4;
}
} // namespace

int ChooseWorkingFormat(const Babl* drawableFormat, WorkingFormat* working) {
    if (drawableFormat == nullptr || babl_format_is_palette(drawableFormat))
        return 0;
    int components = babl_format_get_n_components(drawableFormat);
    int alpha = babl_format_has_alpha(drawableFormat) ? 1 : 0;
    // Alpha is taken off first, so RGBA (4 - 1 = 3) passes while four components without alpha are
    // refused.
    int colours = components - alpha;
    if (colours != 1 && colours != 3)
        return 0;
    const Babl* type = babl_format_get_type(drawableFormat, 0);
    // babl keeps one object per type, so comparing pointers is enough. Half, 32-bit integer and
    // double samples all fall through to float.
    int32_t sampleType = type == babl_type("u8")    ? kRegionSamples8
                         : type == babl_type("u16") ? kRegionSamples16
                                                    : kRegionSamplesFloat;
    int32_t channels = colours + alpha;
    working->channels = channels;
    working->sampleType = sampleType;
    working->format = babl_format_with_space(kFormatNames[sampleType][channels - 1],
                                             babl_format_get_space(drawableFormat));
    return 1;
}

const Babl* DisplayFormatFor(const WorkingFormat& working) {
    return babl_format_with_space(kFormatNames[kRegionSamples8][working.channels - 1],
                                  babl_format_get_space(working.format));
}

int HoldRegion(HeldRegion* region, const GeglRectangle& area, const WorkingFormat& working) {
    region->area = area;
    region->working = working;
    // Widened before multiplying so the product is not formed in 32 bits: 100 RGBA pixels of 16
    // bits give 100 * 4 * 2 = 800 bytes.
    region->rowStride = int64_t{area.width} * working.channels * BytesPerSample(working.sampleType);
    // The extra byte keeps an empty area from asking for 0 bytes, for which g_try_malloc returns
    // null, the sign of failure here.
    region->samples =
        static_cast<uint8_t*>(g_try_malloc(size_t(region->rowStride) * size_t(area.height) + 1));
    return region->samples != nullptr;
}

void ReleaseRegion(HeldRegion* region) {
    g_free(region->samples);
    region->samples = nullptr;
}

void ReadRegionRows(GeglBuffer* buffer, const HeldRegion* region, int32_t first, int32_t count) {
    // With area.y = 10 and first = 256, the strip starts at buffer row 266 but at row 256 of the
    // samples.
    GeglRectangle strip = {region->area.x, region->area.y + first, region->area.width, count};
    gegl_buffer_get(buffer, &strip, 1.0, region->working.format,
                    region->samples + first * region->rowStride, gint(region->rowStride),
                    GEGL_ABYSS_NONE);
}

void WriteRegionRows(GeglBuffer* buffer, const HeldRegion* region, int32_t first, int32_t count) {
    GeglRectangle strip = {region->area.x, region->area.y + first, region->area.width, count};
    gegl_buffer_set(buffer, &strip, 0, region->working.format,
                    region->samples + first * region->rowStride, gint(region->rowStride));
}

// The result points at the held samples without copying them, so it must not be used after
// ReleaseRegion.
RegionPixels PixelsOfRegion(const HeldRegion* region) {
    return RegionPixels{region->working.channels, region->working.sampleType, region->rowStride,
                        region->samples};
}

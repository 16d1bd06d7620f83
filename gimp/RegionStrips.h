// The region a GIMP filter run works on, held whole in memory in one working format and read
// from / written to GEGL buffers in strips of many rows. GEGL and babl only, no libgimp: the
// GIMP 2.10 plug-in and the pass-through benchmark plug-in share it, as a GIMP 3 port would.
#pragma once

#include "entry/FilterRegion.h"

#include <babl/babl.h>
#include <gegl.h>

#include <cstdint>

// The rows read or written per GEGL call: four rows of GIMP's 64-pixel tiles.
constexpr int32_t kRowsPerStrip = 256;

// How the filter sees a drawable's pixels: 8-bit and 16-bit integer at their own precision,
// every other precision as 32-bit float, always in the perceptual encoding and in the
// drawable's own colour space.
struct WorkingFormat {
    const Babl* format;
    int32_t channels;   // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int32_t sampleType; // kRegionSamples8, kRegionSamples16 or kRegionSamplesFloat
};

// The working format for pixels held in `drawableFormat`; 0 for a format the filter does not
// take (indexed, or neither grey nor RGB).
int ChooseWorkingFormat(const Babl* drawableFormat, WorkingFormat* working);

// The same channels as 8-bit perceptual samples, for drawing a preview.
const Babl* DisplayFormatFor(const WorkingFormat& working);

// A rectangle of a drawable in the working format, rows packed.
struct HeldRegion {
    GeglRectangle area; // in the drawable's coordinates
    WorkingFormat working;
    int64_t rowStride;
    uint8_t* samples;
};

// Obtains the memory for `area`; 0, with nothing obtained, when it cannot be had.
int HoldRegion(HeldRegion* region, const GeglRectangle& area, const WorkingFormat& working);
void ReleaseRegion(HeldRegion* region);

// Rows first ... first + count - 1 of the region (counted from its top) from / to a buffer.
void ReadRegionRows(GeglBuffer* buffer, const HeldRegion* region, int32_t first, int32_t count);
void WriteRegionRows(GeglBuffer* buffer, const HeldRegion* region, int32_t first, int32_t count);

// The region as FilterRegion takes it.
RegionPixels PixelsOfRegion(const HeldRegion* region);

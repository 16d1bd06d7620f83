// The filter for a host that holds the whole region in memory: any sample type (8-bit, 16-bit,
// 32-bit float), RGB or grey, with or without alpha, settings passed in. The same relief map,
// workers and blend weight as FilterProc; the GIMP plug-in and orbelune's 16-bit files use it.
#pragma once

#include "settings/SettingsRecord.h"

#include <cstdint>

// The sample types, as RegionPixels::type holds them.
constexpr int32_t kRegionSamples8 = 0;
constexpr int32_t kRegionSamples16 = 1;
constexpr int32_t kRegionSamplesFloat = 2;

// The pixels the filter rewrites in place: `channels` interleaved samples per pixel (1 grey,
// 2 grey and alpha, 3 RGB, 4 RGBA; alpha last, never changed), rows `rowStride` bytes apart.
// `rows` is the first sample of the window's top row.
struct RegionPixels {
    int32_t channels;
    int32_t type;
    int64_t rowStride;
    void* rows;
};

// The part of the width x height region whose pixels are held: columns left ... left + width - 1
// of rows top ... top + height - 1. The disc is always the region's; a preview passes the part
// it shows.
struct RegionWindow {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// What a host that moves its rows in and out while the filter runs is told, on the calling
// thread: `wanted(row)` before the filter first reads window row `row` (0 = the window's top),
// `done(count, total)` once the first `count` rows of the window are final and no longer read.
// Rows are wanted and done top to bottom, each once, every row of the window, row r wanted
// before it is done. Either function may be null.
struct RegionRowHooks {
    void (*wanted)(void* context, int32_t row);
    void (*done)(void* context, int32_t count, int32_t total);
    void* context;
};

// Filters the window of a width x height region with `settings` (used as they are, as FilterProc
// uses a file's). Per pixel, with m the relief's gray and e = BlendWeight(m, tone):
//   8-bit   BlendByte(m, s, e): FilterProc's bytes for the same three channels;
//   16-bit  (m x 257 x e + s x (100 - e)) / 100;
//   float   (m / 255 x e + s x (100 - e)) / 100.
// Grey is blended as each of three equal channels is. `hooks` may be null.
// 1 when done; 0, with no sample changed and no hook called, when the size is one FilterProc
// refuses, the window leaves the region, the layout is not one of the above, or memory cannot
// be had.
int32_t FilterRegion(int32_t width, int32_t height, const RegionWindow* window,
                     const RegionPixels* pixels, const ReliefSettings* settings,
                     const RegionRowHooks* hooks);

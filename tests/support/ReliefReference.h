// The relief's plain forms on the core's own maps, which its drawing and smoothing are checked
// against: the rim pixel by pixel, the causal pass over every window, the compact form copied out.
// And the compact form itself, made as a run makes it, as gray bytes to compare with them.
#pragma once

#include "relief/CompactRelief.h"
#include "settings/ReliefSettings.h"
#include "support/WorkBitmap.h"

#include <cstdint>
#include <vector>

// Gray of the rim at offset (dx, dy) from the centre with the dark side toward `degree`:
// 0 facing `degree`, rising to 240 opposite. Low 8 bits of the value, for any degree. The core's
// ShadeOfAngle of atan2(dy, dx).
uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree);

// 1 when the pixel at squared distance d lies on the rim: inner^2 <= d < R^2.
int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius);

// The drawing, pixel by pixel: every pixel tested, atan2 for every rim pixel. `scratch` holds
// at least 3 x width bytes.
void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                    int32_t radius, int32_t degree);

// The window average of one smoothing step: (sum of nine values + 4) / 9.
uint8_t SmoothWindowValue(int32_t sum);

// One causal in-place pass over rows 1 ... height - 2 and columns 1 ... width - 2; the three
// buffers hold at least 3 x width bytes each. Returns 1.
int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height);

// The compact form written out in the plain layout over a map of the same size, for comparing.
void CopyCompactReliefToBitmap(const CompactRelief* relief, WorkBitmap* map);

// Draws and smooths the compact relief of a width x height map in a block of the map's size on
// `workers` workers, and returns it written out in the plain layout, one gray byte per pixel.
// With `waitForRows` 0 the calling thread never waits on a row (so never draws a band); the
// workers alone finish the map. `visited`, when given, receives the extent outside which the
// form holds nothing but 128.
std::vector<uint8_t> CompactReliefGray(int32_t width, int32_t height, const ReliefSettings& settings,
                                       int32_t workers = 0, int waitForRows = 1,
                                       ReliefExtent* visited = nullptr);

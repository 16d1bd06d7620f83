// The relief's plain forms on the core's own maps, which its drawing and smoothing are checked
// against: the rim pixel by pixel, the causal pass over every window, the compact form copied out.
#pragma once

#include "relief/CompactRelief.h"
#include "relief/WorkBitmap.h"

#include <cstdint>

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

// The relief map: a gray disc as large as the image's shorter side, flat 128 except for a shaded
// rim, drawn into a work bitmap and softened by causal smoothing passes. The filter run owns it.
#pragma once

#include "relief/WorkBitmap.h"

#include <cstdint>

// Gray of the rim at offset (dx, dy) from the centre with the dark side toward `degree`:
// 0 facing `degree`, rising to 240 opposite. Low 8 bits of the value, for any degree.
uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree);

// 1 when the pixel at squared distance d lies on the rim: inner^2 <= d < R^2.
int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius);

// The window average of one smoothing step: (sum of nine values + 4) / 9.
uint8_t SmoothWindowValue(int32_t sum);

// Draws a width x height map with g_settings' radius and degree and smooths it blur times.
// Null when memory cannot be had (nothing is left allocated). Release with ReleaseWorkBitmap.
WorkBitmap* CreateReliefMap(int32_t width, int32_t height);

// One causal in-place pass over rows 1 ... height - 2 and columns 1 ... width - 2; the three
// buffers hold at least 3 x width bytes each. Returns 1.
int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height);

// The same pass; 1 when it changed any byte of the map, 0 when the map was already smoothed.
int SmoothReliefPassChanges(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                            int32_t width, int32_t height);

// The relief map: a gray disc as large as the image's shorter side, flat 128 except for a shaded
// rim, drawn into a work bitmap and softened by causal smoothing passes. The filter run owns it.
#pragma once

#include "relief/WorkBitmap.h"

#include <cstdint>

// Gray of the rim at offset (dx, dy) from the centre with the dark side toward `degree`:
// 0 facing `degree`, rising to 240 opposite. Low 8 bits of the value, for any degree.
uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree);

// The shade for an angle a = atan2(dy, dx) already computed; RimShade is this of atan2.
uint8_t ShadeOfAngle(double angle, int32_t degree);

// 1 when the pixel at squared distance d lies on the rim: inner^2 <= d < R^2.
int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius);

// The window average of one smoothing step: (sum of nine values + 4) / 9.
uint8_t SmoothWindowValue(int32_t sum);

// Where a map may differ from 128: every such pixel lies at a squared distance from the centre
// (width / 2, height / 2) in nearest ... farthest; none when nearest > farthest. The border
// pair does the same for the first and last rows and columns alone, which smoothing never
// changes; nearest ... farthest always covers it.
struct ReliefExtent {
    int64_t nearest;
    int64_t farthest;
    int64_t borderNearest;
    int64_t borderFarthest;
};

// The column spans of row `row` whose pixels lie within the extent's squared distances, clipped
// to 0 ... width - 1: spans[0 ... 1] and, when there are two, spans[2 ... 3], left to right,
// inclusive. Returns how many (0, 1 or 2).
int ReliefRowSpans(const ReliefExtent* extent, int32_t width, int32_t height, int32_t row,
                   int32_t spans[4]);

// Asks the processor to fetch the bytes of row `row` within the extent's spans ahead of use: a
// hint that changes no byte. Rows outside the map are ignored.
void PrefetchReliefRow(const WorkBitmap* map, const ReliefExtent* extent, int32_t row);

// Draws a width x height map with a rim `radius` pixels wide whose dark side faces `degree`,
// and smooths it `blur` times (none when blur <= 0). Values are used as they come, whatever
// they are. Null when memory cannot be had (nothing is left allocated). Release with
// ReleaseWorkBitmap.
WorkBitmap* CreateReliefMap(int32_t width, int32_t height, int32_t radius, int32_t blur,
                            int32_t degree);

// CreateReliefMap that also hands back where the finished map may differ from 128.
WorkBitmap* CreateReliefMapWithExtent(int32_t width, int32_t height, int32_t radius, int32_t blur,
                                      int32_t degree, ReliefExtent* extent);

// The drawing, pixel by pixel: every pixel tested, atan2 for every rim pixel. `scratch` holds
// at least 3 x width bytes.
void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                    int32_t radius, int32_t degree);

// The same bytes as DrawReliefRows, found span by span; returns the drawn map's extent.
ReliefExtent DrawReliefRowsBySpans(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                                   int32_t radius, int32_t degree);

// One causal in-place pass over rows 1 ... height - 2 and columns 1 ... width - 2; the three
// buffers hold at least 3 x width bytes each. Returns 1.
int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height);

// The same pass in place, visiting only windows that can hold a value other than 128; `extent`
// must cover the map and is updated to cover the result. 1 when the pass changed some byte of
// the map, 0 when it changed none (then every further pass would change none either).
int SmoothReliefPassNearRim(WorkBitmap* map, int32_t width, int32_t height, ReliefExtent* extent);

// Drawing the relief's rim: its shade, the plain drawing pixel by pixel and the drawing span by
// span, into a plain map or one row of the compact form.
#pragma once

#include "relief/CompactRelief.h"
#include "relief/ReliefSpans.h"
#include "relief/WorkBitmap.h"

#include <cstdint>

// Gray of the rim at offset (dx, dy) from the centre with the dark side toward `degree`:
// 0 facing `degree`, rising to 240 opposite. Low 8 bits of the value, for any degree.
uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree);

// The shade for an angle a = atan2(dy, dx) already computed; RimShade is this of atan2.
uint8_t ShadeOfAngle(double angle, int32_t degree);

// 1 when the pixel at squared distance d lies on the rim: inner^2 <= d < R^2.
int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius);

// The drawing, pixel by pixel: every pixel tested, atan2 for every rim pixel. `scratch` holds
// at least 3 x width bytes.
void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                    int32_t radius, int32_t degree);

// The same bytes as DrawReliefRows, found span by span; returns the drawn map's extent.
ReliefExtent DrawReliefRowsBySpans(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                                   int32_t radius, int32_t degree);

// Draws row `row` of the rim into the compact form; the same values as DrawReliefRowsBySpans.
void DrawCompactReliefRow(const CompactRelief* relief, int32_t row);

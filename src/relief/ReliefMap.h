// The relief map: a gray disc as large as the image's shorter side, flat 128 except for a shaded
// rim, drawn into a work bitmap and softened by causal smoothing passes. The filter run owns it.
#pragma once

#include "relief/ReliefSpans.h"
#include "relief/WorkBitmap.h"

#include <cstdint>

// Draws a width x height map with a rim `radius` pixels wide whose dark side faces `degree`,
// and smooths it `blur` times (none when blur <= 0), handing back in `extent` where the finished
// map may differ from 128. Values are used as they come, whatever they are. Null when memory
// cannot be had (nothing is left allocated). Release with ReleaseWorkBitmap.
WorkBitmap* CreateReliefMapWithExtent(int32_t width, int32_t height, int32_t radius, int32_t blur,
                                      int32_t degree, ReliefExtent* extent);

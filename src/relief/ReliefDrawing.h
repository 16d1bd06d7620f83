// Drawing the relief's rim: its shade for an angle, and the drawing span by span into one row of
// the compact form.
#pragma once

#include "relief/CompactRelief.h"
#include "relief/ReliefSpans.h"

#include <cstdint>

// Gray of the rim at the angle a = atan2(dy, dx) of offset (dx, dy) from the centre, with the
// dark side toward `degree`: 0 facing `degree`, rising to 240 opposite. Low 8 bits of the value,
// for any degree.
uint8_t ShadeOfAngle(double angle, int32_t degree);

// Draws row `row` of a width x height map's rim `radius` pixels wide into the compact form: the
// pixels at squared distances inner^2 <= d < R^2 from the centre (R half the shorter side,
// inner = R - radius, squared as it is when negative) get ShadeOfAngle of their atan2, all others
// keep 128. The bytes of testing every pixel, found span by span.
void DrawCompactReliefRow(const CompactRelief* relief, int32_t row);

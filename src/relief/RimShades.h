// The rim's shade as a step function of the angle: the angles where it can change (the same for
// every degree setting), with their cosine, sine and cotangent, and each step's shade for one
// degree. PrepareRimShades (in ReliefDrawing.cpp) fills it once per drawing for every row's use.
#pragma once

#include <cstdint>

// Boundary i lies at the angle (i - 181) x 3.14159 / 180, where the shade's t is a whole number;
// these 364 cover -pi ... pi. Step i lies strictly between boundaries i and i + 1.
constexpr int kRimShadeBoundaries = 364;
constexpr int kRimShadeZeroBoundary = 181;

struct RimShades {
    // 0 for a degree so far outside 0 ... 359 that rounding in the shade's formula could move a
    // step's edges; the drawing then works from angles alone.
    int usable;
    double cosine[kRimShadeBoundaries];
    double sine[kRimShadeBoundaries];
    double cotangent[kRimShadeBoundaries]; // cosine / sine; infinite at the zero boundary
    uint8_t shade[kRimShadeBoundaries - 1];
};

// Fills the boundaries and the shade of every step for `degree`.
void PrepareRimShades(RimShades* shades, int32_t degree);

// The rim's shade boundaries and steps, and why each step has one shade.
#include "relief/RimShades.h"

#include "relief/ReliefDrawing.h"

#include <cmath>
#include <cstdlib>

namespace {
// The angle between two boundaries: ShadeOfAngle's t is angle x 180 / 3.14159 + 180 - degree.
constexpr double kBoundaryAngle = 3.14159 / 180.0;

// A degree up to this far from 0 leaves t below about 1.1e5, where its rounding (a few units in
// the last place, under 1e-10) is far inside the clearance the drawing keeps from a boundary.
constexpr int32_t kLargestStepDegree = 100000;
} // namespace

// Each boundary's cosine and sine come from the zero boundary's (1, 0) by rotations through
// kBoundaryAngle, each adding a few units in the last place: after at most 182 of them both are
// within 1e-13 of the true values, which the drawing's clearance allows for. Between two
// boundaries t lies strictly between two whole numbers m and m + 1 (by more than its rounding,
// for an angle clear of both), so t < 0, t > 359 and the truncation all come out alike for every
// angle of the step: its shade is ShadeOfAngle at the step's middle.
void PrepareRimShades(RimShades* shades, int32_t degree) {
    shades->usable = std::llabs(degree) <= kLargestStepDegree ? 1 : 0;
    double turnCosine = std::cos(kBoundaryAngle), turnSine = std::sin(kBoundaryAngle);
    shades->cosine[kRimShadeZeroBoundary] = 1.0;
    shades->sine[kRimShadeZeroBoundary] = 0.0;
    for (int i = kRimShadeZeroBoundary + 1; i < kRimShadeBoundaries; ++i) {
        double c = shades->cosine[i - 1], s = shades->sine[i - 1];
        shades->cosine[i] = c * turnCosine - s * turnSine;
        shades->sine[i] = s * turnCosine + c * turnSine;
    }
    for (int i = kRimShadeZeroBoundary - 1; i >= 0; --i) {
        double c = shades->cosine[i + 1], s = shades->sine[i + 1];
        shades->cosine[i] = c * turnCosine + s * turnSine;
        shades->sine[i] = s * turnCosine - c * turnSine;
    }
    for (int i = 0; i < kRimShadeBoundaries; ++i)
        shades->cotangent[i] =
            i == kRimShadeZeroBoundary ? INFINITY : shades->cosine[i] / shades->sine[i];
    for (int i = 0; i + 1 < kRimShadeBoundaries; ++i)
        shades->shade[i] = ShadeOfAngle((i - kRimShadeZeroBoundary + 0.5) * kBoundaryAngle, degree);
}

// Drawing the relief: the rim shade and the compact form's drawing span by span, with the
// reason it gives the bytes of testing every pixel and calling atan2 for each rim pixel.
#include "relief/ReliefDrawing.h"

#include "relief/ReliefGeometry.h"
#include "relief/RimShades.h"

#include <cstdlib>
#include <cstring>

uint8_t ShadeOfAngle(double angle, int32_t degree) {
    // The divisor is 3.14159, not full-precision pi: straight up with degree 60 gives 201, not 200.
    double t = angle * 180.0 / 3.14159 + 180.0 - degree;
    if (t < 0.0)
        t += 360.0;
    if (t > 359.0)
        t += -360.0;
    // 64 bits: a degree far outside 0 ... 359 leaves t beyond the 32-bit range. In range, the
    // truncation is that of 32-bit arithmetic.
    int64_t k = static_cast<int64_t>(t) - 180;
    return static_cast<uint8_t>((std::llabs(k) * 240) / 180);
}

namespace {
// Where a row's shades go: column x's byte is pixels[x - firstColumn], stored as the compact
// form keeps it, the shade XOR 0x80.
struct ShadedRow {
    const RimShades* shades;
    uint8_t* pixels;
    int64_t dy;
    int64_t cx;
    int32_t degree;
    int32_t firstColumn;
};

// ShadeOfAngle's degrees per radian as one factor, for the guess below that needs no division.
constexpr double kDegreesPerRadian = 180.0 / 3.14159;

// Writes `count` columns from x on with `shade`.
void FillColumns(const ShadedRow& row, int32_t x, int32_t count, uint8_t shade) {
    uint8_t* at = row.pixels + (x - row.firstColumn);
    size_t bytes = size_t(count);
    uint8_t stored = shade ^ 0x80;
    // Most runs are a few pixels long, shorter than a call to memset is worth.
    if (bytes > 32) {
        std::memset(at, stored, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        at[i] = stored;
}

// Shades columns first ... last of a span on the centre's own row. There atan2(+0, dx) is pi for
// every dx < 0 and +0 for every dx > 0, and the centre column has atan2(0, 0) of its own, so
// each of the three parts is one shade, that of the atan2 of its first column.
void ShadeCentreRowSpan(const ShadedRow& row, int32_t first, int32_t last) {
    double dy = static_cast<double>(row.dy);
    for (int32_t x = first; x <= last;) {
        int64_t dx = x - row.cx;
        int32_t end = dx < 0    ? static_cast<int32_t>(std::min<int64_t>(last, row.cx - 1))
                      : dx == 0 ? x
                                : last;
        FillColumns(row, x, end - x + 1,
                    ShadeOfAngle(std::atan2(dy, static_cast<double>(dx)), row.degree));
        x = end + 1;
    }
}

// Shades columns first ... last of a rim span pixel by pixel, each with the shade of its own
// atan2, as the plain drawing does: for degrees so far outside 0 ... 359 that the steps do not
// hold, which only a damaged settings file gives.
void ShadeSpanPixelByPixel(const ShadedRow& row, int32_t first, int32_t last) {
    double dy = static_cast<double>(row.dy);
    for (int32_t x = first; x <= last; ++x)
        FillColumns(row, x, 1,
                    ShadeOfAngle(std::atan2(dy, static_cast<double>(x - row.cx)), row.degree));
}

// A column whose true angle lies this far (in radians) or more from every boundary has
// atan2's value on the same side of each (atan2 is within about 1e-15 of the true angle) by far
// more than the rounding of ShadeOfAngle's t.
constexpr double kBoundaryClearance = 2e-9;

// For the column at offset (dx, dy), with r its distance from the centre: dy cos a - dx sin a is
// r sin(angle - a), and dx cos a + dy sin a is r cos(angle - a), each within (|dx| + |dy|) x
// 1e-13 with the boundaries' own error. `margin` is (|dx| + |dy|) x kBoundaryClearance, at least
// r x kBoundaryClearance, so a positive cosine and a sine beyond the margin put the angle more
// than the clearance to one side of boundary i.
int LiesAbove(const RimShades& shades, int i, double dx, double dy, double margin) {
    return dy * shades.cosine[i] - dx * shades.sine[i] > margin &&
           dx * shades.cosine[i] + dy * shades.sine[i] > 0;
}

int LiesBelow(const RimShades& shades, int i, double dx, double dy, double margin) {
    return dy * shades.cosine[i] - dx * shades.sine[i] < -margin &&
           dx * shades.cosine[i] + dy * shades.sine[i] > 0;
}

// 1 when the column's angle lies clear inside step `step`.
int LiesWithinStep(const RimShades& shades, int step, double dx, double dy, double margin) {
    return step >= 0 && step + 1 < kRimShadeBoundaries && LiesAbove(shades, step, dx, dy, margin) &&
           LiesBelow(shades, step + 1, dx, dy, margin);
}

// atan2(dy, dx) within about 1e-5, for dy other than 0: only a guess at the step, which
// LiesWithinStep then decides.
double GuessAngle(double dy, double dx) {
    double ax = std::fabs(dx), ay = std::fabs(dy);
    double z = std::min(ax, ay) / std::max(ax, ay);
    double z2 = z * z;
    double angle =
        z * (0.99997726 +
             z2 * (-0.33262347 +
                   z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 - 0.01172120 * z2)))));
    if (ay > ax)
        angle = 1.5707963267948966 - angle;
    if (dx < 0)
        angle = 3.141592653589793 - angle;
    return dy < 0 ? -angle : angle;
}

// The step the column's angle lies clear inside, or -1 when it lies within the clearance of a
// boundary.
int StepHolding(const RimShades& shades, double dx, double dy, double margin) {
    double guess = std::floor(GuessAngle(dy, dx) * kDegreesPerRadian) + kRimShadeZeroBoundary;
    int step = static_cast<int>(guess);
    for (int candidate : {step, step - 1, step + 1})
        if (LiesWithinStep(shades, candidate, dx, dy, margin))
            return candidate;
    return -1;
}

// The last column of x ... last whose angle lies clear inside `step`, given that column x's does.
// Along a row below the centre (dy > 0) the angle falls as dx grows and leaves the step through
// boundary `step`, above it (dy < 0) it rises and leaves through boundary step + 1; it crosses a
// boundary at angle a at dx = dy cot a, if a lies on the row's side of the centre. The true
// angle moves one way only, so every column between two that lie clear inside the step does too.
int32_t LastColumnOfStep(const ShadedRow& row, int step, int32_t x, int32_t last) {
    const RimShades& shades = *row.shades;
    int below = row.dy > 0;
    int boundary = below ? step : step + 1;
    int crosses = below ? boundary > kRimShadeZeroBoundary : boundary < kRimShadeZeroBoundary;
    double dy = static_cast<double>(row.dy);
    int32_t end = last;
    if (crosses) {
        double crossing = dy * shades.cotangent[boundary] + static_cast<double>(row.cx);
        if (crossing < static_cast<double>(last))
            end = static_cast<int32_t>(std::max(std::floor(crossing), static_cast<double>(x)));
    }
    for (int attempt = 0; attempt < 3 && end > x; ++attempt, --end) {
        double dx = static_cast<double>(end - row.cx);
        double margin = (std::fabs(dx) + std::fabs(dy)) * kBoundaryClearance;
        if (below ? LiesAbove(shades, boundary, dx, dy, margin)
                  : LiesBelow(shades, boundary, dx, dy, margin))
            return end;
    }
    return x;
}

// Shades columns first ... last of a rim span, one step of equal shade at a time: where a
// column's angle lies clear inside a step it has that step's shade, and so does every column
// up to the one before the next boundary; a column within the clearance of a boundary gets the
// shade of its own atan2, as the plain drawing gives it. The centre's row, and degrees for which
// the steps do not hold, are shaded from their angles instead.
void ShadeSpan(const ShadedRow& row, int32_t first, int32_t last) {
    const RimShades& shades = *row.shades;
    if (!shades.usable) {
        ShadeSpanPixelByPixel(row, first, last);
        return;
    }
    if (row.dy == 0) {
        ShadeCentreRowSpan(row, first, last);
        return;
    }
    double dy = static_cast<double>(row.dy);
    int step = -1;
    for (int32_t x = first; x <= last;) {
        double dx = static_cast<double>(x - row.cx);
        double margin = (std::fabs(dx) + std::fabs(dy)) * kBoundaryClearance;
        if (!LiesWithinStep(shades, step, dx, dy, margin))
            step = StepHolding(shades, dx, dy, margin);
        if (step < 0) {
            FillColumns(row, x, 1, ShadeOfAngle(std::atan2(dy, dx), row.degree));
            ++x;
            continue;
        }
        int32_t end = LastColumnOfStep(row, step, x, last);
        FillColumns(row, x, end - x + 1, shades.shade[step]);
        x = end + 1;
        step += row.dy > 0 ? -1 : 1;
    }
}

} // namespace

// The compact form's drawing: the rim's spans, shaded step by step, one byte per pixel. Only the
// rim is written; the rest of the stored columns are the zero fill, which the
// form reads as 128, the value the plain drawing gives them.
void DrawCompactReliefRow(const CompactRelief* relief, int32_t row) {
    int32_t spans[4];
    int count = ReliefRowSpans(&relief->drawn, relief->width, relief->height, row, spans);
    if (count == 0)
        return;
    CompactSegment segments[2];
    int segmentCount = CompactRowSegments(relief, row, segments);
    Centre centre = CentreOf(relief->width, relief->height);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < segmentCount; ++j) {
            const CompactSegment& segment = segments[j];
            // Every drawn span lies in one stored segment, as the stored columns cover the rim.
            if (segment.first > spans[2 * i] || spans[2 * i + 1] > segment.last)
                continue;
            ShadedRow shaded{&relief->shades, segment.bytes,  row - centre.cy,
                             centre.cx,       relief->degree, segment.first};
            ShadeSpan(shaded, spans[2 * i], spans[2 * i + 1]);
        }
    }
}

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

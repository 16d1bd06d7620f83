// Drawing the relief: the rim shade and the compact form's drawing span by span, with the
// reason it gives the bytes of testing every pixel and calling atan2 for each rim pixel.
#include "relief/ReliefDrawing.h"

#include "relief/ReliefGeometry.h"
#include "relief/RimShades.h"

#include <cstdlib>
#include <cstring>

namespace {
// The corrected angle's whole degrees minus 180 (k), and which of the two corrections applied.
struct ShadeStep {
    int64_t k;
    int corrections;
};

ShadeStep ShadeStepOfAngle(double angle, int32_t degree) {
    // The divisor is 3.14159, not full-precision pi: straight up with degree 60 gives 201, not 200.
    double t = angle * 180.0 / 3.14159 + 180.0 - degree;
    int corrections = 0;
    if (t < 0.0) {
        t += 360.0;
        corrections |= 1;
    }
    if (t > 359.0) {
        t += -360.0;
        corrections |= 2;
    }
    // 64 bits: a degree far outside 0 ... 359 leaves t beyond the 32-bit range. In range, the
    // truncation is that of 32-bit arithmetic.
    return ShadeStep{static_cast<int64_t>(t) - 180, corrections};
}

uint8_t ShadeOfStep(ShadeStep step) {
    return static_cast<uint8_t>((std::llabs(step.k) * 240) / 180);
}
} // namespace

uint8_t ShadeOfAngle(double angle, int32_t degree) {
    return ShadeOfStep(ShadeStepOfAngle(angle, degree));
}

namespace {
// Far above the error of any atan2 in use (glibc's and MinGW's are within a few units in the
// last place, about 1e-15 here), and far below a thousandth of a degree.
constexpr double kAngleErrorMargin = 1e-10;

// Where a row's shades go: column x's pixel starts at pixels + bytesPerPixel x (x - firstColumn),
// and each stored byte is the shade XOR storedXor.
struct ShadedRow {
    const RimShades* shades;
    uint8_t* pixels;
    int64_t dy;
    int64_t cx;
    int32_t degree;
    int32_t firstColumn;
    int32_t bytesPerPixel;
    uint8_t storedXor;
};

// ShadeStepOfAngle's degrees per radian as one factor, for the checks below that need no
// division.
constexpr double kDegreesPerRadian = 180.0 / 3.14159;

// 1 when ShadeStepOfAngle's t lies strictly within one whole degree, the same for every angle
// from low to high (low <= high), so that all of them have one shade. t is taken here with one
// product instead of the product and quotient. It says 1 only for ends less than a degree apart,
// and one end is always within atan2's range and the margins, so both are then within a few
// turns, where the product and the quotient differ by under 1e-12; adding 180 and subtracting
// the degree adds a unit in the last place of t, and all of it is well inside `guard`. Each
// correction adds or subtracts 360 and compares with an integer, and t is truncated, so a t that
// stays strictly within one whole degree keeps its corrections and its step; t grows with the
// angle, so between two such ends every angle's t does too. 0 says nothing: the exact check decides
// then.
int ShadeStaysWithinDegree(double low, double high, int32_t degree) {
    double guard = 1e-9 + std::fabs(static_cast<double>(degree)) * 1e-14;
    double tLow = low * kDegreesPerRadian + 180.0 - degree;
    double tHigh = high * kDegreesPerRadian + 180.0 - degree;
    double whole = std::floor(tLow);
    return tLow - whole >= guard && whole + 1.0 - tHigh >= guard;
}

// 1 when every column in x + 1 ... x + n provably gets the shade of column x, whose atan2
// value is `angle`. Along a row the true angle moves one way only (down where dy > 0, up where
// dy < 0, not at all where dy = 0 on one side of the centre), by at most `change` over the
// columns (mean value theorem: |d atan2(dy, dx) / dx| = |dy| / (dx^2 + dy^2)). Every computed
// angle lies within the margin of the true one, so every computed angle there lies between
// `angle` moved back by two margins and `angle` moved on by `change` and two margins.
// ShadeStepOfAngle is monotonic in the angle within each combination of corrections, so equal
// whole degrees and corrections at both ends of that interval give every angle in it the
// same shade.
int ShadeHoldsFor(const ShadedRow& row, int32_t x, double angle, int32_t n) {
    double change = 0;
    if (row.dy != 0) {
        int64_t dxFirst = x - row.cx, dxLast = x + int64_t{n} - row.cx;
        int64_t closest =
            (dxFirst <= 0 && dxLast >= 0) ? 0 : std::min(std::llabs(dxFirst), std::llabs(dxLast));
        double least = static_cast<double>(closest * closest + row.dy * row.dy);
        change = static_cast<double>(n) * static_cast<double>(std::llabs(row.dy)) / least;
        change *= 1.0 + 1e-9;
    }
    double back = 3 * kAngleErrorMargin;
    double low = row.dy > 0 ? angle - change - back : angle - back;
    double high = row.dy > 0 ? angle + back : angle + change + back;
    if (ShadeStaysWithinDegree(low, high, row.degree))
        return 1;
    ShadeStep lowStep = ShadeStepOfAngle(low, row.degree);
    ShadeStep highStep = ShadeStepOfAngle(high, row.degree);
    return lowStep.k == highStep.k && lowStep.corrections == highStep.corrections;
}

// How many columns after x (at most `remaining`) provably share column x's shade.
int32_t ShadeRunAfter(const ShadedRow& row, int32_t x, double angle, int32_t remaining) {
    int64_t dx = x - row.cx;
    if (row.dy == 0 && dx < 0) {
        // The centre's own row: the angle is pi left of the centre and 0 from it on, so a run
        // must not reach past the centre.
        remaining = static_cast<int32_t>(std::min<int64_t>(remaining, -dx - 1));
    }
    if (remaining <= 0)
        return 0;
    if (row.dy == 0)
        return ShadeHoldsFor(row, x, angle, remaining) ? remaining : 0;
    // A guess at the last column before the next whole degree: the distance to it ahead over
    // the local slope, then, should that fail, over the steepest slope up to the guess. Only
    // ShadeHoldsFor decides; the guesses just keep the atan2 calls few.
    double t = angle * kDegreesPerRadian + 180.0 - row.degree;
    double room = (row.dy > 0 ? t - std::floor(t) : std::ceil(t) - t) * (3.14159 / 180.0);
    double dy = static_cast<double>(std::llabs(row.dy));
    // room over the slope dy / (dx^2 + dy^2).
    double squared = static_cast<double>(dx * dx + row.dy * row.dy);
    int32_t n = static_cast<int32_t>(std::min(room * squared / dy, static_cast<double>(remaining)));
    for (int attempt = 0; n > 0; ++attempt) {
        if (ShadeHoldsFor(row, x, angle, n))
            return n;
        if (attempt == 0) {
            int64_t far = dx + n;
            int64_t closest = (dx <= 0 && far >= 0) ? 0 : std::min(std::llabs(dx), std::llabs(far));
            double steepest = dy / static_cast<double>(closest * closest + row.dy * row.dy);
            n = std::min(n - 1, static_cast<int32_t>(room / steepest));
        } else {
            n /= 2;
        }
    }
    return 0;
}

// The most steps taken from one atan2 value before the next is computed afresh: each step adds
// under 3e-16 to its distance from the true angle, so the sum stays far inside the margin.
constexpr int32_t kStepsPerAtan2 = 256;

// The angle at column offset b of row dy (not 0) from the angle `from` at offset a, without
// atan2: along a row, atan2(dy, b) - atan2(dy, a) = atan(dy (a - b) / (dy^2 + a b)) wherever
// dy^2 + a b > 0, and for |z| <= 1/16 the series z - z^3/3 + ... - z^11/11 misses atan z by
// under |z|^13 / 13 < 2e-17. The integers are exact in 64 bits and each turns into a double
// within half a unit, so the step is within about 1e-16 of the true one. 0 when the step is
// not of that kind (the caller then calls atan2).
int StepAngleAlongRow(double from, int64_t a, int64_t b, int64_t dy, double* angle) {
    int64_t below = dy * dy + a * b;
    if (below <= 0)
        return 0;
    double z = static_cast<double>(dy * (a - b)) / static_cast<double>(below);
    if (!(std::fabs(z) <= 1.0 / 16))
        return 0;
    double z2 = z * z;
    double series =
        z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9 - z2 * (1.0 / 11)))));
    *angle = from + (z + z * series);
    return 1;
}

// Writes `count` columns from x on with `shade`.
void FillColumns(const ShadedRow& row, int32_t x, int32_t count, uint8_t shade) {
    uint8_t* at = row.pixels + int64_t{row.bytesPerPixel} * (x - row.firstColumn);
    size_t bytes = size_t(row.bytesPerPixel) * size_t(count);
    uint8_t stored = shade ^ row.storedXor;
    // Most runs are a few pixels long, shorter than a call to memset is worth.
    if (bytes > 32) {
        std::memset(at, stored, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        at[i] = stored;
}

// Shades columns first ... last of a rim span, one run of equal shades at a time. The angle at a
// run's start comes from the previous run's by StepAngleAlongRow, within 1e-13 of atan2's (and
// so within the margin of the true one), and every so many steps it is atan2's own. A run that
// ShadeHoldsFor proves from a stepped angle covers its first column too, since the interval it
// checks holds atan2's value there; a stepped angle with no such run is checked alone, and where
// atan2's value could fall on the other side of a change of shade it is atan2's.
void ShadeSpanByAngles(const ShadedRow& row, int32_t first, int32_t last) {
    double dy = static_cast<double>(row.dy);
    double angle = 0;
    int32_t steps = kStepsPerAtan2;
    int64_t previous = 0;
    for (int32_t x = first; x <= last;) {
        int64_t dx = x - row.cx;
        int stepped = row.dy != 0 && steps < kStepsPerAtan2 &&
                      StepAngleAlongRow(angle, previous, dx, row.dy, &angle);
        int32_t run = stepped ? ShadeRunAfter(row, x, angle, last - x) : 0;
        if (stepped && (run > 0 || ShadeHoldsFor(row, x, angle, 0))) {
            ++steps;
        } else {
            angle = std::atan2(dy, static_cast<double>(dx));
            run = ShadeRunAfter(row, x, angle, last - x);
            steps = 0;
        }
        previous = dx;
        FillColumns(row, x, run + 1, ShadeOfAngle(angle, row.degree));
        x += run + 1;
    }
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
    if (row.dy == 0 || !shades.usable) {
        ShadeSpanByAngles(row, first, last);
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
            ShadedRow shaded{&relief->shades,
                             segment.bytes,
                             row - centre.cy,
                             centre.cx,
                             relief->degree,
                             segment.first,
                             1,
                             0x80};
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

// Drawing the relief map and smoothing it: each formula in its plain form, and beside it the
// fast path the filter run uses, with the reason it gives the same bytes.
#include "relief/ReliefMap.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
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

uint8_t RimShade(int32_t dx, int32_t dy, int32_t degree) {
    return ShadeOfAngle(std::atan2(static_cast<double>(dy), static_cast<double>(dx)), degree);
}

int IsRimPixel(int64_t d, int64_t outerRadius, int64_t innerRadius) {
    // A negative inner radius is simply squared: a rim wider than the disc flattens its middle.
    return d < outerRadius * outerRadius && d >= innerRadius * innerRadius;
}

uint8_t SmoothWindowValue(int32_t sum) {
    return static_cast<uint8_t>((sum + 4) / 9);
}

namespace {
constexpr uint8_t kFlat = 128;

void FillPixel(uint8_t* pixel, uint8_t value) {
    pixel[0] = value;
    pixel[1] = value;
    pixel[2] = value;
}

// The largest s with s * s <= n, for any 0 <= n < 2^63. That range is needed: besides the
// squared distances, n is the squared inner radius, which reaches about 2.25 x 2^62 when a
// damaged radius lies near INT32_MIN. s stays below 2^32, so (s + 1)^2 fits 64 unsigned bits.
int64_t FloorSquareRoot(int64_t n) {
    auto s = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    auto limit = static_cast<uint64_t>(n);
    while (s * s > limit)
        --s;
    while ((s + 1) * (s + 1) <= limit)
        ++s;
    return static_cast<int64_t>(s);
}

// The smallest s >= 0 with s * s >= n.
int64_t CeilSquareRoot(int64_t n) {
    if (n <= 0)
        return 0;
    return FloorSquareRoot(n - 1) + 1;
}

struct Centre {
    int64_t cx;
    int64_t cy;
};

Centre CentreOf(int32_t width, int32_t height) {
    return Centre{width / 2, height / 2};
}

void WidenRange(int64_t* nearest, int64_t* farthest, int64_t low, int64_t high) {
    *nearest = std::min(*nearest, low);
    *farthest = std::max(*farthest, high);
}

// Squared distances of the nearest and farthest pixel of columns first ... last in a row.
void SpanDistances(int64_t first, int64_t last, int64_t cx, int64_t dy, int64_t* low,
                   int64_t* high) {
    int64_t a = first - cx;
    int64_t b = last - cx;
    int64_t closest = (a <= 0 && b >= 0) ? 0 : std::min(std::llabs(a), std::llabs(b));
    int64_t furthest = std::max(std::llabs(a), std::llabs(b));
    *low = closest * closest + dy * dy;
    *high = furthest * furthest + dy * dy;
}
} // namespace

int ReliefRowSpans(const ReliefExtent* extent, int32_t width, int32_t height, int32_t row,
                   int32_t spans[4]) {
    if (extent->nearest > extent->farthest || width <= 0)
        return 0;
    Centre centre = CentreOf(width, height);
    int64_t dy = row - centre.cy;
    int64_t dy2 = dy * dy;
    if (dy2 > extent->farthest)
        return 0;
    // |dx| runs over lo ... hi: the integer bounds of nearest <= dx^2 + dy^2 <= farthest.
    int64_t hi = FloorSquareRoot(extent->farthest - dy2);
    int64_t lo = CeilSquareRoot(extent->nearest - dy2);
    if (lo > hi)
        return 0;
    int64_t candidates[2][2] = {{centre.cx - hi, centre.cx - lo}, {centre.cx + lo, centre.cx + hi}};
    if (lo == 0) {
        candidates[0][1] = centre.cx + hi;
        candidates[1][0] = 1;
        candidates[1][1] = 0;
    }
    int count = 0;
    for (const auto& span : candidates) {
        int64_t first = std::max<int64_t>(span[0], 0);
        int64_t last = std::min<int64_t>(span[1], width - 1);
        if (first > last)
            continue;
        spans[2 * count] = static_cast<int32_t>(first);
        spans[2 * count + 1] = static_cast<int32_t>(last);
        ++count;
    }
    return count;
}

namespace {
// The prefetch of PrefetchReliefRow for a row whose spans are already known.
void PrefetchRowSpans(const WorkBitmap* map, int32_t row, const int32_t* spans, int count) {
#if defined(__GNUC__)
    // WorkBitmapRow only computes an address; the map is not written.
    const uint8_t* line = WorkBitmapRow(const_cast<WorkBitmap*>(map), row);
    for (int i = 0; i < count; ++i) {
        const uint8_t* first = line + 3 * int64_t{spans[2 * i]};
        const uint8_t* last = line + 3 * int64_t{spans[2 * i + 1]} + 2;
        for (const uint8_t* at = first; at <= last; at += 64)
            __builtin_prefetch(at);
        __builtin_prefetch(last);
    }
#else
    (void)map;
    (void)row;
    (void)spans;
    (void)count;
#endif
}
} // namespace

void PrefetchReliefRow(const WorkBitmap* map, const ReliefExtent* extent, int32_t row) {
    int32_t width = map->biWidth, height = map->biHeight;
    if (row < 0 || row >= height)
        return;
    int32_t spans[4];
    int count = ReliefRowSpans(extent, width, height, row, spans);
    PrefetchRowSpans(map, row, spans, count);
}

void DrawReliefRows(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                    int32_t radius, int32_t degree) {
    int64_t outer = std::min(width, height) / 2;
    int64_t cx = width / 2;
    int64_t cy = height / 2;
    // Distances and radii are 64-bit: a radius from a damaged file may be anywhere in 32 bits.
    int64_t inner = outer - radius;
    for (int32_t r = 0; r < height; ++r) {
        int64_t dy = r - cy;
        for (int32_t x = 0; x < width; ++x) {
            int64_t dx = x - cx;
            int64_t d = dx * dx + dy * dy;
            uint8_t value = kFlat;
            if (IsRimPixel(d, outer, inner))
                value = RimShade(static_cast<int32_t>(dx), static_cast<int32_t>(dy), degree);
            FillPixel(scratch + 3 * x, value);
        }
        PutBitmapRow(map, r, 0, width - 1, scratch);
    }
}

namespace {
// Far above the error of any atan2 in use (glibc's and MinGW's are within a few units in the
// last place, about 1e-15 here), and far below a thousandth of a degree.
constexpr double kAngleErrorMargin = 1e-10;

struct ShadedRow {
    uint8_t* pixels;
    int64_t dy;
    int64_t cx;
    int32_t degree;
};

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
    double t = angle * 180.0 / 3.14159 + 180.0 - row.degree;
    double room = (row.dy > 0 ? t - std::floor(t) : std::ceil(t) - t) * 3.14159 / 180.0;
    double dy = static_cast<double>(std::llabs(row.dy));
    double slope = dy / static_cast<double>(dx * dx + row.dy * row.dy);
    int32_t n = static_cast<int32_t>(std::min(room / slope, static_cast<double>(remaining)));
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

// Shades columns first ... last of a rim span with one atan2 call at the start of each run of
// equal shades; the other columns of a run get the shade ShadeHoldsFor proves for them.
void ShadeSpan(const ShadedRow& row, int32_t first, int32_t last) {
    double dy = static_cast<double>(row.dy);
    for (int32_t x = first; x <= last;) {
        double angle = std::atan2(dy, static_cast<double>(x - row.cx));
        uint8_t shade = ShadeOfAngle(angle, row.degree);
        int32_t run = ShadeRunAfter(row, x, angle, last - x);
        std::memset(row.pixels + 3 * int64_t{x}, shade, 3 * (size_t(run) + 1));
        x += run + 1;
    }
}

// Folds the rim pixels of a drawn row that lie on the map's border into the border range.
void NoteBorderPixels(int32_t r, const int32_t* spans, int count, int32_t width, int32_t height,
                      Centre centre, ReliefExtent* extent) {
    int64_t dy = r - centre.cy;
    for (int i = 0; i < count; ++i) {
        int64_t first = spans[2 * i], last = spans[2 * i + 1], low, high;
        if (r == 0 || r == height - 1) {
            SpanDistances(first, last, centre.cx, dy, &low, &high);
            WidenRange(&extent->borderNearest, &extent->borderFarthest, low, high);
        }
        for (int64_t edge : {int64_t{0}, int64_t{width - 1}}) {
            if (first <= edge && edge <= last) {
                SpanDistances(edge, edge, centre.cx, dy, &low, &high);
                WidenRange(&extent->borderNearest, &extent->borderFarthest, low, high);
            }
        }
    }
}
} // namespace

ReliefExtent DrawReliefRowsBySpans(WorkBitmap* map, uint8_t* scratch, int32_t width, int32_t height,
                                   int32_t radius, int32_t degree) {
    int64_t outer = std::min(width, height) / 2;
    int64_t inner = outer - radius;
    // Exactly the rim of IsRimPixel: inner^2 <= d <= R^2 - 1.
    ReliefExtent extent{inner * inner, outer * outer - 1, INT64_MAX, INT64_MIN};
    Centre centre = CentreOf(width, height);
    if (width > 0)
        std::memset(scratch, kFlat, 3 * size_t(width));
    for (int32_t r = 0; r < height; ++r) {
        int32_t spans[4];
        int count = ReliefRowSpans(&extent, width, height, r, spans);
        ShadedRow row{scratch, r - centre.cy, centre.cx, degree};
        for (int i = 0; i < count; ++i)
            ShadeSpan(row, spans[2 * i], spans[2 * i + 1]);
        NoteBorderPixels(r, spans, count, width, height, centre, &extent);
        PutBitmapRow(map, r, 0, width - 1, scratch);
        // The scratch row is flat again for the next row.
        for (int i = 0; i < count; ++i)
            std::memset(scratch + 3 * int64_t{spans[2 * i]}, kFlat,
                        3 * size_t(spans[2 * i + 1] - spans[2 * i] + 1));
    }
    return extent;
}

int SmoothReliefPass(WorkBitmap* map, uint8_t* above, uint8_t* middle, uint8_t* below,
                     int32_t width, int32_t height) {
    if (height - 1 <= 1)
        return 1;
    for (int32_t r = 1; r <= height - 2; ++r) {
        GetBitmapRow(map, r - 1, 0, width - 1, above);
        GetBitmapRow(map, r, 0, width - 1, middle);
        GetBitmapRow(map, r + 1, 0, width - 1, below);
        if (width >= 3) {
            for (int32_t x = 1; x <= width - 2; ++x) {
                // `middle` is read as it stands, so its pixel x - 1 is already smoothed.
                int32_t sum = 0;
                for (int32_t i = x - 1; i <= x + 1; ++i)
                    sum += above[3 * i + 2] + middle[3 * i + 2] + below[3 * i + 2];
                FillPixel(middle + 3 * x, SmoothWindowValue(sum));
            }
        }
        PutBitmapRow(map, r, 0, width - 1, middle);
    }
    return 1;
}

namespace {
// Column intervals, inclusive. A row needs at most six from the extent and the hulls below.
constexpr int kMaxHulls = 8;
constexpr int kMaxIntervals = 6 + kMaxHulls;

struct Interval {
    int32_t first;
    int32_t last;
};

// Where the values other than 128 lie in a row just smoothed: hulls of columns (a superset of
// them) and the squared distances they span.
struct SmoothedRow {
    Interval hulls[kMaxHulls];
    int hullCount;
    int64_t cx;
    int64_t dy;
    int64_t nearest;
    int64_t farthest;
};

void AddHull(SmoothedRow* row, int32_t first, int32_t last) {
    int64_t low, high;
    SpanDistances(first, last, row->cx, row->dy, &low, &high);
    WidenRange(&row->nearest, &row->farthest, low, high);
    // Joining the last two keeps a superset of the columns, which is all a hull needs to be.
    if (row->hullCount == kMaxHulls)
        row->hulls[kMaxHulls - 1].last = last;
    else
        row->hulls[row->hullCount++] = Interval{first, last};
}

int IsFlatAt(const uint8_t* mid, int32_t x) {
    return mid[3 * int64_t{x} + 2] == kFlat;
}

// 1 when pixels x ... x + 7 are all 128: their 24 bytes, as the map is gray.
int IsFlatOctet(const uint8_t* mid, int32_t x) {
    uint64_t words[3];
    std::memcpy(words, mid + 3 * int64_t{x}, sizeof words);
    const uint64_t flat = 0x8080808080808080u;
    return ((words[0] ^ flat) | (words[1] ^ flat) | (words[2] ^ flat)) == 0;
}

// Records hulls of the values other than 128 among columns first ... last of a row just
// smoothed: from the first such value to the last, split where 16 or more pixels in a row
// are 128 (a hull may hold shorter flat stretches; it only has to cover the values).
void NoteHulls(const uint8_t* mid, int32_t first, int32_t last, SmoothedRow* row) {
    while (first <= last && IsFlatAt(mid, first))
        ++first;
    if (first > last)
        return;
    while (IsFlatAt(mid, last))
        --last;
    int32_t hullFirst = first;
    int32_t x = first + 1;
    while (x + 16 <= last) {
        if (!IsFlatOctet(mid, x) || !IsFlatOctet(mid, x + 8)) {
            x += 8;
            continue;
        }
        int32_t hullLast = x - 1;
        while (IsFlatAt(mid, hullLast))
            --hullLast;
        AddHull(row, hullFirst, hullLast);
        x += 16;
        while (x + 8 <= last && IsFlatOctet(mid, x))
            x += 8;
        while (IsFlatAt(mid, x))
            ++x;
        hullFirst = x;
        x += 1;
    }
    AddHull(row, hullFirst, last);
}

// Writes `value` to the three bytes of a pixel and to the byte after it, in one store. Only for
// a pixel whose right neighbour is written next, which puts that byte right again.
void FillPixelAndNext(uint8_t* pixel, uint32_t value) {
    uint32_t word = value * 0x01010101u;
    std::memcpy(pixel, &word, sizeof word);
}

// The three bytes of a pixel in two stores.
void FillPixelExactly(uint8_t* pixel, uint32_t value) {
    auto pair = static_cast<uint16_t>(value * 0x0101u);
    std::memcpy(pixel, &pair, sizeof pair);
    pixel[2] = static_cast<uint8_t>(value);
}

// Smooths row `mid` from column x on, in place: through column `through` at least, then on for
// as long as the value just written differs from 128, never past `limit`. Returns one past the
// last column smoothed; ORs any change of byte 2 into `changed`, unless kNoteChanges is false:
// once a pass has changed a byte, whether it changes more no longer matters.
//
// Each value is the plain window average v(x) = (S(x) + v(x - 1)) / 9, where v(x - 1) is the
// left neighbour just written and S(x) the other eight values plus 4: the row above already
// smoothed, the rest read before it is overwritten. All are non-negative, so unsigned division
// truncates alike. Nested truncating divisions by positive integers combine into one:
// (a + (b + c) / 9) / 9 = (9 a + b + c) / 81 for non-negative integers, and so on, so
// v(x + k) = (9^k S(x + k) + ... + 9 S(x + 1) + S(x) + v(x - 1)) / 9^(k + 1). Four columns at
// once then wait only for v(x - 1), not for each other; the largest dividend, about
// 820 x 2044 + 255, stays far inside 32 bits.
template <bool kNoteChanges>
int32_t SmoothRun(const uint8_t* up, uint8_t* mid, const uint8_t* down, int32_t x, int32_t through,
                  int32_t limit, uint32_t* changed) {
    const uint8_t* u = up + 3 * int64_t{x} + 2;
    const uint8_t* d = down + 3 * int64_t{x} + 2;
    uint8_t* m = mid + 3 * int64_t{x} + 2;
    uint32_t columnHere = u[0] + d[0];
    uint32_t columnPair = u[-3] + d[-3] + columnHere;
    uint32_t left = m[-3];
    uint32_t difference = 0;
    int32_t remaining = through - x + 1;
    for (; remaining >= 4; remaining -= 4) {
        uint32_t column1 = u[3] + d[3];
        uint32_t column2 = u[6] + d[6];
        uint32_t column3 = u[9] + d[9];
        uint32_t column4 = u[12] + d[12];
        uint32_t here0 = m[0], here1 = m[3], here2 = m[6], here3 = m[9], here4 = m[12];
        uint32_t s0 = columnPair + column1 + here0 + here1 + 4;
        uint32_t s1 = columnHere + column1 + column2 + here1 + here2 + 4;
        uint32_t s2 = column1 + column2 + column3 + here2 + here3 + 4;
        uint32_t s3 = column2 + column3 + column4 + here3 + here4 + 4;
        uint32_t p1 = 9 * s1 + s0;
        uint32_t p2 = 81 * s2 + p1;
        uint32_t p3 = 729 * s3 + p2;
        uint32_t v0 = (s0 + left) / 9u;
        uint32_t v1 = (p1 + left) / 81u;
        uint32_t v2 = (p2 + left) / 729u;
        uint32_t v3 = (p3 + left) / 6561u;
        if (kNoteChanges)
            difference |= (v0 ^ here0) | (v1 ^ here1) | (v2 ^ here2) | (v3 ^ here3);
        FillPixelAndNext(m - 2, v0);
        FillPixelAndNext(m + 1, v1);
        FillPixelAndNext(m + 4, v2);
        FillPixelExactly(m + 7, v3);
        columnPair = column3 + column4;
        columnHere = column4;
        left = v3;
        u += 12;
        d += 12;
        m += 12;
    }
    x = through + 1 - remaining;
    uint32_t value = left;
    for (;;) {
        if (x > limit || (x > through && value == kFlat))
            break;
        uint32_t columnRight = u[3] + d[3];
        uint32_t here = m[0];
        value = (columnPair + columnRight + here + m[3] + 4 + left) / 9u;
        if (kNoteChanges)
            difference |= value ^ here;
        FillPixelExactly(m - 2, value);
        columnPair = columnHere + columnRight;
        columnHere = columnRight;
        left = value;
        u += 3;
        d += 3;
        m += 3;
        ++x;
    }
    *changed |= difference;
    return x;
}

// Sorts the intervals by their first column and merges those that overlap or touch.
int MergeIntervals(Interval* intervals, int count) {
    for (int i = 1; i < count; ++i) {
        Interval moving = intervals[i];
        int j = i;
        for (; j > 0 && intervals[j - 1].first > moving.first; --j)
            intervals[j] = intervals[j - 1];
        intervals[j] = moving;
    }
    int merged = 0;
    for (int i = 0; i < count; ++i) {
        if (merged > 0 && intervals[i].first <= intervals[merged - 1].last + 1)
            intervals[merged - 1].last = std::max(intervals[merged - 1].last, intervals[i].last);
        else
            intervals[merged++] = intervals[i];
    }
    return merged;
}

} // namespace

// Why the skipped windows are exact: a window whose nine values are all 128 gives
// (9 x 128 + 4) / 9 = 128, the value its pixel already holds. When row r is smoothed, its
// window at x reads the already smoothed row r - 1, the current row and the row r + 1 as
// the previous pass left them. Before the pass, every value other than 128 lies within the
// extent; in row r - 1 after smoothing, every such value lies in the hulls recorded for that
// row or on the border (which the extent covers); in row r, left of x, it is the value just
// written. So a window can hold a value other than 128 only at the columns next to the extent
// spans of rows r - 1 ... r + 1 or to the hulls of row r - 1, or right after a value other
// than 128 was written; all other windows are left as they are. Every byte the pass writes is
// a gray pixel's three equal bytes, so the map stays gray and comparing byte 2 finds any change.
int SmoothReliefPassNearRim(WorkBitmap* map, int32_t width, int32_t height, ReliefExtent* extent) {
    if (height - 1 <= 1 || width < 3 || extent->nearest > extent->farthest)
        return 0;
    Centre centre = CentreOf(width, height);
    SmoothedRow row;
    row.hullCount = 0;
    row.cx = centre.cx;
    row.nearest = extent->borderNearest;
    row.farthest = extent->borderFarthest;
    uint32_t changed = 0;
    // The extent's spans of rows r - 1 ... r + 4, each found once per pass: the first three
    // bound the windows of row r, the last is fetched ahead.
    constexpr int kSpanRows = 6;
    int32_t spans[kSpanRows][4];
    int spanCounts[kSpanRows];
    for (int i = 1; i < kSpanRows; ++i)
        spanCounts[i] = i - 1 < height ? ReliefRowSpans(extent, width, height, i - 1, spans[i]) : 0;
    for (int32_t r = 1; r <= height - 2; ++r) {
        for (int i = 0; i + 1 < kSpanRows; ++i) {
            spanCounts[i] = spanCounts[i + 1];
            std::memcpy(spans[i], spans[i + 1], sizeof spans[i]);
        }
        int32_t ahead = r + kSpanRows - 2;
        spanCounts[kSpanRows - 1] =
            ahead < height ? ReliefRowSpans(extent, width, height, ahead, spans[kSpanRows - 1]) : 0;
        if (spanCounts[kSpanRows - 1] > 0)
            PrefetchRowSpans(map, ahead, spans[kSpanRows - 1], spanCounts[kSpanRows - 1]);
        Interval intervals[kMaxIntervals];
        int count = 0;
        for (int near = 0; near < 3; ++near)
            for (int i = 0; i < spanCounts[near]; ++i)
                intervals[count++] = Interval{spans[near][2 * i], spans[near][2 * i + 1]};
        for (int i = 0; i < row.hullCount; ++i)
            intervals[count++] = row.hulls[i];
        // A window reaches one column to each side.
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            Interval widened{std::max(intervals[i].first - 1, 1),
                             std::min(intervals[i].last + 1, width - 2)};
            if (widened.first <= widened.last)
                intervals[kept++] = widened;
        }
        count = MergeIntervals(intervals, kept);

        const uint8_t* up = WorkBitmapRow(map, r - 1);
        uint8_t* mid = WorkBitmapRow(map, r);
        const uint8_t* down = WorkBitmapRow(map, r + 1);
        row.dy = r - centre.cy;
        row.hullCount = 0;
        int32_t next = 1;
        for (int i = 0; i < count; ++i) {
            int32_t from = std::max(intervals[i].first, next);
            if (from > intervals[i].last)
                continue;
            next =
                changed != 0
                    ? SmoothRun<false>(up, mid, down, from, intervals[i].last, width - 2, &changed)
                    : SmoothRun<true>(up, mid, down, from, intervals[i].last, width - 2, &changed);
            NoteHulls(mid, from, next - 1, &row);
        }
    }
    int64_t nearest = row.nearest;
    int64_t farthest = row.farthest;
    extent->nearest = nearest;
    extent->farthest = farthest;
    return changed != 0 ? 1 : 0;
}

WorkBitmap* CreateReliefMapWithExtent(int32_t width, int32_t height, int32_t radius, int32_t blur,
                                      int32_t degree, ReliefExtent* extent) {
    WorkBitmap* map = CreateWorkBitmap(width, height);
    if (map == nullptr)
        return nullptr;
    auto* scratch = static_cast<uint8_t*>(ObtainGlobalBlock(ScratchBlockSize(width)));
    if (scratch == nullptr) {
        ReleaseWorkBitmap(map);
        return nullptr;
    }
    *extent = DrawReliefRowsBySpans(map, scratch, width, height, radius, degree);
    // A pass that changes nothing leaves the map as it found it, so every later pass would too.
    for (int32_t pass = 0; pass < blur; ++pass)
        if (!SmoothReliefPassNearRim(map, width, height, extent))
            break;
    ReleaseGlobalBlock(scratch);
    return map;
}

WorkBitmap* CreateReliefMap(int32_t width, int32_t height, int32_t radius, int32_t blur,
                            int32_t degree) {
    ReliefExtent extent;
    return CreateReliefMapWithExtent(width, height, radius, blur, degree, &extent);
}

// Smoothing the relief: the pass over the compact form that visits only the windows near the rim,
// with the reason it gives the bytes of the plain causal pass over every window.
#include "relief/ReliefSmoothing.h"

#include "relief/ReliefGeometry.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Column intervals, inclusive.
struct Interval {
    int32_t first;
    int32_t last;
};

// Where the values other than 128 lie in a row just smoothed: hulls of columns (a superset of
// them) and the squared distances they span.
struct SmoothedRow {
    Interval hulls[kCompactMaxHulls];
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
    if (row->hullCount == kCompactMaxHulls)
        row->hulls[kCompactMaxHulls - 1].last = last;
    else
        row->hulls[row->hullCount++] = Interval{first, last};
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

// The compact form's difference from 128 of the stored byte, which is value XOR 128.
int32_t DifferenceAt(const uint8_t* stored, int k) {
    return static_cast<int8_t>(stored[k]);
}

// The four-column step of SmoothCompactRun: from the window sums s[0 ... 3] of columns
// x ... x + 3 and `left`, the value of column x - 1, the four values, each written as its stored
// byte; returns the last value. The divisions are those SmoothCompactRun explains.
template <bool kNoteChanges>
uint32_t StepFourCompactColumns(const uint32_t s[4], uint32_t left, uint8_t* m,
                                uint32_t* difference) {
    uint32_t p1 = 9 * s[1] + s[0];
    uint32_t p2 = 81 * s[2] + p1;
    uint32_t p3 = 729 * s[3] + p2;
    uint32_t v3 = (p3 + left) / 6561u;
    uint8_t stored[4] = {CompactValue(static_cast<uint8_t>((s[0] + left) / 9u)),
                         CompactValue(static_cast<uint8_t>((p1 + left) / 81u)),
                         CompactValue(static_cast<uint8_t>((p2 + left) / 729u)),
                         CompactValue(static_cast<uint8_t>(v3))};
    if (kNoteChanges)
        *difference |=
            (stored[0] ^ m[0]) | (stored[1] ^ m[1]) | (stored[2] ^ m[2]) | (stored[3] ^ m[3]);
    for (int k = 0; k < 4; ++k)
        m[k] = stored[k];
    return v3;
}

#if defined(__SSE2__)
// Sixteen stored bytes from `at` on, each read as its signed difference from 128, in two
// registers of eight 16-bit lanes.
void LoadDifferences(const uint8_t* at, __m128i* low, __m128i* high) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    *low = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    *high = _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
}

// SmoothCompactRun's four-column steps over as many whole blocks of sixteen columns as
// `remaining` holds, with the same arithmetic: only the window sums S(x) (every value but the
// left neighbour, plus 1028) are added sixteen at a time first, from the row above as this pass
// left it and this row and the next as they were, none of which the block's own stores touch
// (they reach column x + 15; the sums read up to column x + 16 of this row, which is still as it
// was). Returns the columns done; `left` and `difference` go on as in the steps themselves.
template <bool kNoteChanges>
uint32_t SmoothCompactSixteens(const uint8_t* u, uint8_t* m, const uint8_t* d, int32_t remaining,
                               uint32_t* left, uint32_t* difference) {
    const __m128i rounding = _mm_set1_epi16(1028);
    uint32_t done = 0;
    uint32_t value = *left;
    uint32_t changes = 0;
    for (; remaining >= 16; remaining -= 16, done += 16) {
        __m128i sums[2], part[2][2];
        LoadDifferences(u + done - 1, &part[0][0], &part[0][1]);
        LoadDifferences(d + done - 1, &part[1][0], &part[1][1]);
        sums[0] = _mm_add_epi16(part[0][0], part[1][0]);
        sums[1] = _mm_add_epi16(part[0][1], part[1][1]);
        for (int offset = 0; offset <= 1; ++offset) {
            LoadDifferences(u + done + offset, &part[0][0], &part[0][1]);
            LoadDifferences(d + done + offset, &part[1][0], &part[1][1]);
            sums[0] = _mm_add_epi16(sums[0], _mm_add_epi16(part[0][0], part[1][0]));
            sums[1] = _mm_add_epi16(sums[1], _mm_add_epi16(part[0][1], part[1][1]));
            LoadDifferences(m + done + offset, &part[0][0], &part[0][1]);
            sums[0] = _mm_add_epi16(sums[0], part[0][0]);
            sums[1] = _mm_add_epi16(sums[1], part[0][1]);
        }
        uint16_t window[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(window), _mm_add_epi16(sums[0], rounding));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(window + 8), _mm_add_epi16(sums[1], rounding));
        for (int k = 0; k < 16; k += 4) {
            uint32_t sums4[4] = {window[k], window[k + 1], window[k + 2], window[k + 3]};
            value = StepFourCompactColumns<kNoteChanges>(sums4, value, m + done + k, &changes);
        }
    }
    *left = value;
    *difference |= changes;
    return done;
}
#endif

// Smooths row `mid` from column x on, in place: through column `through` at least, then on for
// as long as the value just written differs from 128, never past `limit`. Returns one past the
// last column smoothed; ORs any change into `changed`, unless kNoteChanges is false: once a pass
// has changed a byte, whether it changes more no longer matters. `up`, `mid` and `down` point at
// column x of their rows, one stored byte per pixel.
//
// Each value is the plain window average v(x) = (S(x) + v(x - 1)) / 9, where v(x - 1) is the
// left neighbour just written and S(x) the other eight values plus 4: the row above already
// smoothed, the rest read before it is overwritten. Each stored byte is read as its difference
// from 128 and the eight values' 8 x 128 (plus the 4 of the rounding) are added back as 1028,
// so every sum is the plain one. All sums are non-negative, so unsigned division truncates
// alike. Nested truncating divisions by positive integers combine into one:
// (a + (b + c) / 9) / 9 = (9 a + b + c) / 81 for non-negative integers, and so on, so
// v(x + k) = (9^k S(x + k) + ... + 9 S(x + 1) + S(x) + v(x - 1)) / 9^(k + 1). Four columns at
// once then wait only for v(x - 1), not for each other; the largest dividend, about
// 820 x 2044 + 255, stays far inside 32 bits.
template <bool kNoteChanges>
int32_t SmoothCompactRun(const uint8_t* up, uint8_t* mid, const uint8_t* down, int32_t x,
                         int32_t through, int32_t limit, uint32_t* changed) {
    const uint8_t* u = up;
    const uint8_t* d = down;
    uint8_t* m = mid;
    int32_t columnHere = DifferenceAt(u, 0) + DifferenceAt(d, 0);
    int32_t columnPair = DifferenceAt(u, -1) + DifferenceAt(d, -1) + columnHere;
    uint32_t left = CompactValue(m[-1]);
    uint32_t difference = 0;
    int32_t remaining = through - x + 1;
#if defined(__SSE2__)
    if (remaining >= 16) {
        uint32_t moved =
            SmoothCompactSixteens<kNoteChanges>(u, m, d, remaining, &left, &difference);
        u += moved;
        d += moved;
        m += moved;
        remaining -= static_cast<int32_t>(moved);
        columnHere = DifferenceAt(u, 0) + DifferenceAt(d, 0);
        columnPair = DifferenceAt(u, -1) + DifferenceAt(d, -1) + columnHere;
    }
#endif
    for (; remaining >= 4; remaining -= 4) {
        int32_t column1 = DifferenceAt(u, 1) + DifferenceAt(d, 1);
        int32_t column2 = DifferenceAt(u, 2) + DifferenceAt(d, 2);
        int32_t column3 = DifferenceAt(u, 3) + DifferenceAt(d, 3);
        int32_t column4 = DifferenceAt(u, 4) + DifferenceAt(d, 4);
        int32_t here0 = DifferenceAt(m, 0), here1 = DifferenceAt(m, 1), here2 = DifferenceAt(m, 2),
                here3 = DifferenceAt(m, 3), here4 = DifferenceAt(m, 4);
        uint32_t sums[4] = {
            static_cast<uint32_t>(columnPair + column1 + here0 + here1 + 1028),
            static_cast<uint32_t>(columnHere + column1 + column2 + here1 + here2 + 1028),
            static_cast<uint32_t>(column1 + column2 + column3 + here2 + here3 + 1028),
            static_cast<uint32_t>(column2 + column3 + column4 + here3 + here4 + 1028)};
        left = StepFourCompactColumns<kNoteChanges>(sums, left, m, &difference);
        columnPair = column3 + column4;
        columnHere = column4;
        u += 4;
        d += 4;
        m += 4;
    }
    x = through + 1 - remaining;
    uint32_t value = left;
    for (;;) {
        if (x > limit || (x > through && value == kFlat))
            break;
        int32_t columnRight = DifferenceAt(u, 1) + DifferenceAt(d, 1);
        int32_t here = DifferenceAt(m, 0);
        value = static_cast<uint32_t>(columnPair + columnRight + here + DifferenceAt(m, 1) + 1028) +
                left;
        value /= 9u;
        uint8_t stored = CompactValue(static_cast<uint8_t>(value));
        if (kNoteChanges)
            difference |= stored ^ m[0];
        m[0] = stored;
        columnPair = columnHere + columnRight;
        columnHere = columnRight;
        left = value;
        u += 1;
        d += 1;
        m += 1;
        ++x;
    }
    *changed |= difference;
    return x;
}

// 1 when the eight stored bytes from `at` on are all 0, the flat 128.
int IsFlatCompactOctet(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word == 0;
}

// Records hulls of the values other than 128 among columns first ... last of a row just
// smoothed: from the first such value to the last, split where 16 or more pixels in a row are
// 128 (a hull may hold shorter flat stretches; it only has to cover the values). `bytes` holds
// column `origin`.
void NoteCompactHulls(const uint8_t* bytes, int32_t origin, int32_t first, int32_t last,
                      SmoothedRow* row) {
    auto flatAt = [&](int32_t x) { return bytes[x - origin] == 0; };
    auto flatOctet = [&](int32_t x) { return IsFlatCompactOctet(bytes + (x - origin)); };
    while (first <= last && flatAt(first))
        ++first;
    if (first > last)
        return;
    while (flatAt(last))
        --last;
    int32_t hullFirst = first;
    int32_t x = first + 1;
    while (x + 16 <= last) {
        if (!flatOctet(x) || !flatOctet(x + 8)) {
            x += 8;
            continue;
        }
        int32_t hullLast = x - 1;
        while (flatAt(hullLast))
            --hullLast;
        AddHull(row, hullFirst, hullLast);
        x += 16;
        while (x + 8 <= last && flatOctet(x))
            x += 8;
        while (flatAt(x))
            ++x;
        hullFirst = x;
        x += 1;
    }
    AddHull(row, hullFirst, last);
}

// The squared distances of a row's reach, as an extent.
ReliefExtent ExtentOfReach(const int32_t reach[2]) {
    if (reach[0] > reach[1])
        return ReliefExtent{1, 0};
    return ReliefExtent{int64_t{reach[0]} * reach[0], int64_t{reach[1]} * reach[1]};
}

// The room a row's intervals need: the drawn spans or reach of three rows, each with its
// border columns, and the hulls of the row above.
constexpr int kMaxCompactIntervals = 3 * (2 + 2) + kCompactMaxHulls;

struct IntervalList {
    Interval items[2 * kMaxCompactIntervals];
    int count;
};

void AddInterval(IntervalList* list, int32_t first, int32_t last) {
    if (list->count < 2 * kMaxCompactIntervals)
        list->items[list->count++] = Interval{first, last};
}

void AddSpans(IntervalList* list, const int32_t* spans, int count) {
    for (int i = 0; i < count; ++i)
        AddInterval(list, spans[2 * i], spans[2 * i + 1]);
}

// The first and last columns of a row never change, so they keep what was drawn there.
void AddDrawnBorderColumns(IntervalList* list, const CompactRelief* relief,
                           const CompactRowFacts& facts) {
    int count = facts.drawnCount;
    if (count == 0)
        return;
    if (facts.drawn[0] == 0)
        AddInterval(list, 0, 0);
    if (facts.drawn[2 * count - 1] == relief->width - 1)
        AddInterval(list, relief->width - 1, relief->width - 1);
}

// The facts of `row`, found when the pass first reads the row.
const CompactRowFacts& FactsOf(CompactPass* walk, int32_t row) {
    CompactRowFacts& facts = walk->facts[row % 3];
    if (facts.row == row)
        return facts;
    const CompactRelief* relief = walk->relief;
    int32_t width = relief->width, height = relief->height;
    facts.row = row;
    facts.segmentCount = CompactRowSegments(relief, row, facts.segments);
    facts.drawnCount = ReliefRowSpans(&relief->drawn, width, height, row, facts.drawn);
    facts.reachCount = 0;
    if (!walk->afterDrawing && row >= 1 && row <= height - 2) {
        // A narrow map records no reach: all of the visited extent may hold such values.
        ReliefExtent reach = relief->rows != nullptr
                                 ? ExtentOfReach(relief->rows[row].reach[walk->parity ^ 1])
                                 : relief->visited;
        facts.reachCount = ReliefRowSpans(&reach, width, height, row, facts.reach);
    }
    return facts;
}

// The segment of `segments` holding column x, or null.
const CompactSegment* SegmentHolding(const CompactSegment* segments, int count, int32_t x) {
    for (int i = 0; i < count; ++i)
        if (segments[i].first <= x && x <= segments[i].last)
            return &segments[i];
    return nullptr;
}
} // namespace

void StartCompactPass(CompactPass* walk, const CompactRelief* relief, int64_t pass) {
    walk->relief = relief;
    walk->afterDrawing = pass == 1 ? 1 : 0;
    walk->parity = static_cast<int>(pass & 1);
    walk->hullCount = 0;
    walk->changed = 0;
    for (CompactRowFacts& facts : walk->facts)
        facts.row = -1;
}

// Which windows are visited, and why the rest are exact: a window whose nine values are all 128
// gives (9 x 128 + 4) / 9 = 128, the value its pixel already holds. Row r's window reads row r - 1
// as this pass left it (its values other than 128 lie in the hulls recorded for it, or on the
// border columns, which keep their drawn values; row 0 keeps all of its drawn values), and rows r
// and r + 1 as the previous pass left them (in the reach that pass recorded for them plus their
// drawn border columns; the drawing's own spans before the first pass and for the last row).
// (a narrow map records no reach: there all of `visited` counts as it). The windows next to all
// of these, and those right after a value other than 128 was written, are visited; all others
// are left as they are. All of them lie within `visited`, so clipping to it changes nothing; it
// only keeps every access inside the stored columns, which reach two pixels further.
void SmoothCompactReliefRow(CompactPass* walk, int32_t row) {
    const CompactRelief* relief = walk->relief;
    int32_t width = relief->width, height = relief->height;
    const CompactRowFacts& aboveFacts = FactsOf(walk, row - 1);
    const CompactRowFacts& hereFacts = FactsOf(walk, row);
    const CompactRowFacts& belowFacts = FactsOf(walk, row + 1);
    IntervalList list;
    list.count = 0;
    if (row - 1 == 0) {
        AddSpans(&list, aboveFacts.drawn, aboveFacts.drawnCount);
    } else {
        for (int i = 0; i < walk->hullCount; ++i)
            AddInterval(&list, walk->hulls[i][0], walk->hulls[i][1]);
        AddDrawnBorderColumns(&list, relief, aboveFacts);
    }
    for (const CompactRowFacts* facts : {&hereFacts, &belowFacts}) {
        if (walk->afterDrawing || facts->row == height - 1) {
            AddSpans(&list, facts->drawn, facts->drawnCount);
        } else {
            AddSpans(&list, facts->reach, facts->reachCount);
            AddDrawnBorderColumns(&list, relief, *facts);
        }
    }
    // A window reaches one column to each side.
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
        Interval widened{std::max(list.items[i].first - 1, 1),
                         std::min(list.items[i].last + 1, width - 2)};
        if (widened.first <= widened.last)
            list.items[kept++] = widened;
    }
    int count = MergeIntervals(list.items, kept);

    const CompactSegment* above = aboveFacts.segments;
    const CompactSegment* here = hereFacts.segments;
    const CompactSegment* below = belowFacts.segments;
    int aboveCount = aboveFacts.segmentCount, hereCount = hereFacts.segmentCount,
        belowCount = belowFacts.segmentCount;
    int32_t visitedSpans[4];
    int visitedCount = ReliefRowSpans(&relief->visited, width, height, row, visitedSpans);

    Centre centre = CentreOf(width, height);
    SmoothedRow smoothed;
    smoothed.hullCount = 0;
    smoothed.cx = centre.cx;
    smoothed.dy = row - centre.cy;
    smoothed.nearest = INT64_MAX;
    smoothed.farthest = INT64_MIN;
    int32_t next = 1;
    for (int v = 0; v < visitedCount; ++v) {
        int32_t limit = std::min(visitedSpans[2 * v + 1], width - 2);
        for (int i = 0; i < count; ++i) {
            int32_t from = std::max({list.items[i].first, visitedSpans[2 * v], next});
            int32_t through = std::min(list.items[i].last, limit);
            if (from > through)
                continue;
            const CompactSegment* up = SegmentHolding(above, aboveCount, from);
            const CompactSegment* mid = SegmentHolding(here, hereCount, from);
            const CompactSegment* down = SegmentHolding(below, belowCount, from);
            // Never the case, as the stored columns reach two pixels beyond the visited ones;
            // checked so that no access can leave them.
            if (up == nullptr || mid == nullptr || down == nullptr || from - 1 < up->first ||
                from - 1 < mid->first || from - 1 < down->first)
                continue;
            int32_t end = std::min({limit, up->last - 1, mid->last - 1, down->last - 1});
            through = std::min(through, end);
            uint8_t* midAt = mid->bytes + (from - mid->first);
            const uint8_t* upAt = up->bytes + (from - up->first);
            const uint8_t* downAt = down->bytes + (from - down->first);
            next = walk->changed != 0 ? SmoothCompactRun<false>(upAt, midAt, downAt, from, through,
                                                                end, &walk->changed)
                                      : SmoothCompactRun<true>(upAt, midAt, downAt, from, through,
                                                               end, &walk->changed);
            NoteCompactHulls(mid->bytes, mid->first, from, next - 1, &smoothed);
        }
    }
    walk->hullCount = smoothed.hullCount;
    for (int i = 0; i < smoothed.hullCount; ++i) {
        walk->hulls[i][0] = smoothed.hulls[i].first;
        walk->hulls[i][1] = smoothed.hulls[i].last;
    }
    if (relief->rows == nullptr)
        return;
    int32_t* reach = relief->rows[row].reach[walk->parity];
    if (smoothed.hullCount == 0) {
        reach[0] = 1;
        reach[1] = 0;
    } else {
        reach[0] = static_cast<int32_t>(FloorSquareRoot(smoothed.nearest));
        reach[1] = static_cast<int32_t>(CeilSquareRoot(smoothed.farthest));
    }
}

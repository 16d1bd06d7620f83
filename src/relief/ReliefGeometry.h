// Inline geometry shared by the relief's own files (drawing, spans, smoothing and the compact
// form): the flat value, the centre, square roots and squared distances. Only for src/relief/.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

constexpr uint8_t kFlat = 128;

// The largest s with s * s <= n, for any 0 <= n < 2^63. That range is needed: besides the
// squared distances, n is the squared inner radius, which reaches about 2.25 x 2^62 when a
// damaged radius lies near INT32_MIN. s stays below 2^32, so (s + 1)^2 fits 64 unsigned bits.
inline int64_t FloorSquareRoot(int64_t n) {
    auto s = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    auto limit = static_cast<uint64_t>(n);
    while (s * s > limit)
        --s;
    while ((s + 1) * (s + 1) <= limit)
        ++s;
    return static_cast<int64_t>(s);
}

// The smallest s >= 0 with s * s >= n.
inline int64_t CeilSquareRoot(int64_t n) {
    if (n <= 0)
        return 0;
    return FloorSquareRoot(n - 1) + 1;
}

struct Centre {
    int64_t cx;
    int64_t cy;
};

inline Centre CentreOf(int32_t width, int32_t height) {
    return Centre{width / 2, height / 2};
}

inline void WidenRange(int64_t* nearest, int64_t* farthest, int64_t low, int64_t high) {
    *nearest = std::min(*nearest, low);
    *farthest = std::max(*farthest, high);
}

// Squared distances of the nearest and farthest pixel of columns first ... last in a row.
inline void SpanDistances(int64_t first, int64_t last, int64_t cx, int64_t dy, int64_t* low,
                          int64_t* high) {
    int64_t a = first - cx;
    int64_t b = last - cx;
    int64_t closest = (a <= 0 && b >= 0) ? 0 : std::min(std::llabs(a), std::llabs(b));
    int64_t furthest = std::max(std::llabs(a), std::llabs(b));
    *low = closest * closest + dy * dy;
    *high = furthest * furthest + dy * dy;
}

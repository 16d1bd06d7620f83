// The relief map in its compact form, kept inside the map's own block: per row only the columns
// near the rim, one byte per pixel (the map is gray), stored as value XOR 128 so that the block's
// zero fill already reads as the flat 128. The filter run draws, smooths and blends in this form
// at every width; the plain bottom-up 24-bit layout is its reference.
#pragma once

#include "relief/ReliefSpans.h"
#include "relief/RimShades.h"

#include <cstdint>

// One row's bookkeeping, at the start of the block: where its bytes are, whether its band is
// drawn, and for each parity of pass the radial range (in whole pixels) that holds every value
// other than 128 the latest such pass left in the row. An empty range has its first above its
// second.
struct CompactRow {
    uint32_t offset;
    int32_t reach[2][2];
    int32_t drawn; // at the first row of each band of rows drawn together: 1 once it is drawn
};

// A run of stored columns first ... last of one row; `bytes` holds column `first`.
struct CompactSegment {
    int32_t first;
    int32_t last;
    uint8_t* bytes;
};

// The rows drawn together, as one band: the drawing marks each band once it is drawn.
constexpr int32_t kCompactRowsPerBand = 16;

// Everything the form's users need; the record itself lives on the caller's stack.
// From kCompactRecordsMinimumWidth on, the block starts with a CompactRow per row and the rows'
// stored columns follow, packed. A narrower map's block has no room for a record per row (a
// 1-pixel row holds 4 bytes of it): it starts with one drawn flag per band, and every row keeps
// all of its columns at a fixed stride of `width` bytes. Such a row records no reach: a pass
// visits every window of it within `visited`, which gives the same bytes.
struct CompactRelief {
    uint8_t* block;
    CompactRow* rows;     // null in the narrow layout
    int32_t* bandsDrawn;  // the narrow layout's flags, 1 once band b is drawn; null otherwise
    int64_t narrowRowsAt; // the narrow layout: where row 0's bytes begin in the block
    int32_t width;
    int32_t height;
    int32_t radius;
    int32_t degree;
    ReliefExtent drawn;   // exactly the rim drawn: every value other than 128 before smoothing
    ReliefExtent visited; // every window any pass may visit lies within it
    ReliefExtent stored;  // the columns kept per row: the visited ones and their neighbours
    RimShades shades;     // the drawing's steps for this degree
};

// The least width whose map keeps a record per row: from it on the records and one byte per
// pixel of every row always fit the map's block.
constexpr int32_t kCompactRecordsMinimumWidth = 16;

// Lays the form out in `block` (the zero-filled map block of a width x height map, both at least
// 1) for up to `passes` smoothing passes, writing only the bookkeeping, and prepares the drawing's
// steps. Nothing is drawn yet.
void LayOutCompactRelief(CompactRelief* relief, void* block, int32_t width, int32_t height,
                         int32_t radius, int32_t degree, int32_t passes);

// The drawn flag of the band that starts at row `first`.
int32_t* CompactBandDrawnFlag(const CompactRelief* relief, int32_t first);

// The stored columns of row `row` (0, 1 or 2 segments, left to right). Returns the count.
int CompactRowSegments(const CompactRelief* relief, int32_t row, CompactSegment segments[2]);

// Asks the processor to fetch the stored bytes of row `row` ahead of use; changes no byte.
void PrefetchCompactReliefRow(const CompactRelief* relief, int32_t row);

// The gray value of a stored byte.
inline uint8_t CompactValue(uint8_t stored) {
    return static_cast<uint8_t>(stored ^ 0x80);
}

// Smoothing the relief: the causal pass that visits only the windows near the rim, row by row
// over the compact form.
#pragma once

#include "relief/CompactRelief.h"
#include "relief/ReliefSpans.h"

#include <cstdint>

// The most hulls a pass notes for one row; beyond them the last hull is widened.
constexpr int kCompactMaxHulls = 8;

// What a pass looks up about one row, found once while the row is among the three it reads:
// the stored segments, the drawn spans and the spans of the previous pass's reach.
struct CompactRowFacts {
    int32_t row; // -1 before the first
    CompactSegment segments[2];
    int segmentCount;
    int32_t drawn[4];
    int drawnCount;
    int32_t reach[4];
    int reachCount;
};

// One smoothing pass over the compact form, walked row by row from row 1 down; whoever runs the
// pass keeps this record between rows.
struct CompactPass {
    const CompactRelief* relief;
    int afterDrawing; // 1 for the first pass, which finds the map as drawn
    int parity;       // the pass number's lowest bit: where it records its reach
    // Hulls of the values other than 128 this pass left in the row it smoothed last.
    int32_t hulls[kCompactMaxHulls][2];
    int hullCount;
    uint32_t changed;         // non-zero once the pass has changed a byte
    CompactRowFacts facts[3]; // rows r - 1, r and r + 1, each at its row number modulo 3
};

void StartCompactPass(CompactPass* walk, const CompactRelief* relief, int64_t pass);

// Smooths row `row` (1 ... height - 2, each once, in order) as the plain causal pass does. Needs
// rows up to row + 1 as the previous pass (or the drawing) left them, and row - 1 as this pass
// left it; records the row's reach for the next pass.
void SmoothCompactReliefRow(CompactPass* walk, int32_t row);

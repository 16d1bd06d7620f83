// The filter run as the host sees it. The host calls FilterProc on its own thread, one call at a
// time; it owns the image, its size record and the row functions, the plug-in owns only the
// settings and, for the length of the call, the row buffer and the relief map.
#pragma once

#include <cstdint>

// The host's image record; only the two leading fields are read, and never written.
struct FilterImageInfo {
    int32_t width;  // pixels per row, 3 bytes each
    int32_t height; // rows
};

// A host row function: copies pixels first ... last (inclusive) of row `row` between the image
// and `buffer` (GetRowProc: image to buffer; PutRowProc: buffer to image). The plug-in passes -1
// as `mode` and ignores the result.
using RowProc = int32_t (*)(int32_t row, int32_t first, int32_t last, uint8_t* buffer,
                            int32_t mode);

extern "C" {
// Applies the filter: reloads the settings from directory + "tuvanel.dat", builds the relief
// map, then for row 0, 1, ... calls get(row), blends, calls put(row). putRow and getRow are the
// locations holding the host's functions; the addresses are read from them at every call.
// 1 when every row was processed; 0, with no row function called, when the size is negative or
// too large for 32-bit block sizes, a pointer is null, or memory cannot be had.
int32_t FilterProc(intptr_t context, const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                   const char* directory);
}

// FilterProc's type, for hosts that find it in the module by name or ordinal.
using FilterProcFunction = int32_t (*)(intptr_t context, const FilterImageInfo* image,
                                       RowProc* putRow, RowProc* getRow, const char* directory);

// 1 when every block a run of this size needs (6 x width + 100, 9 x width + 100 and the map's
// stride x height + 40 bytes) fits a signed 32-bit size.
int FilterSizeAccepted(int32_t width, int32_t height);

// The filter export, FilterProc, as the plug-in declares it; its contract with the host (call
// order, ownership, one call at a time) is in FilterContract.h, the sizes it takes in
// FilterLimits.h.
#pragma once

#include "entry/FilterContract.h"

#include <cstdint>

extern "C" {
// Applies the filter: reloads the settings from directory + "tuvanel.dat", builds the relief
// map, then for row 0, 1, ... calls get(row), blends, calls put(row). putRow and getRow are the
// locations holding the host's functions; the addresses are read from them at every call.
// 1 when every row was processed; 0, with no row function called, when the size is negative or
// too large for 32-bit block sizes, a pointer is null, or memory cannot be had.
int32_t FilterProc(intptr_t context, const FilterImageInfo* image, RowProc* putRow, RowProc* getRow,
                   const char* directory);
}

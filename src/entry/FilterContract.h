// The contract between a host and the plug-in TUVANEL.dll: the image record, the row function and
// the types of the three exports, with the rules both sides keep. Portable (no system headers), so
// the plug-in, orbelune, the stand-in plug-ins and the tests all build on this one definition.
//
// The module. TUVANEL.dll exports, with C linkage and the x64 calling convention, exactly
// FilterGetTitle @1, FilterProc @2, FilterOption @3 and the loader entry _DllMainCRTStartup @10.
// It needs nothing but the system DLLs. A host loads it, finds the exports by name or ordinal and
// keeps it loaded for as long as it calls them.
//
// Threads and order. The host calls one export at a time, always from the same thread: two runs
// at once, or a run while the options dialog is open, are not supported. The plug-in calls the
// row functions on that thread only, and every call does its whole work before it returns:
// nothing of it runs, and no row function is called, after that.
//
// The settings folder. Every export that takes `directory` appends the file name "tuvanel.dat"
// to it directly, so the host passes a folder ending in its separator, the same one to every
// call, at most 244 characters long. FilterProc and FilterOption reload the settings from that
// file first; a missing or unreadable file means the defaults.
//
// Ownership. The host owns the image, its FilterImageInfo record, the two locations holding its
// row functions, the title buffer, the two list integers, the parent window and the directory
// string; the plug-in reads them during the call only and keeps no pointer to any of them. The
// plug-in owns its row buffer, relief map and scratch block, for the length of one FilterProc
// call, and its settings record and title for the life of the module.
//
// FilterProc(context, image, putRow, getRow, directory), ordinal 2. `context` is ignored.
// For row = 0, 1, ..., height - 1 it calls (*getRow)(row, 0, width - 1, source, -1), blends the
// relief row over the source, then calls (*putRow)(row, 0, width - 1, result, -1): each row is
// fetched exactly once and stored exactly once, top to bottom, get(r) before put(r) before
// get(r + 1). The function addresses are read from the two locations at every call. The buffers
// are the plug-in's: `result` is the first 3 x width bytes of its row buffer and `source` the
// next 3 x width. Returns 1 when every row was processed; returns 0 without calling either row
// function when a pointer (the record, a location, a function address in it, the directory) is
// null, when the size is negative or too large for the plug-in's 32-bit blocks (FilterLimits.h),
// or when memory cannot be had.
//
// FilterGetTitle(context, title, first, second), ordinal 1. `context` is ignored. Copies the
// title ("Orbelune", read from the module's string table on every call) with its terminating zero
// into `title`, which must hold 250 bytes; stores 1 through `first` and 10 through `second`, the
// two integers for the host's filter list; returns 1.
//
// FilterOption(parent, directory), ordinal 3. Loads the settings, opens the modal options dialog
// owned by `parent` (a window handle) on the calling thread and, when the user accepts with OK or
// Enter, writes the 20-byte settings file; Cancel, Escape and the close box leave the file as it
// was. Returns 1; 0 when the accepted settings could not be saved, after telling the user so in
// a message box owned by `parent` that names the folder; 0, with nothing shown, when `directory`
// is null.
#pragma once

#include <cstdint>

// The host's image record. The plug-in reads the two leading fields only, and never writes them.
struct FilterImageInfo {
    int32_t width;  // pixels per row, 3 bytes each
    int32_t height; // rows
};

// A host row function: copies pixels first ... last (inclusive) of row `row` between the image
// and `buffer`, 3 bytes each in the host's own channel order (the fetch: image to buffer; the
// store: buffer to image). An empty range, last = first - 1, copies nothing. The plug-in passes
// -1 as `mode` and ignores the result.
using RowProc = int32_t (*)(int32_t row, int32_t first, int32_t last, uint8_t* buffer,
                            int32_t mode);

// The `mode` the plug-in passes to every row call.
constexpr int32_t kFilterRowMode = -1;

// The export types, for hosts that find the exports in the module.
using FilterProcFunction = int32_t (*)(intptr_t context, const FilterImageInfo* image,
                                       RowProc* putRow, RowProc* getRow, const char* directory);
using FilterGetTitleFunction = int32_t (*)(intptr_t context, char* title, int32_t* first,
                                           int32_t* second);
// `parent` is the owner window's handle (an HWND).
using FilterOptionFunction = int32_t (*)(void* parent, const char* directory);

// The exports' ordinals in the module.
constexpr int kFilterGetTitleOrdinal = 1;
constexpr int kFilterProcOrdinal = 2;
constexpr int kFilterOptionOrdinal = 3;

// The title buffer a host passes to FilterGetTitle: at most 249 characters and the zero.
constexpr int32_t kFilterTitleCapacity = 250;

// The two list integers FilterGetTitle stores.
constexpr int32_t kFilterListFirst = 1;
constexpr int32_t kFilterListSecond = 10;

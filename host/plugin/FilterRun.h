// One filter run over a decoded image: the host's row functions, which convert between the
// image's own layout and the plug-in's 3-byte pixels, check every range they are given, and
// count the rows returned for the progress bar. One run is active at a time, as the plug-in
// supports one call at a time.
#pragma once

#include "codecs/ImageFile.h"
#include "plugin/Plugin.h"
#include "plugin/RowStream.h"
#include "system/HostStatus.h"
#include "system/ProgressBar.h"

#include <cstdint>
#include <string>
#include <vector>

// A row call the host refused because its range lies outside the image.
struct RefusedRowCall {
    // 'g' for the row fetch, 'p' for the row store, 'a' for a fetch after a store, 'w' for a
    // store of a row a streamed run has already encoded
    char kind;
    int32_t row;
    int32_t first;
    int32_t last;
};

struct FilterRun {
    const HostImage* source;
    HostImage* result;                 // same size and layout; alpha is copied from the source
    std::vector<uint8_t> rowsReturned; // 1 for each row the plug-in has stored
    int32_t rowsDone;
    int32_t refusedCalls;
    RefusedRowCall firstRefused;
    ProgressBar* progress; // null: no progress shown
    int inPlace;           // 1: result and source are one image, and a stored row is final
    RowStream* stream;     // rows from and to the codecs (source is then the shape alone)
};

// 1 when a call for row `row`, pixels first ... last (inclusive), lies inside a width x height
// image: 0 <= row < height, 0 <= first, last < width, and first <= last + 1 (an empty range,
// last = first - 1, copies nothing), with a buffer whenever the range is not empty.
int RowRangeInside(int32_t width, int32_t height, int32_t row, int32_t first, int32_t last,
                   const uint8_t* buffer);

// Makes result a copy of source, the image the plug-in's rows are stored into (alpha stays as
// it is). 0 when memory for it cannot be had.
int PrepareFilterResult(const HostImage& source, HostImage* result);

// Prepares `run` over source, with result a copy of it, and makes it the active run.
// 0 when memory for the result cannot be had.
int StartFilterRun(FilterRun* run, const HostImage& source, HostImage* result,
                   ProgressBar* progress);

// The same with result already a copy of source (PrepareFilterResult).
int StartFilterRunOnCopy(FilterRun* run, const HostImage& source, HostImage* result,
                         ProgressBar* progress);

// Prepares `run` over the image itself: stored rows replace its pixels, with no copy. A row
// once stored can no longer be fetched (the plug-in fetches each row before it stores it).
// 0 when memory for the run's row marks cannot be had.
int StartFilterRunInPlace(FilterRun* run, HostImage* image, ProgressBar* progress);

// Prepares `run` over a stream: fetched rows come from its decoder, stored ones go to its
// encoder once the plug-in has gone on past them; a row, once encoded, can be neither fetched
// nor stored again. `shape` gives the size and layout. 0 when memory for the row marks cannot
// be had.
int StartFilterRunOnStream(FilterRun* run, const HostImage& shape, RowStream* stream,
                           ProgressBar* progress);

// Ends the active run.
void FinishFilterRun();

// The host's row functions, handed to the plug-in. Each copies (last - first + 1) pixels and
// returns 1, or refuses a range outside the image without touching the buffer and returns 0.
int32_t FetchImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode);
int32_t StoreImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t mode);

// Done when the plug-in takes an image of this size (entry/FilterLimits.h); else failed with
// "W x H pixels is too large for the plug-in ...". Asked before an image is decoded.
HostStatus CheckPluginTakesSize(int32_t width, int32_t height);

// Runs the plug-in's FilterProc over source into result. Fails with the reason: the plug-in's
// result 0, a refused row call, or a row the plug-in never stored; or out of memory.
HostStatus ApplyPluginFilter(const Plugin& plugin, const std::string& directory,
                             const HostImage& source, HostImage* result, ProgressBar* progress);

// The same with result already a copy of source (PrepareFilterResult), made beforehand on
// another thread, so that the plug-in's thread only runs the filter.
HostStatus ApplyPluginFilterToCopy(const Plugin& plugin, const std::string& directory,
                                   const HostImage& source, HostImage* result,
                                   ProgressBar* progress);

// The same over a stream (StartFilterRunOnStream), for the program's runs on one file at a time.
// The reason is the plug-in's alone: a row call that found the decoder failed is not held against
// it, and the stream is finished (FinishRowStream) before this returns, so that the caller can
// tell a damaged file, the plug-in's failure and the encoder's apart, in that order.
HostStatus ApplyPluginFilterToStream(const Plugin& plugin, const std::string& directory,
                                     const HostImage& shape, RowStream* stream,
                                     ProgressBar* progress);

// The same over the image in place, for the program's runs: memory for one image instead of
// two. A fetch of a row after its store is refused, and fails the run, since its source pixels
// are gone; on failure the image holds whatever the plug-in stored. An image of 16-bit samples
// goes to FilterSixteenBitImage instead (Plugin.h).
HostStatus ApplyPluginFilterInPlace(const Plugin& plugin, const std::string& directory,
                                    HostImage* image, ProgressBar* progress);

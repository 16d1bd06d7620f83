// The host side of a filter run: row conversion, range checks and the call of FilterProc.
#include "plugin/FilterRun.h"

#include "system/HostMemory.h"
#include "entry/FilterLimits.h"

#include <cstring>

namespace {
// Runs a plug-in's filter over an image and turns what happened into a status. An entry point
// checks the size, starts a run and hands it to RunPlugin, whose filterProc call comes back into
// FetchImageRow and StoreImageRow for each piece of a row. Those callbacks get no context
// argument, so they find their run through this one pointer, which must be set before the call and
// is cleared right after it. Refused calls and stored-row marks collected on the way decide the
// outcome.
FilterRun* g_activeRun = nullptr;

// Keeps only the first refusal in full and counts the rest, since the message names one call and a
// total.
void RefuseRowCall(char kind, int32_t row, int32_t first, int32_t last) {
    if (g_activeRun->refusedCalls == 0)
        g_activeRun->firstRefused = RefusedRowCall{kind, row, first, last};
    g_activeRun->refusedCalls += 1;
}

// The plug-in's gray result for a grey image has three equal bytes; the luma weights keep
// such a pixel exactly and give a fair grey for any other.
uint8_t GreyOf(const uint8_t* pixel) {
    // The weights add up to 1000, so three equal bytes v give (1000v + 500) / 1000 = v. Adding 500
    // rounds to nearest: 10, 20, 30 gives 18650 / 1000 = 18.
    return static_cast<uint8_t>((299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2] + 500) / 1000);
}

std::string DescribeRefusal(const FilterRun& run) {
    const RefusedRowCall& call = run.firstRefused;
    // These two kinds passed the range check and broke the order of calls, so the message names
    // the row but no pixels or image size.
    if (call.kind == 'a' || call.kind == 'w') {
        std::string text = call.kind == 'a'
                               ? "the plug-in asked to fetch row " + std::to_string(call.row) +
                                     " again after storing it"
                               : "the plug-in asked to store row " + std::to_string(call.row) +
                                     " again after going on past it";
        if (run.refusedCalls > 1)
            text += " (" + std::to_string(run.refusedCalls) + " calls refused)";
        return text;
    }
    std::string text =
        std::string("the plug-in asked to ") + (call.kind == 'g' ? "fetch" : "store") + " row " +
        std::to_string(call.row) + ", pixels " + std::to_string(call.first) + " to " +
        std::to_string(call.last) + ", outside the " + std::to_string(run.source->width) + " x " +
        std::to_string(run.source->height) + " image";
    if (run.refusedCalls > 1)
        text += " (" + std::to_string(run.refusedCalls) + " calls refused)";
    return text;
}
} // namespace

int RowRangeInside(int32_t width, int32_t height, int32_t row, int32_t first, int32_t last,
                   const uint8_t* buffer) {
    if (row < 0 || row >= height || first < 0 || last >= width)
        return 0;
    // Allows an empty range but no wider gap: first 5, last 4 passes, first 5, last 3 does not.
    // With the tests above, last is never below -1.
    if (int64_t{first} > int64_t{last} + 1)
        return 0;
    return first > last || buffer != nullptr;
}

int PrepareFilterResult(const HostImage& source, HostImage* result) {
    result->width = source.width;
    result->height = source.height;
    result->channels = source.channels;
    if (!ResizeBytes(&result->pixels, source.pixels.size()))
        return 0;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!source.pixels.empty())
        std::memcpy(result->pixels.data(), source.pixels.data(), source.pixels.size());
    return 1;
}

int StartFilterRun(FilterRun* run, const HostImage& source, HostImage* result,
                   ProgressBar* progress) {
    if (!PrepareFilterResult(source, result))
        return 0;
    return StartFilterRunOnCopy(run, source, result, progress);
}

namespace {
// Makes `run` the active run, with no row stored yet. 0 when memory for its row marks cannot be
// had.
int StartRun(FilterRun* run, const HostImage& source, HostImage* result, int inPlace,
             RowStream* stream, ProgressBar* progress) {
    // Emptied first so that no mark of an earlier run in the same FilterRun survives the resize.
    run->rowsReturned.clear();
    if (!ResizeBytes(&run->rowsReturned, size_t(source.height)))
        return 0;
    run->source = &source;
    run->result = result;
    run->rowsDone = 0;
    run->refusedCalls = 0;
    run->firstRefused = RefusedRowCall{0, 0, 0, 0};
    run->progress = progress;
    run->inPlace = inPlace;
    run->stream = stream;
    // Set last, so a start that fails for want of memory does not replace the active run.
    g_activeRun = run;
    return 1;
}
} // namespace

// The result must already match the source in size and channels: stores are range-checked against
// the source but written at offsets taken from the result.
int StartFilterRunOnCopy(FilterRun* run, const HostImage& source, HostImage* result,
                         ProgressBar* progress) {
    return StartRun(run, source, result, 0, nullptr, progress);
}

int StartFilterRunInPlace(FilterRun* run, HostImage* image, ProgressBar* progress) {
    return StartRun(run, *image, image, 1, nullptr, progress);
}

// There is no result image here, so the row functions must take the stream branch whenever a
// stream is set.
int StartFilterRunOnStream(FilterRun* run, const HostImage& shape, RowStream* stream,
                           ProgressBar* progress) {
    return StartRun(run, shape, nullptr, 0, stream, progress);
}

void FinishFilterRun() {
    g_activeRun = nullptr;
}

int32_t FetchImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    FilterRun& run = *g_activeRun;
    const HostImage& image = *run.source;
    // Comes before the row is used as an index into the marks or the pixels.
    if (!RowRangeInside(image.width, image.height, row, first, last, buffer)) {
        RefuseRowCall('g', row, first, last);
        return 0;
    }
    // In these runs a store overwrites the very pixels a fetch would read. A run with a separate
    // result keeps its source intact, so there a row may be fetched again after its store.
    if ((run.inPlace || run.stream != nullptr) && run.rowsReturned[size_t(row)]) {
        RefuseRowCall('a', row, first, last);
        return 0;
    }
    const uint8_t* pixels;
    if (run.stream != nullptr) {
        PassRowsBefore(run.stream, row, run.rowsReturned);
        // A damaged file fails the run on its own account, whatever the plug-in does next.
        pixels = HeldRow(run.stream, row);
        // Returns 0 without counting a refusal, so RunPlugin does not blame the plug-in for a row
        // the stream could not give.
        if (pixels == nullptr)
            return 0;
    } else {
        // Widening row first keeps the whole product in size_t: row 30000 of a 40000-pixel RGB
        // image starts at byte 3600000000, beyond int32_t.
        pixels = &image.pixels[size_t(row) * image.width * size_t(image.channels)];
    }
    int32_t channels = image.channels;
    // An empty range may come with a null buffer, so it must not reach memcpy; it falls through to
    // a loop that runs zero times.
    if (channels == 3 && first <= last) {
        // RGB rows are already the plug-in's 3-byte pixels: the loop below copies them as they are.
        std::memcpy(buffer, pixels + size_t(first) * 3, size_t(last - first + 1) * 3);
        return 1;
    }
    for (int32_t x = first; x <= last; ++x) {
        const uint8_t* pixel = pixels + size_t(x) * channels;
        uint8_t* out = buffer + size_t(x - first) * 3;
        // Grey is spread over all three bytes; a second or fourth channel is not passed to the
        // plug-in.
        if (channels < 3) {
            out[0] = out[1] = out[2] = pixel[0];
        } else {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
    }
    return 1;
}

int32_t StoreImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    FilterRun& run = *g_activeRun;
    const HostImage& shape = *run.source;
    if (!RowRangeInside(shape.width, shape.height, row, first, last, buffer)) {
        RefuseRowCall('p', row, first, last);
        return 0;
    }
    uint8_t* pixels;
    if (run.stream != nullptr) {
        // Tested before the stream is asked for the row, because an encoded row can no longer be
        // changed.
        if (row < run.stream->rowsEncoded) {
            RefuseRowCall('w', row, first, last);
            return 0;
        }
        PassRowsBefore(run.stream, row, run.rowsReturned);
        pixels = HeldRow(run.stream, row);
        if (pixels == nullptr)
            return 0;
    } else {
        HostImage& image = *run.result;
        pixels = &image.pixels[size_t(row) * image.width * size_t(image.channels)];
    }
    int32_t channels = shape.channels;
    if (channels == 3 && first <= last) {
        // As the loop below does for RGB: the 3-byte pixels are stored as they are.
        std::memcpy(pixels + size_t(first) * 3, buffer, size_t(last - first + 1) * 3);
    }
    for (int32_t x = first; channels != 3 && x <= last; ++x) {
        uint8_t* pixel = pixels + size_t(x) * channels;
        const uint8_t* in = buffer + size_t(x - first) * 3;
        // Only the grey or colour bytes are written, so a second or fourth channel keeps the value
        // the row already held.
        if (channels < 3) {
            pixel[0] = GreyOf(in);
        } else {
            pixel[0] = in[0];
            pixel[1] = in[1];
            pixel[2] = in[2];
        }
    }
    // A row counts once however many calls store it: two half-row stores advance the progress by
    // one. In place or on a stream, the first of them already bars further fetches of that row.
    if (!run.rowsReturned[size_t(row)]) {
        run.rowsReturned[size_t(row)] = 1;
        run.rowsDone += 1;
        if (run.progress != nullptr)
            AdvanceProgressBar(run.progress, run.rowsDone);
    }
    return 1;
}

HostStatus CheckPluginTakesSize(int32_t width, int32_t height) {
    if (FilterSizeAccepted(width, height))
        return DoneStatus();
    return FailedStatus(std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large for the plug-in (its buffers must stay under 2 GiB)");
}

namespace {
// FilterProc over a prepared run, and what its row calls and result say.
HostStatus RunPlugin(const Plugin& plugin, const std::string& directory, FilterRun* run) {
    int32_t width = run->source->width, height = run->source->height;
    FilterImageInfo info = {width, height};
    RowProc storeRow = StoreImageRow;
    RowProc fetchRow = FetchImageRow;
    // The info and both function pointers are locals passed by address, so they are valid only
    // during this call.
    int32_t outcome = plugin.filterProc(0, &info, &storeRow, &fetchRow, directory.c_str());
    FinishFilterRun();
    if (run->stream != nullptr) {
        // The stream is finished on failure too, but as complete only when the plug-in reported
        // success, no call was refused and every row was stored.
        int complete = outcome != 0 && run->refusedCalls == 0;
        for (int32_t row = 0; complete && row < height; ++row)
            complete = run->rowsReturned[size_t(row)];
        FinishRowStream(run->stream, complete, run->rowsReturned);
    }

    // Asked before the plug-in's own result, since a plug-in may return 0 because a call was
    // refused, and the refusal is the more exact reason. It also fails a run the plug-in called a
    // success.
    if (run->refusedCalls > 0)
        return FailedStatus(DescribeRefusal(*run));
    if (outcome == 0)
        return FailedStatus("the plug-in reported failure (result 0)");
    for (int32_t row = 0; row < height; ++row)
        if (!run->rowsReturned[size_t(row)])
            return FailedStatus("the plug-in finished without storing row " + std::to_string(row));
    return DoneStatus();
}
} // namespace

HostStatus ApplyPluginFilter(const Plugin& plugin, const std::string& directory,
                             const HostImage& source, HostImage* result, ProgressBar* progress) {
    // Checked before the copy is made, so an image that is too large costs no allocation.
    // ApplyPluginFilterToCopy checks again because it can be called on its own.
    HostStatus taken = CheckPluginTakesSize(source.width, source.height);
    if (!StatusIsDone(taken))
        return taken;
    if (!PrepareFilterResult(source, result))
        return OutOfMemoryStatus();
    return ApplyPluginFilterToCopy(plugin, directory, source, result, progress);
}

HostStatus ApplyPluginFilterToCopy(const Plugin& plugin, const std::string& directory,
                                   const HostImage& source, HostImage* result,
                                   ProgressBar* progress) {
    HostStatus taken = CheckPluginTakesSize(source.width, source.height);
    if (!StatusIsDone(taken))
        return taken;
    FilterRun run;
    if (!StartFilterRunOnCopy(&run, source, result, progress))
        return OutOfMemoryStatus();
    return RunPlugin(plugin, directory, &run);
}

HostStatus ApplyPluginFilterToStream(const Plugin& plugin, const std::string& directory,
                                     const HostImage& shape, RowStream* stream,
                                     ProgressBar* progress) {
    HostStatus taken = CheckPluginTakesSize(shape.width, shape.height);
    if (!StatusIsDone(taken))
        return taken;
    FilterRun run;
    if (!StartFilterRunOnStream(&run, shape, stream, progress))
        return OutOfMemoryStatus();
    return RunPlugin(plugin, directory, &run);
}

HostStatus ApplyPluginFilterInPlace(const Plugin& plugin, const std::string& directory,
                                    HostImage* image, ProgressBar* progress) {
    HostStatus taken = CheckPluginTakesSize(image->width, image->height);
    if (!StatusIsDone(taken))
        return taken;
    // The row functions here treat each sample as one byte, so 16-bit images leave before a run is
    // started.
    if (image->sampleBytes == 2)
        return FilterSixteenBitImage(directory, image, progress);
    FilterRun run;
    if (!StartFilterRunInPlace(&run, image, progress))
        return OutOfMemoryStatus();
    return RunPlugin(plugin, directory, &run);
}

// The page's way into the filter, called from its worker only: holds the image in WebAssembly
// memory and runs the real FilterProc over it through row functions, as every host does. The
// settings travel as the plug-in's own 20-byte file, written and read by its own code.
#include "entry/FilterLimits.h"
#include "entry/FilterProc.h"
#include "platform/WorkerPool.h"
#include "relief/ReliefPipeline.h"
#include "settings/ReliefSettings.h"
#include "settings/SettingsRecord.h"

#include <emscripten/emscripten.h>
#if defined(__EMSCRIPTEN_PTHREADS__)
#include "platform/WorkerPoolBrowser.h"
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
// Folders in the module's in-memory file system: one the filter run reads its settings from,
// one for the page's "Load settings" and "Save settings".
constexpr char kRunFolder[] = "/run/";
constexpr char kExchangeFolder[] = "/exchange/";
constexpr int32_t kLargestSettingsFile = 1 << 20;

// A side of an image large enough for the relief to take all the workers it would take.
constexpr int32_t kLargeImageSide = 4096;

// The result is handed to the page in tiles: only the tiles a run changed travel and are drawn.
// Everywhere the relief is flat the result is the source, so most tiles keep the source in every
// run, and a run's changes are the tiles whose result differs from the source after it or before.
constexpr int32_t kTileWidth = 64;
constexpr int32_t kTileHeight = 32;

struct WebImage {
    int32_t width;
    int32_t height;
    uint8_t* source; // the decoded colour as the plug-in's 3-byte pixels; never changed by a run
    uint8_t* result; // RGBA: the decoded image, then the last run's colour under its own alpha
    int32_t tilesAcross;
    int32_t tilesDown;
    // Per tile, 1 where the result may differ from the source: as the last run left it, as the
    // run under way has stored it so far, and where the result changed since the page last took
    // the changes (a failed run's changes wait for the next).
    uint8_t* differs;
    uint8_t* differsNow;
    uint8_t* changed;
};

// A rectangle of the result, in pixels.
struct ChangedRectangle {
    int32_t x, y, width, height;
};

// The rectangles of changed tiles the page takes, and their RGBA rows packed one rectangle after
// another. The pixels' block is kept from one run to the next, grown when a run needs more: a
// fresh block each time would cost its page faults again.
struct WebChanges {
    ChangedRectangle* rectangles;
    int32_t rectangleCount;
    uint8_t* pixels;
    int64_t pixelBytes;
    int64_t pixelCapacity;
};

WebImage g_image = {};
WebImage g_newImage = {}; // being filled by the page, not yet current
WebChanges g_changes = {};
// The page's current settings, in the file's field order (radius, reserved, tone, blur, degree).
ReliefSettings g_pageSettings = kDefaultSettings;
uint8_t* g_fileBytes = nullptr; // the latest settings file or PNG handed to the page
int32_t g_fileSize = 0;
int32_t g_workersOfLastRun = 0; // threads beside the calling one that took part in the last run

// A row call outside the image is refused (and so, in effect, reported through the result).
int RowInside(int32_t row, int32_t first, int32_t last, const uint8_t* buffer) {
    if (row < 0 || row >= g_image.height || first < 0 || last >= g_image.width)
        return 0;
    if (int64_t{first} > int64_t{last} + 1)
        return 0;
    return first > last || buffer != nullptr;
}

int32_t FetchImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    if (!RowInside(row, first, last, buffer))
        return 0;
    if (first <= last)
        std::memcpy(buffer, g_image.source + 3 * (int64_t{row} * g_image.width + first),
                    3 * size_t(last - first + 1));
    return 1;
}

// Plain form: the colour of `count` 3-byte pixels into RGBA pixels, whose alpha stays.
void StoreColourPlain(uint8_t* pixel, const uint8_t* colour, int32_t count) {
    for (int32_t column = 0; column < count; ++column, pixel += 4, colour += 3) {
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
    }
}

// The same bytes four pixels at a time: one shuffle takes 12 colour bytes and the four alpha
// bytes already there. A step reads 16 colour bytes, so it runs only while 6 pixels remain (no
// byte past the row is read); the plain form does the rest.
void StoreColour(uint8_t* pixel, const uint8_t* colour, int32_t count) {
    int32_t column = 0;
#if defined(__wasm_simd128__)
    for (; column + 6 <= count; column += 4, pixel += 16, colour += 12) {
        v128_t rgb = wasm_v128_load(colour);
        v128_t old = wasm_v128_load(pixel);
        wasm_v128_store(pixel, wasm_i8x16_shuffle(rgb, old, 0, 1, 2, 19, 3, 4, 5, 23, 6, 7, 8, 27,
                                                  9, 10, 11, 31));
    }
#endif
    StoreColourPlain(pixel, colour, count - column);
}

// Plain form: 1 when `count` bytes at a and b are the same.
int SameBytesPlain(const uint8_t* a, const uint8_t* b, int32_t count) {
    uint8_t differences = 0;
    for (int32_t i = 0; i < count; ++i)
        differences |= uint8_t(a[i] ^ b[i]);
    return differences == 0;
}

// The same answer 64 bytes at a time, then 16, the differences gathered in registers.
int SameBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
    int32_t i = 0;
#if defined(__wasm_simd128__)
    v128_t first = wasm_i32x4_splat(0), second = first, third = first, fourth = first;
    for (; i + 64 <= count; i += 64) {
        first = wasm_v128_or(first, wasm_v128_xor(wasm_v128_load(a + i), wasm_v128_load(b + i)));
        second = wasm_v128_or(second, wasm_v128_xor(wasm_v128_load(a + i + 16),
                                                    wasm_v128_load(b + i + 16)));
        third = wasm_v128_or(third, wasm_v128_xor(wasm_v128_load(a + i + 32),
                                                  wasm_v128_load(b + i + 32)));
        fourth = wasm_v128_or(fourth, wasm_v128_xor(wasm_v128_load(a + i + 48),
                                                    wasm_v128_load(b + i + 48)));
    }
    for (; i + 16 <= count; i += 16)
        first = wasm_v128_or(first, wasm_v128_xor(wasm_v128_load(a + i), wasm_v128_load(b + i)));
    if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(first, second), wasm_v128_or(third, fourth))))
        return 0;
#endif
    return SameBytesPlain(a + i, b + i, count - i);
}

// A row of the result, stored a tile's width at a time. A piece equal to the source is stored
// only where the tile held anything else before (so it is the source again); a tile that held
// the source and still does is neither written nor handed over.
int32_t StoreImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    if (!RowInside(row, first, last, buffer))
        return 0;
    const uint8_t* source = g_image.source + 3 * int64_t{row} * g_image.width;
    uint8_t* result = g_image.result + 4 * int64_t{row} * g_image.width;
    int64_t tileRow = int64_t{row / kTileHeight} * g_image.tilesAcross;
    for (int32_t start = first; start <= last;) {
        int32_t tile = start / kTileWidth;
        int32_t end = std::min(last + 1, (tile + 1) * kTileWidth);
        int32_t count = end - start;
        const uint8_t* colour = buffer + 3 * (start - first);
        int64_t at = tileRow + tile;
        int same = SameBytes(colour, source + 3 * start, 3 * count);
        if (!same)
            g_image.differsNow[at] = 1;
        if (!same || g_image.differs[at]) {
            // Alpha is the decoded one, left in place since the image was opened.
            StoreColour(result + 4 * start, colour, count);
            g_image.changed[at] = 1;
        }
        start = end;
    }
    return 1;
}

void ReleaseImage(WebImage* image) {
    std::free(image->source);
    std::free(image->result);
    std::free(image->differs);
    std::free(image->differsNow);
    std::free(image->changed);
    *image = WebImage{};
}

// The blocks of a width x height image, its tiles all holding the source; 1, or 0 with none.
int ObtainImage(WebImage* image, int32_t width, int32_t height) {
    int64_t pixels = int64_t{width} * height;
    int32_t across = (width + kTileWidth - 1) / kTileWidth;
    int32_t down = (height + kTileHeight - 1) / kTileHeight;
    size_t tiles = size_t(int64_t{across} * down) + 1;
    *image = WebImage{width, height,
                      static_cast<uint8_t*>(std::malloc(size_t(3 * pixels) + 1)),
                      static_cast<uint8_t*>(std::malloc(size_t(4 * pixels) + 1)),
                      across, down,
                      static_cast<uint8_t*>(std::calloc(tiles, 1)),
                      static_cast<uint8_t*>(std::calloc(tiles, 1)),
                      static_cast<uint8_t*>(std::calloc(tiles, 1))};
    if (image->source == nullptr || image->result == nullptr || image->differs == nullptr ||
        image->differsNow == nullptr || image->changed == nullptr) {
        ReleaseImage(image);
        return 0;
    }
    return 1;
}

void ReleaseChanges() {
    std::free(g_changes.rectangles);
    std::free(g_changes.pixels);
    g_changes = WebChanges{};
}

// Each row of tiles' runs of changed tiles (the last row and column of tiles may be cut short by
// the image's edges) are gathered into rectangles: a run joins the rectangle above it when it
// spans the same columns, as along the sides of the disc. This joins the run [x, x + width) of
// rows [y, y + height) to the rectangle ending at row y over the same columns, or adds it as a
// rectangle of its own at rectangles[count]; returns the new count.
int32_t AddChangedRun(ChangedRectangle* rectangles, int32_t count, int32_t x, int32_t width,
                      int32_t y, int32_t height) {
    for (int32_t i = count - 1; i >= 0; --i) {
        ChangedRectangle& above = rectangles[i];
        if (above.y + above.height == y && above.x == x && above.width == width) {
            above.height += height;
            return count;
        }
    }
    rectangles[count] = ChangedRectangle{x, y, width, height};
    return count + 1;
}

// The rectangles of the changed tiles, at most one per run; their count.
int32_t GatherChangedRectangles(ChangedRectangle* rectangles) {
    int32_t count = 0;
    for (int32_t down = 0; down < g_image.tilesDown; ++down) {
        const uint8_t* changed = g_image.changed + int64_t{down} * g_image.tilesAcross;
        int32_t y = down * kTileHeight;
        int32_t height = std::min(kTileHeight, g_image.height - y);
        for (int32_t across = 0; across < g_image.tilesAcross;) {
            if (!changed[across]) {
                ++across;
                continue;
            }
            int32_t end = across;
            while (end < g_image.tilesAcross && changed[end])
                ++end;
            int32_t x = across * kTileWidth;
            int32_t width = std::min(end * kTileWidth, g_image.width) - x;
            count = AddChangedRun(rectangles, count, x, width, y, height);
            across = end;
        }
    }
    return count;
}

int32_t CountChangedRuns() {
    int32_t runs = 0;
    for (int32_t down = 0; down < g_image.tilesDown; ++down) {
        const uint8_t* changed = g_image.changed + int64_t{down} * g_image.tilesAcross;
        for (int32_t across = 0; across < g_image.tilesAcross; ++across)
            runs += changed[across] && (across == 0 || !changed[across - 1]);
    }
    return runs;
}

// Copies a rectangle's RGBA rows from the result, one after another, to `to`; returns its end.
uint8_t* CopyRectangle(uint8_t* to, int32_t x, int32_t y, int32_t width, int32_t height) {
    for (int32_t row = y; row < y + height; ++row) {
        std::memcpy(to, g_image.result + 4 * (int64_t{row} * g_image.width + x),
                    4 * size_t(width));
        to += 4 * int64_t{width};
    }
    return to;
}

void ReleaseFileBytes() {
    std::free(g_fileBytes);
    g_fileBytes = nullptr;
    g_fileSize = 0;
}

// Reads a whole small file of the in-memory file system into g_fileBytes. 1 or 0.
int ReadWholeFile(const char* path) {
    ReleaseFileBytes();
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    uint8_t buffer[256];
    size_t count = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    g_fileBytes = static_cast<uint8_t*>(std::malloc(count > 0 ? count : 1));
    if (g_fileBytes == nullptr)
        return 0;
    std::memcpy(g_fileBytes, buffer, count);
    g_fileSize = static_cast<int32_t>(count);
    return 1;
}

int WriteWholeFile(const char* path, const uint8_t* bytes, int32_t count) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    size_t written = count > 0 ? std::fwrite(bytes, 1, size_t(count), file) : 0;
    return std::fclose(file) == 0 && written == size_t(count > 0 ? count : 0);
}

// The page's settings as the plug-in's own save writes them, so the filter run reads exactly
// what a host's settings folder would hold.
int WritePageSettings(const char* folder) {
    g_settings = g_pageSettings;
    return SaveSettings(folder);
}

// stb's PNG writer hands over the finished file in one piece; g_fileSize -1 marks a failure.
void AppendFileBytes(void*, void* data, int size) {
    if (g_fileSize < 0)
        return;
    auto* grown =
        static_cast<uint8_t*>(std::realloc(g_fileBytes, size_t(g_fileSize) + size_t(size)));
    if (grown == nullptr) {
        ReleaseFileBytes();
        g_fileSize = -1;
        return;
    }
    g_fileBytes = grown;
    std::memcpy(g_fileBytes + g_fileSize, data, size_t(size));
    g_fileSize += size;
}
} // namespace

extern "C" {
// Creates the folders; 1 or 0. Called once when the module has loaded.
EMSCRIPTEN_KEEPALIVE int32_t WebStart() {
    return (mkdir("/run", 0700) == 0 || errno == EEXIST) &&
           (mkdir("/exchange", 0700) == 0 || errno == EEXIST);
}

// In the threaded module, starts as many threads as the relief of a large image at the highest
// blur takes beside the calling thread (at once: each thread's Web Worker loads on its own, and
// a run takes only those already running, so none waits for one). Called once the page shows
// its first result, so that their loading does not delay it.
EMSCRIPTEN_KEEPALIVE void WebStartThreads() {
#if defined(__EMSCRIPTEN_PTHREADS__)
    PrestartWorkerThreads(
        ReliefWorkersFor(kLargeImageSide, kLargeImageSide, kSettingRanges[kSettingBlur].high));
#endif
}

// The threads the module runs on: the calling one and those waiting for a run's work.
EMSCRIPTEN_KEEPALIVE int32_t WebThreadCount() {
#if defined(__EMSCRIPTEN_PTHREADS__)
    return 1 + CountWorkerThreads();
#else
    return 1;
#endif
}

// How many threads beside the calling one took part in the last filter run.
EMSCRIPTEN_KEEPALIVE int32_t WebWorkersOfLastRun() {
    return g_workersOfLastRun;
}

// The values a user sets, from the plug-in's own table: their count, and for each its name,
// its range in the dialog and where it lies in the settings record (0 ... 4, the file's order).
EMSCRIPTEN_KEEPALIVE int32_t WebSettingCount() {
    return kSettingCount;
}

EMSCRIPTEN_KEEPALIVE const char* WebSettingName(int32_t setting) {
    return setting >= 0 && setting < kSettingCount ? kSettingRanges[setting].name : "";
}

EMSCRIPTEN_KEEPALIVE int32_t WebSettingLow(int32_t setting) {
    return setting >= 0 && setting < kSettingCount ? kSettingRanges[setting].low : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t WebSettingHigh(int32_t setting) {
    return setting >= 0 && setting < kSettingCount ? kSettingRanges[setting].high : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t WebSettingFileIndex(int32_t setting) {
    if (setting < 0 || setting >= kSettingCount)
        return -1;
    for (int32_t index = 0; index < 5; ++index)
        if (kSettingsFileOrder[index] == kSettingRanges[setting].field)
            return index;
    return -1;
}

// The page's settings become the defaults (a missing file's values).
EMSCRIPTEN_KEEPALIVE void WebResetSettings() {
    g_pageSettings = kDefaultSettings;
}

// The bytes of WebAssembly memory an image of this size needs while it is filtered: its colour
// as 3-byte pixels and its RGBA result, and the run's relief map, row buffer and scratch block.
EMSCRIPTEN_KEEPALIVE double WebImageBytesNeeded(int32_t width, int32_t height) {
    return double(7 * int64_t{width} * height + WorkBitmapBlockSize(width, height) +
                  RowBufferSize(width) + ScratchBlockSize(width));
}

// 1 when the plug-in accepts an image of this size (its blocks fit 32-bit sizes).
EMSCRIPTEN_KEEPALIVE int32_t WebSizeAccepted(int32_t width, int32_t height) {
    return FilterSizeAccepted(width, height);
}

// Makes room for a width x height image and returns where the page puts its RGBA pixels. The
// current image stays until WebKeepNewImage, so a file that fails half way changes nothing.
// Null when the size is refused or memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* WebPrepareImage(int32_t width, int32_t height) {
    ReleaseImage(&g_newImage);
    if (!FilterSizeAccepted(width, height))
        return nullptr;
    if (4 * int64_t{width} * height > INT32_MAX || !ObtainImage(&g_newImage, width, height))
        return nullptr;
    return g_newImage.result;
}

// The prepared image, its RGBA pixels filled, becomes the current one; its colour is taken into
// 3-byte pixels once, so that each run fetches rows with a plain copy. 1 or 0 (none prepared).
// Its result is the decoded image itself: every tile holds the source, and the page draws the
// decoded pixels under the first run's changes.
EMSCRIPTEN_KEEPALIVE int32_t WebKeepNewImage() {
    if (g_newImage.source == nullptr)
        return 0;
    int64_t pixels = int64_t{g_newImage.width} * g_newImage.height;
    const uint8_t* from = g_newImage.result;
    uint8_t* to = g_newImage.source;
    for (int64_t i = 0; i < pixels; ++i, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
    ReleaseImage(&g_image);
    ReleaseChanges();
    g_image = g_newImage;
    g_newImage = WebImage{};
    return 1;
}

EMSCRIPTEN_KEEPALIVE uint8_t* WebResultAddress() {
    return g_image.result;
}

// The page's settings record: five 32-bit fields in the file's order.
EMSCRIPTEN_KEEPALIVE int32_t* WebSettingsAddress() {
    return &g_pageSettings.radius;
}

// The filter run over the current image with the page's settings; FilterProc's result.
EMSCRIPTEN_KEEPALIVE int32_t WebApplyFilter() {
    if (g_image.source == nullptr || !WritePageSettings(kRunFolder))
        return 0;
    FilterImageInfo image = {g_image.width, g_image.height};
    RowProc get = FetchImageRow;
    RowProc put = StoreImageRow;
    size_t tiles = size_t(int64_t{g_image.tilesAcross} * g_image.tilesDown);
    std::memset(g_image.differsNow, 0, tiles);
#if defined(__EMSCRIPTEN_PTHREADS__)
    int64_t workerRuns = CountWorkerRuns();
#endif
    int32_t done = FilterProc(0, &image, &put, &get, kRunFolder);
#if defined(__EMSCRIPTEN_PTHREADS__)
    g_workersOfLastRun = static_cast<int32_t>(CountWorkerRuns() - workerRuns);
#endif
    // A run that failed may have stored some rows: what it left and what was there both count.
    for (size_t tile = 0; tile < tiles; ++tile)
        g_image.differs[tile] = g_image.differsNow[tile] | (done ? 0 : g_image.differs[tile]);
    return done;
}

// Takes the result's changes since the last call: rectangles of changed tiles and their RGBA
// rows at WebChangedRectangles() and WebChangedPixels(). Their count, or -1 without memory (the
// changes then wait for the next call).
EMSCRIPTEN_KEEPALIVE int32_t WebTakeChanges() {
    std::free(g_changes.rectangles);
    g_changes.rectangles = static_cast<ChangedRectangle*>(
        std::malloc(sizeof(ChangedRectangle) * (size_t(CountChangedRuns()) + 1)));
    g_changes.rectangleCount = 0;
    g_changes.pixelBytes = 0;
    if (g_changes.rectangles == nullptr) {
        ReleaseChanges();
        return -1;
    }
    int32_t count = GatherChangedRectangles(g_changes.rectangles);
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += 4 * int64_t{g_changes.rectangles[i].width} * g_changes.rectangles[i].height;
    if (bytes > g_changes.pixelCapacity) {
        std::free(g_changes.pixels);
        g_changes.pixels = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        g_changes.pixelCapacity = g_changes.pixels != nullptr ? bytes : 0;
    }
    if (bytes > 0 && g_changes.pixels == nullptr) {
        ReleaseChanges();
        return -1;
    }
    uint8_t* to = g_changes.pixels;
    for (int32_t i = 0; i < count; ++i) {
        const ChangedRectangle& rectangle = g_changes.rectangles[i];
        to = CopyRectangle(to, rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    }
    g_changes.rectangleCount = count;
    g_changes.pixelBytes = bytes;
    std::memset(g_image.changed, 0, size_t(int64_t{g_image.tilesAcross} * g_image.tilesDown));
    return count;
}

// The page has taken the whole result in another way: nothing is left to hand over.
EMSCRIPTEN_KEEPALIVE void WebForgetChanges() {
    ReleaseChanges();
    std::memset(g_image.changed, 0, size_t(int64_t{g_image.tilesAcross} * g_image.tilesDown));
}

// Four 32-bit fields per rectangle: x, y, width, height.
EMSCRIPTEN_KEEPALIVE int32_t* WebChangedRectangles() {
    return &g_changes.rectangles->x;
}

EMSCRIPTEN_KEEPALIVE uint8_t* WebChangedPixels() {
    return g_changes.pixels;
}

EMSCRIPTEN_KEEPALIVE double WebChangedPixelBytes() {
    return double(g_changes.pixelBytes);
}

// "Save settings": the page's settings through the plug-in's own save; the file's bytes are then
// at WebFileAddress(). Its size, or -1.
EMSCRIPTEN_KEEPALIVE int32_t WebSaveSettingsFile() {
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", kExchangeFolder, kSettingsFileName);
    if (!WritePageSettings(kExchangeFolder) || !ReadWholeFile(path))
        return -1;
    std::remove(path);
    return g_fileSize;
}

// Room for `count` bytes of a settings file the page is about to load; null when refused.
EMSCRIPTEN_KEEPALIVE uint8_t* WebReserveFile(int32_t count) {
    ReleaseFileBytes();
    if (count < 0 || count > kLargestSettingsFile)
        return nullptr;
    g_fileBytes = static_cast<uint8_t*>(std::malloc(count > 0 ? size_t(count) : 1));
    if (g_fileBytes == nullptr)
        return nullptr;
    g_fileSize = count;
    return g_fileBytes;
}

// "Load settings": the reserved bytes as tuvanel.dat, read over the page's settings by the
// plug-in's own load, so a short, long or empty file acts exactly as in the plug-in. 1 or 0.
EMSCRIPTEN_KEEPALIVE int32_t WebLoadSettingsFile() {
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", kExchangeFolder, kSettingsFileName);
    if (g_fileBytes == nullptr || !WriteWholeFile(path, g_fileBytes, g_fileSize))
        return 0;
    g_settings = g_pageSettings;
    LoadSettings(kExchangeFolder);
    g_pageSettings = g_settings;
    std::remove(path);
    ReleaseFileBytes();
    return 1;
}

EMSCRIPTEN_KEEPALIVE uint8_t* WebFileAddress() {
    return g_fileBytes;
}

// "Save image": the last result as a PNG with alpha, at WebFileAddress(). Its size, or -1.
EMSCRIPTEN_KEEPALIVE int32_t WebEncodeResultPng() {
    ReleaseFileBytes();
    if (g_image.result == nullptr)
        return -1;
    int done = stbi_write_png_to_func(AppendFileBytes, nullptr, g_image.width, g_image.height, 4,
                                      g_image.result, 4 * g_image.width);
    if (!done || g_fileSize < 0) {
        ReleaseFileBytes();
        return -1;
    }
    return g_fileSize;
}
}

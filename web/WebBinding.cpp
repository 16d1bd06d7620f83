// The page's way into the filter, called from its worker only: holds the image in WebAssembly
// memory and runs the real FilterProc over it through row functions, as every host does. The
// settings travel as the plug-in's own 20-byte file, written and read by its own code.
#include "entry/FilterLimits.h"
#include "entry/FilterProc.h"
#include "settings/ReliefSettings.h"
#include "settings/SettingsRecord.h"

#include <emscripten/emscripten.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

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

struct WebImage {
    int32_t width;
    int32_t height;
    uint8_t* source; // the decoded colour as the plug-in's 3-byte pixels; never changed by a run
    uint8_t* result; // RGBA: the decoded image, then the last run's colour under its own alpha
};

WebImage g_image = {0, 0, nullptr, nullptr};
WebImage g_newImage = {0, 0, nullptr, nullptr}; // being filled by the page, not yet current
// The page's current settings, in the file's field order (radius, reserved, tone, blur, degree).
ReliefSettings g_pageSettings = kDefaultSettings;
uint8_t* g_fileBytes = nullptr; // the latest settings file or PNG handed to the page
int32_t g_fileSize = 0;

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

int32_t StoreImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    if (!RowInside(row, first, last, buffer))
        return 0;
    // Alpha is the decoded one, left in place since the image was opened.
    StoreColour(g_image.result + 4 * (int64_t{row} * g_image.width + first), buffer,
                last - first + 1);
    return 1;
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
    std::free(g_newImage.source);
    std::free(g_newImage.result);
    g_newImage = WebImage{0, 0, nullptr, nullptr};
    if (!FilterSizeAccepted(width, height))
        return nullptr;
    int64_t pixels = int64_t{width} * height;
    if (4 * pixels > INT32_MAX)
        return nullptr;
    auto* source = static_cast<uint8_t*>(std::malloc(size_t(3 * pixels) + 1));
    auto* result = static_cast<uint8_t*>(std::malloc(size_t(4 * pixels) + 1));
    if (source == nullptr || result == nullptr) {
        std::free(source);
        std::free(result);
        return nullptr;
    }
    g_newImage = WebImage{width, height, source, result};
    return result;
}

// The prepared image, its RGBA pixels filled, becomes the current one; its colour is taken into
// 3-byte pixels once, so that each run fetches rows with a plain copy. 1 or 0 (none prepared).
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
    std::free(g_image.source);
    std::free(g_image.result);
    g_image = g_newImage;
    g_newImage = WebImage{0, 0, nullptr, nullptr};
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
    return FilterProc(0, &image, &put, &get, kRunFolder);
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

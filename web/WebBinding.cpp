// The page's way into the filter, called from its worker only: holds the image in WebAssembly
// memory as RGBA and runs the real FilterProc over it through row functions, as every host does.
// The settings travel as the plug-in's own 20-byte file, written and read by its own code.
#include "entry/FilterProc.h"
#include "settings/ReliefSettings.h"

#include <emscripten/emscripten.h>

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
    uint8_t* source; // RGBA, as the browser decoded it; never changed by a run
    uint8_t* result; // RGBA: the last run's rows, with the source's alpha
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
    const uint8_t* pixel = g_image.source + 4 * (int64_t{row} * g_image.width + first);
    for (int32_t column = first; column <= last; ++column, pixel += 4, buffer += 3) {
        buffer[0] = pixel[0];
        buffer[1] = pixel[1];
        buffer[2] = pixel[2];
    }
    return 1;
}

int32_t StoreImageRow(int32_t row, int32_t first, int32_t last, uint8_t* buffer, int32_t) {
    if (!RowInside(row, first, last, buffer))
        return 0;
    int64_t start = 4 * (int64_t{row} * g_image.width + first);
    const uint8_t* alpha = g_image.source + start + 3;
    uint8_t* pixel = g_image.result + start;
    for (int32_t column = first; column <= last; ++column, pixel += 4, alpha += 4, buffer += 3) {
        pixel[0] = buffer[0];
        pixel[1] = buffer[1];
        pixel[2] = buffer[2];
        pixel[3] = *alpha;
    }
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

// Field `field` (file order: radius, reserved, tone, blur, degree): `which` 0 gives the lowest
// value the dialog allows, 1 the highest, 2 the default.
EMSCRIPTEN_KEEPALIVE int32_t WebSettingRange(int32_t field, int32_t which) {
    static const int32_t kRanges[5][2] = {{1, 100}, {12, 12}, {0, 100}, {0, 10}, {0, 359}};
    if (field < 0 || field >= 5 || which < 0 || which > 2)
        return 0;
    if (which == 2)
        return (&kDefaultSettings.radius)[field];
    return kRanges[field][which];
}

// 1 when the plug-in accepts an image of this size (its blocks fit 32-bit sizes).
EMSCRIPTEN_KEEPALIVE int32_t WebSizeAccepted(int32_t width, int32_t height) {
    return FilterSizeAccepted(width, height);
}

// Makes room for a width x height RGBA image and returns where the page puts its pixels. The
// current image stays until WebKeepNewImage, so a file that fails half way changes nothing.
// Null when the size is refused or memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* WebPrepareImage(int32_t width, int32_t height) {
    std::free(g_newImage.source);
    std::free(g_newImage.result);
    g_newImage = WebImage{0, 0, nullptr, nullptr};
    if (!FilterSizeAccepted(width, height))
        return nullptr;
    int64_t bytes = 4 * int64_t{width} * height;
    if (bytes > INT32_MAX)
        return nullptr;
    size_t size = bytes > 0 ? size_t(bytes) : 1;
    auto* source = static_cast<uint8_t*>(std::malloc(size));
    auto* result = static_cast<uint8_t*>(std::malloc(size));
    if (source == nullptr || result == nullptr) {
        std::free(source);
        std::free(result);
        return nullptr;
    }
    g_newImage = WebImage{width, height, source, result};
    return source;
}

// The prepared image, its pixels filled, becomes the current one. 1 or 0 (none prepared).
EMSCRIPTEN_KEEPALIVE int32_t WebKeepNewImage() {
    if (g_newImage.source == nullptr)
        return 0;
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

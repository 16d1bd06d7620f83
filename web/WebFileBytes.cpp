// The page's reading of the files it opens and saves, through the host's byte-level layer: the
// size an opened image's header states, so that a file too large is refused before the browser
// decodes it, and a JPEG's EXIF and colour profile segments, carried into a JPEG the page saves
// from it with the orientation reset to 1 (the saved pixels are upright).
#include "bytes/FormatSignatures.h"
#include "bytes/ImageHeaders.h"
#include "bytes/JpegSegments.h"
#include "metadata/ExifBlob.h"
#include "metadata/ExifOrientation.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The page hands over an opened file's first bytes: enough for every header and, in nearly every
// JPEG, for the segments before its scan. A JPEG whose segments run on is handed over whole.
constexpr int32_t kOpenedFileStart = 1 << 20;

// A block of bytes of the module's own.
struct ByteBlock {
    uint8_t* bytes;
    size_t size;
};

void ReleaseBlock(ByteBlock* block) {
    std::free(block->bytes);
    *block = ByteBlock{nullptr, 0};
}

// Room for `size` bytes in place of what the block held; 1, or 0 with none.
int ObtainBlock(ByteBlock* block, size_t size) {
    ReleaseBlock(block);
    block->bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    block->size = block->bytes != nullptr ? size : 0;
    return block->bytes != nullptr;
}

ByteBlock g_opened = {};      // the opened file's bytes the page put in
ImageSize g_headerSize = {};  // what the opened file's header states
ByteBlock g_newSegments = {}; // the carried segments, whole, of the file being opened
ByteBlock g_segments = {};    // those of the current image
ByteBlock g_encoded = {};     // a JPEG the page has encoded
ByteBlock g_carried = {};     // the same with the current image's segments

// Calls visit(marker, isExif) for each segment a JPEG result carries: the first EXIF segment
// and every chunk of the colour profile, in file order. 1 when the walk ended inside the bytes.
template <typename Visit> int WalkCarriedSegments(const uint8_t* bytes, size_t size, Visit visit) {
    int exif = 0;
    return WalkJpegHeaderSegments(bytes, size, [&](const JpegMarker& marker) {
        const uint8_t* payload = bytes + marker.start + 4;
        size_t payloadSize = marker.length - 2;
        int isExif = !exif && IsJpegExifSegment(marker.code, payload, payloadSize);
        exif |= isExif;
        if (isExif || IsJpegIccSegment(marker.code, payload, payloadSize))
            visit(marker, isExif);
        return 1;
    });
}

// Keeps the carried segments of the file being opened, each whole (marker and length too), one
// after another: the EXIF segment, its orientation reset to 1, then the profile's chunks. They
// take at most the file's bytes: a block of that size is filled and then cut to what they took.
// 1 when the walk ended inside the bytes, 0 when they ended first; none are kept when memory
// cannot be had.
int KeepCarriedSegments(const uint8_t* bytes, size_t size) {
    if (!ObtainBlock(&g_newSegments, size))
        return 1;
    size_t at = 0;
    auto keep = [&](const JpegMarker& marker, int isExif) {
        size_t length = marker.end - marker.start;
        std::memcpy(g_newSegments.bytes + at, bytes + marker.start, length);
        // The TIFF structure after the marker, the length and "Exif\0\0", reset where it was
        // copied to.
        if (isExif)
            SetExifOrientation(g_newSegments.bytes + at + 10, length - 10, 1);
        at += length;
    };
    int inside = WalkCarriedSegments(bytes, size, [&](const JpegMarker& marker, int isExif) {
        if (isExif)
            keep(marker, 1);
    });
    WalkCarriedSegments(bytes, size, [&](const JpegMarker& marker, int isExif) {
        if (!isExif)
            keep(marker, 0);
    });
    void* cut = std::realloc(g_newSegments.bytes, at > 0 ? at : 1);
    g_newSegments =
        ByteBlock{cut != nullptr ? static_cast<uint8_t*>(cut) : g_newSegments.bytes, at};
    return inside;
}
} // namespace

extern "C" {
// How many of an opened file's first bytes the page puts in first.
EMSCRIPTEN_KEEPALIVE int32_t WebOpenedFileStart() {
    return kOpenedFileStart;
}

// Room for `count` bytes of the file being opened; null when memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* WebReserveOpenedFile(int32_t count) {
    if (count < 0 || !ObtainBlock(&g_opened, size_t(count)))
        return nullptr;
    return g_opened.bytes;
}

// Reads the file's bytes put in (its first, or all `fileSize` of them): 1 when its header
// states a size (WebHeaderWidth, WebHeaderHeight), 0 when it states none the page knows, -1
// when they are the start of a JPEG whose header runs past them (the page then puts in the whole
// file). A JPEG's carried segments wait for WebKeepOpenedFileSegments.
EMSCRIPTEN_KEEPALIVE int32_t WebReadOpenedFile(int32_t fileSize) {
    const uint8_t* bytes = g_opened.bytes;
    size_t size = g_opened.size;
    int sized = ReadImageSize(bytes, size, &g_headerSize);
    ReleaseBlock(&g_newSegments);
    if (IsJpegSignature(bytes, size)) {
        int inside = KeepCarriedSegments(bytes, size);
        if ((!inside || !sized) && int64_t(size) < int64_t{fileSize})
            return -1;
    }
    ReleaseBlock(&g_opened);
    return sized;
}

EMSCRIPTEN_KEEPALIVE double WebHeaderWidth() {
    return double(g_headerSize.width);
}

EMSCRIPTEN_KEEPALIVE double WebHeaderHeight() {
    return double(g_headerSize.height);
}

// The opened file's image has become the current one: so have its carried segments.
EMSCRIPTEN_KEEPALIVE void WebKeepOpenedFileSegments() {
    ReleaseBlock(&g_segments);
    g_segments = g_newSegments;
    g_newSegments = ByteBlock{nullptr, 0};
}

// Room for a JPEG of `count` bytes the page has encoded; null when memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* WebReserveEncodedJpeg(int32_t count) {
    if (count < 0 || !ObtainBlock(&g_encoded, size_t(count)))
        return nullptr;
    return g_encoded.bytes;
}

// The encoded JPEG with the current image's carried segments after its JFIF header, and without
// any EXIF or profile segment of its own, at WebCarriedJpegAddress(): its size. 0 when there is
// nothing to carry (the encoded JPEG stays as it is), -1 when memory cannot be had.
EMSCRIPTEN_KEEPALIVE int32_t WebCarryJpegSegments() {
    ReleaseBlock(&g_carried);
    const uint8_t* encoded = g_encoded.bytes;
    size_t size = g_encoded.size;
    if (g_segments.size == 0 || !IsJpegSignature(encoded, size)) {
        ReleaseBlock(&g_encoded);
        return 0;
    }
    if (!ObtainBlock(&g_carried, size + g_segments.size)) {
        ReleaseBlock(&g_encoded);
        return -1;
    }
    size_t written = 0;
    auto emit = [&](const uint8_t* bytes, size_t count) {
        std::memcpy(g_carried.bytes + written, bytes, count);
        written += count;
    };
    SpliceJpegSegmentBytes(
        encoded, size,
        [&](const JpegMarker& marker) {
            const uint8_t* payload = encoded + marker.start + 4;
            size_t payloadSize = marker.length - 2;
            return IsJpegExifSegment(marker.code, payload, payloadSize) ||
                   IsJpegIccSegment(marker.code, payload, payloadSize);
        },
        [&]() { emit(g_segments.bytes, g_segments.size); }, emit);
    ReleaseBlock(&g_encoded);
    return int32_t(written);
}

EMSCRIPTEN_KEEPALIVE uint8_t* WebCarriedJpegAddress() {
    return g_carried.bytes;
}
}

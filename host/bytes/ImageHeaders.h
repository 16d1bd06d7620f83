// The few header fields read by hand before anything is decoded: a BMP header's, for the
// host's limits, and the width and height of PNG, GIF, BMP, JPEG and WebP files, with which the
// page refuses a file too large for it before the browser decodes it.
#pragma once

#include <cstddef>
#include <cstdint>

// The fields of a BMP header that bound its pixels: after the 14-byte file header, an
// information header of 12 bytes (16-bit sizes) or more (32-bit sizes; a negative height means
// rows stored top-down). The signature is not checked here.
struct BmpHeader {
    uint32_t headerSize;   // the information header's
    int64_t width, height; // their magnitudes
    int64_t bitsPerPixel;
    uint32_t compression; // 0 in a 12-byte header, which has none
};

// 0 when the header is cut short (26 bytes for a 12-byte information header, 34 for another).
int ReadBmpHeader(const uint8_t* file, size_t size, BmpHeader* header);

struct ImageSize {
    int64_t width, height;
};

// The size a file's header states: PNG's IHDR, GIF's logical screen, BMP's information header,
// the first frame header (SOF) of a JPEG, and WebP's VP8X, VP8L or VP8 header. 1 with the size;
// 0 when the bytes start none of these or the header is cut short.
int ReadImageSize(const uint8_t* bytes, size_t size, ImageSize* imageSize);

// What an image file's header promises, read before any pixel is decoded, so that a file that
// cannot hold its pixels, or whose pixels would not fit the memory allowed, is refused at once
// instead of after gigabytes have been obtained. BMP and TGA headers are read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageHeaderFacts {
    int64_t width;
    int64_t height;
    int64_t leastFileBytes;  // a file shorter than this cannot hold the pixels it declares
    std::string unsupported; // why the host cannot decode it ("RLE8-compressed"); empty if it can
};

// The facts of a BMP header ("BM", then the file header and an information header of 12 or
// more bytes). Uncompressed rows are padded to 4 bytes; the pixel data alone must fit the file.
// 0 when the header is cut short.
int ReadBmpHeaderFacts(const uint8_t* file, size_t size, ImageHeaderFacts* facts);

// The facts of a TGA header (18 bytes). Uncompressed pixels must fit the file; run-length data
// holds at most 128 pixels per packet of one byte and one pixel. 0 when the header is cut short.
int ReadTgaHeaderFacts(const uint8_t* file, size_t size, ImageHeaderFacts* facts);

// The bytes of decoded samples: width x height x channels x bytes per sample, saturating at
// INT64_MAX so that no header can overflow it.
int64_t DecodedByteCount(int64_t width, int64_t height, int64_t channels, int64_t sampleBytes);

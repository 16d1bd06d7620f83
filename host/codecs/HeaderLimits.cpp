// Reading the few header fields that bound an image's pixels.
#include "codecs/HeaderLimits.h"

#include "bytes/ByteOrder.h"
#include "bytes/ImageHeaders.h"

namespace {
// a x b, or INT64_MAX when that would not fit; both are at least 0.
int64_t SaturatingProduct(int64_t a, int64_t b) {
    if (a != 0 && b > INT64_MAX / a)
        return INT64_MAX;
    return a * b;
}

// a + b, or INT64_MAX when that would not fit; both are at least 0.
int64_t SaturatingSum(int64_t a, int64_t b) {
    return b > INT64_MAX - a ? INT64_MAX : a + b;
}

const char* BmpCompressionUnsupported(uint32_t compression) {
    switch (compression) {
    case 1:
        return "RLE8-compressed";
    case 2:
        return "RLE4-compressed";
    case 4:
        return "JPEG-compressed";
    case 5:
        return "PNG-compressed";
    default:
        return nullptr;
    }
}
} // namespace

int64_t DecodedByteCount(int64_t width, int64_t height, int64_t channels, int64_t sampleBytes) {
    return SaturatingProduct(SaturatingProduct(SaturatingProduct(width, height), channels),
                             sampleBytes);
}

int ReadBmpHeaderFacts(const uint8_t* file, size_t size, ImageHeaderFacts* facts) {
    *facts = ImageHeaderFacts{0, 0, 0, ""};
    BmpHeader header;
    if (!ReadBmpHeader(file, size, &header))
        return 0;
    facts->width = header.width;
    facts->height = header.height;
    const char* unsupported = BmpCompressionUnsupported(header.compression);
    if (unsupported != nullptr) {
        facts->unsupported = unsupported;
        return 1;
    }
    // Each row padded to a whole number of 32-bit words.
    int64_t rowBytes = (facts->width * header.bitsPerPixel + 31) / 32 * 4;
    // The pixels follow both headers (an information header of unknown size is the decoder's to
    // refuse).
    int64_t headers = 14 + (header.headerSize <= 124 ? int64_t{header.headerSize} : 0);
    facts->leastFileBytes = SaturatingSum(headers, SaturatingProduct(rowBytes, facts->height));
    return 1;
}

int ReadTgaHeaderFacts(const uint8_t* file, size_t size, ImageHeaderFacts* facts) {
    *facts = ImageHeaderFacts{0, 0, 0, ""};
    if (size < 18)
        return 0;
    uint32_t imageType = file[2];
    facts->width = LittleEndian16(file + 12);
    facts->height = LittleEndian16(file + 14);
    int64_t pixelBytes = (int64_t{file[16]} + 7) / 8;
    int64_t pixels = facts->width * facts->height;
    // The header, the image's id and its colour map come first.
    int64_t mapBytes = file[1] != 0 ? int64_t{LittleEndian16(file + 5)} * ((file[7] + 7) / 8) : 0;
    int64_t before = 18 + int64_t{file[0]} + mapBytes;
    if (imageType >= 9 && imageType <= 11)
        facts->leastFileBytes = before + (pixels + 127) / 128 * (1 + pixelBytes);
    else
        facts->leastFileBytes = before + pixels * pixelBytes;
    return 1;
}

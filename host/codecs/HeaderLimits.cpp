// Reading the few header fields that bound an image's pixels.
#include "codecs/HeaderLimits.h"

#include "bytes/ByteOrder.h"

namespace {
int64_t Signed32(const uint8_t* file, size_t at) {
    return static_cast<int64_t>(static_cast<int32_t>(LittleEndian32(file + at)));
}

int64_t Magnitude(int64_t value) {
    return value < 0 ? -value : value;
}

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
    if (size < 18)
        return 0;
    uint32_t headerSize = LittleEndian32(file + 14);
    int64_t bitsPerPixel = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        if (size < 26)
            return 0;
        facts->width = LittleEndian16(file + 18);
        facts->height = LittleEndian16(file + 20);
        bitsPerPixel = LittleEndian16(file + 24);
    } else {
        if (size < 34)
            return 0;
        facts->width = Magnitude(Signed32(file, 18));
        facts->height = Magnitude(Signed32(file, 22)); // negative: rows stored top-down
        bitsPerPixel = LittleEndian16(file + 28);
        compression = LittleEndian32(file + 30);
    }
    const char* unsupported = BmpCompressionUnsupported(compression);
    if (unsupported != nullptr) {
        facts->unsupported = unsupported;
        return 1;
    }
    // Each row padded to a whole number of 32-bit words.
    int64_t rowBytes = (facts->width * bitsPerPixel + 31) / 32 * 4;
    // The pixels follow both headers (an information header of unknown size is the decoder's to
    // refuse).
    int64_t headers = 14 + (headerSize <= 124 ? int64_t{headerSize} : 0);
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

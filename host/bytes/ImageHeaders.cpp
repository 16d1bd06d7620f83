// Widths and heights from image headers.
#include "bytes/ImageHeaders.h"

#include "bytes/ByteOrder.h"
#include "bytes/FormatSignatures.h"
#include "bytes/JpegMarkerWalk.h"
#include "bytes/PngChunks.h"

#include <cstring>

namespace {
int64_t Magnitude(int64_t value) {
    return value < 0 ? -value : value;
}

int64_t Signed32(const uint8_t* bytes) {
    return static_cast<int64_t>(static_cast<int32_t>(LittleEndian32(bytes)));
}

constexpr uint8_t kVp8lSignature = 0x2F;
constexpr uint8_t kVp8StartCode[3] = {0x9D, 0x01, 0x2A};

int Found(int64_t width, int64_t height, ImageSize* imageSize) {
    *imageSize = ImageSize{width, height};
    return 1;
}

// IHDR's first fields.
int ReadPngSize(const uint8_t* bytes, size_t size, ImageSize* imageSize) {
    PngChunk header;
    if (!HasPngHeaderChunk(bytes, size) || !ReadPngChunk(bytes, size, kPngSignatureSize, &header))
        return 0;
    return Found(BigEndian32(header.data), BigEndian32(header.data + 4), imageSize);
}

// After "RIFF", a size and "WEBP", the first chunk: VP8X holds the canvas size less one in 24
// bits each, VP8L after its signature byte the bitstream's width and height less one in 14
// bits each, VP8 after the frame tag and the start code the key frame's 14-bit width and height.
int ReadWebpSize(const uint8_t* bytes, size_t size, ImageSize* imageSize) {
    const uint8_t* chunk = bytes + 12;
    if (size >= 30 && std::memcmp(chunk, "VP8X", 4) == 0)
        return Found(1 + int64_t{ReadOrderedNumber(bytes + 24, 3, 0)},
                     1 + int64_t{ReadOrderedNumber(bytes + 27, 3, 0)}, imageSize);
    if (size >= 25 && std::memcmp(chunk, "VP8L", 4) == 0 && bytes[20] == kVp8lSignature) {
        uint32_t bits = LittleEndian32(bytes + 21);
        return Found(1 + int64_t{bits & 0x3FFF}, 1 + int64_t{(bits >> 14) & 0x3FFF}, imageSize);
    }
    if (size >= 30 && std::memcmp(chunk, "VP8 ", 4) == 0 &&
        std::memcmp(bytes + 23, kVp8StartCode, 3) == 0)
        return Found(LittleEndian16(bytes + 26) & 0x3FFF, LittleEndian16(bytes + 28) & 0x3FFF,
                     imageSize);
    return 0;
}

// The markers up to the first frame header, whose height and width follow its length and
// sample precision. A header whose length leaves them out has none: the bytes there are the
// next segment's.
int ReadJpegSize(const uint8_t* bytes, size_t size, ImageSize* imageSize) {
    int found = 0;
    WalkJpegMarkers(bytes, size, 0, [&](const JpegMarker& marker) {
        if (!IsJpegFrameMarker(marker.code))
            return 1;
        if (marker.length >= 7 && size - marker.start >= 9)
            found = Found(BigEndian16(bytes + marker.start + 7),
                          BigEndian16(bytes + marker.start + 5), imageSize);
        return 0;
    });
    return found;
}
} // namespace

int ReadBmpHeader(const uint8_t* file, size_t size, BmpHeader* header) {
    *header = BmpHeader{0, 0, 0, 0, 0};
    if (size < 18)
        return 0;
    header->headerSize = LittleEndian32(file + 14);
    if (header->headerSize == 12) {
        if (size < 26)
            return 0;
        header->width = LittleEndian16(file + 18);
        header->height = LittleEndian16(file + 20);
        header->bitsPerPixel = LittleEndian16(file + 24);
        return 1;
    }
    if (size < 34)
        return 0;
    header->width = Magnitude(Signed32(file + 18));
    header->height = Magnitude(Signed32(file + 22));
    header->bitsPerPixel = LittleEndian16(file + 28);
    header->compression = LittleEndian32(file + 30);
    return 1;
}

int ReadImageSize(const uint8_t* bytes, size_t size, ImageSize* imageSize) {
    if (IsPngSignature(bytes, size))
        return ReadPngSize(bytes, size, imageSize);
    if (IsGifSignature(bytes, size))
        return size >= 10 && Found(LittleEndian16(bytes + 6), LittleEndian16(bytes + 8), imageSize);
    BmpHeader bmp;
    if (IsBmpSignature(bytes, size))
        return ReadBmpHeader(bytes, size, &bmp) && Found(bmp.width, bmp.height, imageSize);
    if (IsWebpSignature(bytes, size))
        return ReadWebpSize(bytes, size, imageSize);
    if (HasJpegStartOfImage(bytes, size))
        return ReadJpegSize(bytes, size, imageSize);
    return 0;
}

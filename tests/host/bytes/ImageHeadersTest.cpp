// Widths and heights from hand-made headers of each format the page checks before decoding,
// those headers cut one byte short, with a wrong start code or a frame header too short, and
// BMP's two header forms as the host's limits read them.
#include "bytes/ImageHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The signature and a whole IHDR of 100000 x 3 (8-bit RGB; its checksum is not read).
std::vector<uint8_t> PngHeader() {
    return Bytes(std::string("\x89PNG\r\n\x1a\n"
                             "\0\0\0\x0dIHDR\0\x01\x86\xa0\0\0\0\x03\x08\x02\0\0\0"
                             "\0\0\0\0",
                             33));
}

// A logical screen of 300 x 2.
std::vector<uint8_t> GifHeader() {
    return Bytes(std::string("GIF89a\x2c\x01\x02\0", 10));
}

// The file header and a 40-byte information header of 70000 x -5 (stored top-down), 24 bits,
// BI_RGB: 34 bytes are read.
std::vector<uint8_t> BmpInfoHeader() {
    return Bytes(std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0"
                             "\x28\0\0\0\x70\x11\x01\0\xfb\xff\xff\xff\x01\0\x18\0\0\0\0\0",
                             34));
}

// A 12-byte core header: 16-bit sizes, 640 x 480, 8 bits.
std::vector<uint8_t> BmpCoreHeader() {
    return Bytes(std::string("BM\0\0\0\0\0\0\0\0\x1a\0\0\0"
                             "\x0c\0\0\0\x80\x02\xe0\x01\x01\0\x08\0",
                             26));
}

std::vector<uint8_t> Riff(const std::string& chunk) {
    return Bytes(std::string("RIFF\0\0\0\0WEBP", 12) + chunk);
}

// VP8X: flags and reserved bytes, then width - 1 and height - 1 in 24 bits (5000 x 70000).
std::vector<uint8_t> WebpExtended() {
    return Riff(std::string("VP8X\x0a\0\0\0\0\0\0\0\x87\x13\0\x6f\x11\x01", 18));
}

// VP8L: the signature byte 0x2F, then width - 1 (14 bits) and height - 1 (14 bits): 16384 x 2.
std::vector<uint8_t> WebpLossless() {
    return Riff(std::string("VP8L\x05\0\0\0\x2f\xff\x7f\x00\x00", 13));
}

// VP8: a frame tag, the start code, then 14-bit width and height with scale bits on top
// (the scale is not part of the size): 1200 x 800.
std::vector<uint8_t> WebpLossy() {
    return Riff(std::string("VP8 \x12\0\0\0\0\0\0\x9d\x01\x2a\xb0\x44\x20\x83", 18));
}

// SOI, APP0 (length 4), a fill byte, DHT (length 3, not a frame), SOF2 of 513 x 7.
std::vector<uint8_t> JpegHeader() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xFF, 0xC4, 0x00, 0x03, 0x00,
            0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x07, 0x02, 0x01, 0x01, 0x01, 0x11, 0x00};
}

// SOI, a frame header (SOF0) of the least length that holds the size, 513 x 7 (no components),
// and EOI.
std::vector<uint8_t> JpegShortestFrameHeader() {
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x07, 0x08, 0x00, 0x07, 0x02, 0x01, 0xFF, 0xD9};
}

std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}
} // namespace

TEST(ImageHeadersTest, EachFormatGivesTheSizeItsHeaderStates) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int read;
        int64_t width, height;
    } cases[] = {
        {"PNG", PngHeader(), 1, 100000, 3},
        {"PNG without its header's checksum", Cut(PngHeader(), 32), 0, 0, 0},
        {"GIF", GifHeader(), 1, 300, 2},
        {"GIF cut short", Cut(GifHeader(), 9), 0, 0, 0},
        {"BMP", BmpInfoHeader(), 1, 70000, 5},
        {"BMP cut short", Cut(BmpInfoHeader(), 33), 0, 0, 0},
        {"BMP with a core header", BmpCoreHeader(), 1, 640, 480},
        {"BMP core header cut short", Cut(BmpCoreHeader(), 25), 0, 0, 0},
        {"WebP, extended", WebpExtended(), 1, 5000, 70000},
        {"WebP, extended, cut short", Cut(WebpExtended(), 29), 0, 0, 0},
        {"WebP, lossless", WebpLossless(), 1, 16384, 2},
        {"WebP, lossless, cut short", Cut(WebpLossless(), 24), 0, 0, 0},
        {"WebP, lossless, without its signature byte", Changed(WebpLossless(), 20, 0x2E), 0, 0, 0},
        {"WebP, lossy", WebpLossy(), 1, 1200, 800},
        {"WebP, lossy, cut short", Cut(WebpLossy(), 29), 0, 0, 0},
        {"WebP, lossy, without its start code", Changed(WebpLossy(), 23, 0x9C), 0, 0, 0},
        {"WebP, lossy, with its start code's last byte wrong", Changed(WebpLossy(), 25, 0x2B), 0, 0,
         0},
        {"WebP of another chunk", Riff(std::string("ALPH\0\0\0\0", 8) + std::string(10, '\0')), 0,
         0, 0},
        {"JPEG", JpegHeader(), 1, 513, 7},
        {"JPEG with its frame header cut after the width", Cut(JpegHeader(), 23), 1, 513, 7},
        {"JPEG with its frame header cut in the width", Cut(JpegHeader(), 22), 0, 0, 0},
        {"JPEG cut before its frame header", Cut(JpegHeader(), 13), 0, 0, 0},
        {"JPEG with the shortest frame header", JpegShortestFrameHeader(), 1, 513, 7},
        // The bytes are there, but past the segment: the width's last byte is the next one's.
        {"JPEG with a frame header one byte too short", Changed(JpegShortestFrameHeader(), 5, 6), 0,
         0, 0},
        {"JPEG with a frame header of nothing but its length",
         Changed(JpegShortestFrameHeader(), 5, 2), 0, 0, 0},
        {"TIFF, which is not read", Bytes(std::string("II*\0\x08\0\0\0", 8)), 0, 0, 0},
        {"nothing", {}, 0, 0, 0},
    };
    std::vector<uint8_t> stray = JpegHeader();
    stray[14] = 0x00;
    for (const Case& c : cases) {
        ImageSize size{-1, -1};
        ASSERT_EQ(ReadImageSize(c.bytes.data(), c.bytes.size(), &size), c.read) << c.what;
        if (c.read)
            EXPECT_EQ(std::vector<int64_t>({size.width, size.height}),
                      std::vector<int64_t>({c.width, c.height}))
                << c.what;
    }
    ImageSize size;
    EXPECT_EQ(ReadImageSize(stray.data(), stray.size(), &size), 0) << "a stray byte ends the walk";
}

TEST(ImageHeadersTest, BmpHeadersOfBothFormsGiveTheirFields) {
    BmpHeader header;
    std::vector<uint8_t> info = BmpInfoHeader();
    info[30] = 1; // RLE8
    ASSERT_EQ(ReadBmpHeader(info.data(), info.size(), &header), 1);
    EXPECT_EQ(header.headerSize, 40u);
    EXPECT_EQ(header.width, 70000);
    EXPECT_EQ(header.height, 5);
    EXPECT_EQ(header.bitsPerPixel, 24);
    EXPECT_EQ(header.compression, 1u);
    std::vector<uint8_t> core = BmpCoreHeader();
    ASSERT_EQ(ReadBmpHeader(core.data(), core.size(), &header), 1);
    EXPECT_EQ(header.headerSize, 12u);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.height, 480);
    EXPECT_EQ(header.bitsPerPixel, 8);
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(ReadBmpHeader(info.data(), 17, &header), 0);
}

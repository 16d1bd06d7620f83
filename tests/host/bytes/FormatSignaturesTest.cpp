// Every format's signature against its own bytes, the same bytes one short, and near misses
// (one byte off, the other byte order, a version TIFF does not have).
#include "bytes/FormatSignatures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The copy goes by the string's length, so zero bytes inside it are kept. A literal that holds a
// zero needs its length given, as in std::string("MM\0*", 4), because the plain conversion stops
// at the first zero.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

// Every row goes through all eight checks, so a check that also accepts another format's bytes
// fails here too.
TEST(FormatSignaturesTest, EachFormatKnowsItsOwnBytesOnly) {
    // png, jpeg start, jpeg, classic tiff, any tiff, webp, bmp, gif
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // The places follow the order of the calls in `got` below; change one and the other must
        // follow. FF D8 00 expects a 1 at place 1 alone, while FF D8 FF E0 expects it at places 1
        // and 2.
        int expected[8];
    } cases[] = {
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"PNG one short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"PNG with LF for CR LF",
         {0x89, 'P', 'N', 'G', 0x0A, 0x0A, 0x1A, 0x0A},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"JPEG SOI alone", {0xFF, 0xD8}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"JPEG SOI, then no marker", {0xFF, 0xD8, 0x00}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"JPEG one short", {0xFF}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"TIFF little endian", Bytes(std::string("II*\0", 4)), {0, 0, 0, 1, 1, 0, 0, 0}},
        {"TIFF big endian", Bytes(std::string("MM\0*", 4)), {0, 0, 0, 1, 1, 0, 0, 0}},
        {"BigTIFF little endian", Bytes(std::string("II+\0", 4)), {0, 0, 0, 0, 1, 0, 0, 0}},
        {"BigTIFF big endian", Bytes(std::string("MM\0+", 4)), {0, 0, 0, 0, 1, 0, 0, 0}},
        {"TIFF version in the other order",
         Bytes(std::string("II\0*", 4)),
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"TIFF version 44", Bytes(std::string("MM\0,", 4)), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"TIFF one short", Bytes(std::string("II*")), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"WebP", Bytes(std::string("RIFF\x10\0\0\0WEBP", 12)), {0, 0, 0, 0, 0, 1, 0, 0}},
        {"WebP one short", Bytes(std::string("RIFF\x10\0\0\0WEB", 11)), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"RIFF of another kind",
         Bytes(std::string("RIFF\x10\0\0\0WAVE", 12)),
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"BMP", Bytes("BM"), {0, 0, 0, 0, 0, 0, 1, 0}},
        {"BMP one short", Bytes("B"), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"GIF 87a", Bytes("GIF87a"), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"GIF 89a", Bytes("GIF89a"), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"GIF one short", Bytes("GIF89"), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"GIF of a version it never had", Bytes("GIF88a"), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // For the empty row this pointer may be null, so a check has to look at the size before it
        // reads a byte.
        const uint8_t* b = c.bytes.data();
        size_t n = c.bytes.size();
        // The results are compared as numbers, so a check has to answer exactly 1, not just
        // something other than zero.
        int got[8] = {IsPngSignature(b, n),     HasJpegStartOfImage(b, n),
                      IsJpegSignature(b, n),    IsClassicTiffSignature(b, n),
                      IsAnyTiffSignature(b, n), IsWebpSignature(b, n),
                      IsBmpSignature(b, n),     IsGifSignature(b, n)};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.what << ", check " << i;
    }
}

TEST(FormatSignaturesTest, TiffSignatureGivesItsVersionAndByteOrder) {
    struct Case {
        std::string bytes;
        // The version is the 16-bit number after the two letters, read in the order they name: 2A
        // 00 after II and 00 2A after MM both give 42, and 2B gives 43.
        int version, bigEndian;
    } cases[] = {{std::string("II*\0", 4), 42, 0},
                 {std::string("MM\0*", 4), 42, 1},
                 {std::string("II+\0", 4), 43, 0},
                 {std::string("MM\0+", 4), 43, 1}};
    for (const Case& c : cases) {
        // Neither order is -1, so a call that forgets to set the order fails the comparison.
        int bigEndian = -1;
        std::vector<uint8_t> bytes = Bytes(c.bytes);
        EXPECT_EQ(ReadTiffSignature(bytes.data(), bytes.size(), &bigEndian), c.version);
        EXPECT_EQ(bigEndian, c.bigEndian);
    }
    // A refused signature has to give version 0 and leave the caller's value as it was.
    int untouched = -1;
    std::vector<uint8_t> other = Bytes("MI*\0");
    EXPECT_EQ(ReadTiffSignature(other.data(), other.size(), &untouched), 0);
    EXPECT_EQ(untouched, -1);
}

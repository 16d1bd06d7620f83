// The segments before a JPEG's scan on a small hand-made file: the walk and where it stops,
// the profile's chunks told apart, and splices worked out byte by byte: new segments after a
// JFIF APP0 (or right after SOI), chosen segments left out, every other byte kept.
#include "bytes/JpegSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// SOI; APP0 (length 4) at 2; APP2 (length 3) at 8; a fill byte at 13; APP1 (length 3) at 14;
// SOS (length 2) at 19, its data 11 22; EOI. 27 bytes.
Bytes SmallJpeg() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xE2, 0x00, 0x03, 0x77, 0xFF,
            0xFF, 0xE1, 0x00, 0x03, 0x88, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};
}

std::vector<std::string> SegmentsOf(const Bytes& bytes, int* inside) {
    std::vector<std::string> seen;
    *inside = WalkJpegHeaderSegments(bytes.data(), bytes.size(), [&](const JpegMarker& marker) {
        seen.push_back(std::to_string(marker.code) + " " + std::to_string(marker.start) + " " +
                       std::to_string(marker.end));
        return 1;
    });
    return seen;
}

// Splices `inserted` into the bytes, leaving out the segments of the marker `dropped`.
Bytes Splice(const Bytes& encoded, const Bytes& inserted, int dropped) {
    Bytes out;
    auto emit = [&](const uint8_t* bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
    };
    SpliceJpegSegmentBytes(
        encoded.data(), encoded.size(),
        [&](const JpegMarker& marker) { return marker.code == dropped; },
        [&]() { emit(inserted.data(), inserted.size()); }, emit);
    return out;
}
} // namespace

TEST(JpegSegmentsTest, TheWalkEndsAtTheScanOrWhereTheBytesEnd) {
    int inside = -1;
    EXPECT_EQ(SegmentsOf(SmallJpeg(), &inside),
              (std::vector<std::string>{"224 2 8", "226 8 13", "225 14 19"}));
    EXPECT_EQ(inside, 1);
    Bytes cut = SmallJpeg();
    cut.resize(17);
    EXPECT_EQ(SegmentsOf(cut, &inside), (std::vector<std::string>{"224 2 8", "226 8 13"}));
    EXPECT_EQ(inside, 0) << "cut inside the APP1";
    Bytes ended = SmallJpeg();
    ended.resize(19);
    EXPECT_EQ(SegmentsOf(ended, &inside).size(), 3u);
    EXPECT_EQ(inside, 0) << "no scan came";
    Bytes standing = SmallJpeg();
    standing[9] = 0xD0; // RST0 stands alone: the walk stops inside the bytes
    EXPECT_EQ(SegmentsOf(standing, &inside), (std::vector<std::string>{"224 2 8"}));
    EXPECT_EQ(inside, 1);
}

TEST(JpegSegmentsTest, ProfileChunksAreKnownByTheirWholeHeader) {
    std::string chunk("ICC_PROFILE\0\x01\x02", 14);
    EXPECT_EQ(IsJpegIccChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 14), 1);
    EXPECT_EQ(IsJpegIccChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 13), 0);
    EXPECT_EQ(IsJpegIccSegment(kJpegApp2, reinterpret_cast<const uint8_t*>(chunk.data()), 14), 1);
    EXPECT_EQ(IsJpegIccSegment(kJpegApp1, reinterpret_cast<const uint8_t*>(chunk.data()), 14), 0);
    EXPECT_EQ(IsJpegIccSegment(kJpegApp2, reinterpret_cast<const uint8_t*>(chunk.data()), 13), 0);
    chunk[11] = ' ';
    EXPECT_EQ(IsJpegIccChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 14), 0);
    EXPECT_EQ(IsJpegIccSegment(kJpegApp2, reinterpret_cast<const uint8_t*>(chunk.data()), 14), 0);
}

TEST(JpegSegmentsTest, SplicedSegmentsGoAfterTheJfifHeaderAndReplaceTheChosenOnes) {
    Bytes jpeg = SmallJpeg();
    Bytes segment = {0xFF, 0xE1, 0x00, 0x03, 0x99};
    Bytes withoutApp1 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF,
                         0xE1, 0x00, 0x03, 0x99, 0xFF, 0xE2, 0x00, 0x03, 0x77,
                         0xFF, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};
    EXPECT_EQ(Splice(jpeg, segment, 0xE1), withoutApp1);
    Bytes withoutApp2 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF,
                         0xE1, 0x00, 0x03, 0x99, 0xFF, 0xFF, 0xE1, 0x00, 0x03,
                         0x88, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};
    EXPECT_EQ(Splice(jpeg, segment, 0xE2), withoutApp2);
    EXPECT_EQ(Splice(jpeg, {}, 0xE0), jpeg) << "a leading APP0 stays";
    // Without a JFIF header the segments go right after SOI.
    Bytes bare = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x03, 0x77, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    Bytes spliced = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x03, 0x99, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    EXPECT_EQ(Splice(bare, segment, 0xE2), spliced);
    EXPECT_EQ(Splice({0xFF, 0xD8}, segment, 0xE2),
              (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x03, 0x99}));
}

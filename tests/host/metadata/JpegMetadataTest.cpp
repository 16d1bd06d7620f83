// JPEG metadata segments: made from the blobs, spliced into an encoder's file after SOI and
// JFIF, found again by walking the file (and read by libjpeg in the native build), the encoder's
// own segments of those kinds replaced, and a profile whose chunks do not fit dropped with a note.
#include "metadata/JpegMetadata.h"

#include "system/HostMemory.h"
#include "HostTestSupport.h"
#include "metadata/ImageOrientation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// The markers of a file up to its first scan, in order.
std::vector<int> Markers(const std::vector<uint8_t>& jpeg) {
    std::vector<int> markers;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA;) {
        markers.push_back(jpeg[at + 1]);
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return markers;
}

std::vector<uint8_t> Encoded(const HostImage& image) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(IsDone(EncodeImage(image, kImageFormatJpeg, 90, &file)));
    return file;
}

std::vector<uint8_t> Spliced(const std::vector<uint8_t>& jpeg, const ImageMetadata& metadata,
                             std::vector<std::string>* notes) {
    std::vector<JpegSegmentBytes> segments;
    EXPECT_EQ(MakeJpegMetadataSegments(metadata, &segments, notes), 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(SpliceJpegSegments(jpeg.data(), jpeg.size(), segments, &file), 1);
    return file;
}

DecodedImage ReadSegments(const std::vector<uint8_t>& jpeg) {
    DecodedImage decoded{};
    ReadJpegMetadataSegments(ListJpegMetadataSegments(jpeg.data(), jpeg.size()), &decoded);
    return decoded;
}

// A JPEG of its SOI, these segments, then the rest of an encoded file after its SOI.
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& jpeg,
                                  const std::vector<JpegSegmentBytes>& segments) {
    std::vector<uint8_t> file = {0xFF, 0xD8};
    for (const JpegSegmentBytes& segment : segments) {
        size_t length = segment.payload.size() + 2;
        file.insert(file.end(), {0xFF, segment.marker, uint8_t(length >> 8), uint8_t(length)});
        file.insert(file.end(), segment.payload.begin(), segment.payload.end());
    }
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

JpegSegmentBytes IccChunk(int number, int count, uint8_t fill) {
    JpegSegmentBytes segment{0xE2, TextBytes(std::string("ICC_PROFILE\0", 12))};
    segment.payload.insert(segment.payload.end(), {uint8_t(number), uint8_t(count)});
    segment.payload.insert(segment.payload.end(), 50, fill);
    return segment;
}
} // namespace

TEST(JpegMetadataTest, SplicedSegmentsFollowJfifAndReadBackByteForByte) {
    std::mt19937 random(51);
    HostImage image = MakeRandomHostImage(16, 8, 3, random);
    std::vector<uint8_t> jpeg = Encoded(image);
    // A small profile in one chunk, and one that takes three.
    for (size_t profileSize : {size_t(3000), size_t(150001)}) {
        ImageMetadata metadata = MakeSomeMetadata(profileSize, 6, random);
        std::vector<std::string> notes;
        std::vector<uint8_t> file = Spliced(jpeg, metadata, &notes);
        EXPECT_TRUE(notes.empty());
        std::vector<int> markers = Markers(file);
        std::vector<int> original = Markers(jpeg);
        size_t chunks = profileSize > 65519 ? 3 : 1;
        // Whatever the encoder wrote first stays first when it is JFIF's APP0.
        size_t at = !original.empty() && original[0] == 0xE0 ? 1 : 0;
        ASSERT_GE(markers.size(), at + 2 + chunks);
        EXPECT_EQ(markers[at], 0xE1);
        EXPECT_EQ(markers[at + 1], 0xE1);
        for (size_t i = 0; i < chunks; ++i)
            EXPECT_EQ(markers[at + 2 + i], 0xE2);
        DecodedImage read = ReadSegments(file);
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_EQ(read.metadata.blobs[kind], metadata.blobs[kind]) << kind;
        EXPECT_EQ(read.metadata.orientation, 6);
        EXPECT_TRUE(read.notes.empty());
        std::vector<JpegSegment> listed = ListJpegMetadataSegments(file.data(), file.size());
        EXPECT_EQ(JpegSegmentsOrientation(listed), 6);
        // The build's own decoder (libjpeg natively) reads the same file alike, pixels included.
        DecodedImage decoded{}, plain{};
        ASSERT_TRUE(IsDone(DecodeImage(file, &decoded)));
        ASSERT_TRUE(IsDone(DecodeImage(jpeg, &plain)));
        EXPECT_EQ(decoded.image.pixels, plain.image.pixels);
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            EXPECT_EQ(decoded.metadata.blobs[kind], metadata.blobs[kind]) << kind;
        // Splicing again replaces what is there: each segment appears once.
        std::vector<uint8_t> again = Spliced(file, metadata, &notes);
        EXPECT_EQ(again, file);
    }
}

TEST(JpegMetadataTest, OnlyTheKindsCarriedReplaceTheFilesOwn) {
    std::mt19937 random(52);
    std::vector<uint8_t> jpeg = Encoded(MakeRandomHostImage(8, 8, 3, random));
    ImageMetadata old = MakeSomeMetadata(100, 3, random);
    std::vector<JpegSegmentBytes> oldSegments;
    std::vector<std::string> notes;
    ASSERT_EQ(MakeJpegMetadataSegments(old, &oldSegments, &notes), 1);
    JpegSegmentBytes comment{0xFE, TextBytes("a comment")};
    oldSegments.insert(oldSegments.begin() + 1, comment);
    std::vector<uint8_t> file = WithSegments(jpeg, oldSegments);
    ImageMetadata xmpOnly{};
    xmpOnly.blobs[kMetadataXmp] = TextBytes("<new/>");
    DecodedImage read = ReadSegments(Spliced(file, xmpOnly, &notes));
    EXPECT_EQ(read.metadata.blobs[kMetadataXmp], xmpOnly.blobs[kMetadataXmp]);
    EXPECT_EQ(read.metadata.blobs[kMetadataExif], old.blobs[kMetadataExif]);
    EXPECT_EQ(read.metadata.blobs[kMetadataIccProfile], old.blobs[kMetadataIccProfile]);
    std::vector<uint8_t> notJpeg = {0x89, 'P'};
    std::vector<uint8_t> out;
    EXPECT_EQ(SpliceJpegSegments(notJpeg.data(), notJpeg.size(), {}, &out), 0);
}

TEST(JpegMetadataTest, AProfileWhoseChunksDoNotFitIsDroppedWithANote) {
    std::mt19937 random(53);
    std::vector<uint8_t> jpeg = Encoded(MakeRandomHostImage(8, 8, 3, random));
    const struct {
        const char* what;
        std::vector<JpegSegmentBytes> chunks;
        size_t profileSize; // 0: dropped with the note
    } cases[] = {
        {"in order", {IccChunk(1, 2, 1), IccChunk(2, 2, 2)}, 100},
        {"out of order", {IccChunk(2, 2, 2), IccChunk(1, 2, 1)}, 100},
        {"one missing", {IccChunk(1, 3, 1), IccChunk(3, 3, 3)}, 0},
        {"one repeated", {IccChunk(1, 2, 1), IccChunk(1, 2, 1)}, 0},
        {"number zero", {IccChunk(0, 1, 1)}, 0},
        {"counts differ", {IccChunk(1, 2, 1), IccChunk(2, 3, 2)}, 0},
        {"number past count", {IccChunk(2, 1, 1)}, 0},
    };
    for (const auto& c : cases) {
        DecodedImage read = ReadSegments(WithSegments(jpeg, c.chunks));
        const std::vector<uint8_t>& profile = read.metadata.blobs[kMetadataIccProfile];
        ASSERT_EQ(profile.size(), c.profileSize) << c.what;
        if (c.profileSize == 0) {
            EXPECT_EQ(read.notes,
                      std::vector<std::string>{
                          "damaged ICC profile dropped (its APP2 chunks do not fit)"})
                << c.what;
        } else {
            EXPECT_EQ(profile[0], 1);
            EXPECT_EQ(profile[99], 2);
        }
    }
}

TEST(JpegMetadataTest, TheWalkKeepsWhatCameBeforeABrokenSegment) {
    std::mt19937 random(54);
    std::vector<uint8_t> jpeg = Encoded(MakeRandomHostImage(8, 8, 3, random));
    ImageMetadata metadata = MakeSomeMetadata(10, 8, random);
    std::vector<JpegSegmentBytes> segments;
    std::vector<std::string> notes;
    ASSERT_EQ(MakeJpegMetadataSegments(metadata, &segments, &notes), 1);
    std::vector<uint8_t> file = WithSegments(jpeg, segments);
    // The XMP segment's length made to run past the end of the file.
    size_t xmpAt = 2 + 4 + segments[0].payload.size();
    file[xmpAt + 2] = 0xFF;
    file.resize(xmpAt + 1000);
    std::vector<JpegSegment> listed = ListJpegMetadataSegments(file.data(), file.size());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(JpegSegmentsOrientation(listed), 8);
    for (size_t cut = 0; cut < file.size(); cut += 7)
        ListJpegMetadataSegments(file.data(), cut); // never reads past the end (sanitizers)
}

TEST(JpegMetadataTest, BlobsLargerThanTheirSegmentsAreLeftOutWithANote) {
    ImageMetadata metadata{};
    metadata.blobs[kMetadataExif].assign(65528, 'x');
    metadata.blobs[kMetadataXmp].assign(65505, 'x');
    metadata.blobs[kMetadataIccProfile].assign(size_t(65519) * 255 + 1, 1);
    std::vector<JpegSegmentBytes> segments;
    std::vector<std::string> notes;
    ASSERT_EQ(MakeJpegMetadataSegments(metadata, &segments, &notes), 1);
    // XMP goes on in extended XMP segments instead (JpegMarkersTest): its pointer and two chunks.
    ASSERT_EQ(segments.size(), 3u);
    for (const JpegSegmentBytes& segment : segments)
        EXPECT_EQ(segment.marker, 0xE1);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "EXIF dropped (larger than a JPEG segment holds)",
                         "ICC profile dropped (larger than 255 JPEG segments hold)"}));
    // One byte less of each fits: 65 533 bytes a segment, 255 profile chunks.
    metadata.blobs[kMetadataExif].pop_back();
    metadata.blobs[kMetadataXmp].pop_back();
    metadata.blobs[kMetadataIccProfile].pop_back();
    notes.clear();
    segments.clear();
    ASSERT_EQ(MakeJpegMetadataSegments(metadata, &segments, &notes), 1);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(segments.size(), 257u);
    for (const JpegSegmentBytes& segment : segments)
        EXPECT_LE(segment.payload.size(), 65533u);
}

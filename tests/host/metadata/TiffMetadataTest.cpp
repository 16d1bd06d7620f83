// TIFF metadata tags on a file's bytes: a profile, XMP and the orientation added through a new
// first directory (read back byte for byte, by libtiff too in the native build), the encoder's
// own tags of those kinds replaced, and damaged tags dropped with a note.
#include "metadata/TiffMetadata.h"

#include "metadata/ExifDirectories.h"

#include "system/HostMemory.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
ImageMetadata SomeMetadata(int32_t orientation, std::mt19937& random) {
    ImageMetadata metadata{};
    metadata.orientation = orientation;
    for (int i = 0; i < 777; ++i)
        metadata.blobs[kMetadataIccProfile].push_back(uint8_t(random()));
    std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    metadata.blobs[kMetadataXmp].assign(xmp.begin(), xmp.end());
    return metadata;
}

DecodedImage ReadTags(const std::vector<uint8_t>& tiff) {
    DecodedImage decoded{};
    EXPECT_EQ(ReadTiffMetadataTags(tiff.data(), tiff.size(), &decoded), 1);
    return decoded;
}

std::vector<uint8_t> Added(const std::vector<uint8_t>& tiff, const ImageMetadata& metadata) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(IsDone(AddTiffMetadataTags(tiff.data(), tiff.size(), metadata, &file)));
    return file;
}
} // namespace

TEST(TiffMetadataTest, AddedTagsReadBackByteForByteInEitherByteOrder) {
    std::mt19937 random(61);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian) {
        for (int32_t orientation : {1, 6, 8}) {
            ImageMetadata metadata = SomeMetadata(orientation, random);
            std::vector<uint8_t> plain = EncodePlainTiff(image, bigEndian, {});
            std::vector<uint8_t> file = Added(plain, metadata);
            // Every byte of the encoder's file stays where it was but the header's offset.
            ASSERT_GT(file.size(), plain.size());
            EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), file.begin() + 8));
            DecodedImage read = ReadTags(file);
            EXPECT_EQ(read.metadata.blobs[kMetadataIccProfile],
                      metadata.blobs[kMetadataIccProfile]);
            EXPECT_EQ(read.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
            EXPECT_EQ(read.metadata.orientation, orientation);
            EXPECT_TRUE(read.notes.empty());
            EXPECT_EQ(TiffTagsOrientation(file.data(), file.size()), orientation);
            // The build's own decoder (libtiff natively) reads the same file alike.
            DecodedImage decoded{};
            ASSERT_TRUE(IsDone(DecodeImage(file, &decoded)));
            EXPECT_EQ(decoded.image.pixels, image.pixels);
            EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile],
                      metadata.blobs[kMetadataIccProfile]);
            EXPECT_EQ(decoded.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
            EXPECT_EQ(decoded.metadata.orientation, orientation);
        }
    }
}

TEST(TiffMetadataTest, TheEncodersOwnTagsOfThoseKindsAreReplaced) {
    std::mt19937 random(62);
    HostImage image = MakeRandomHostImage(4, 4, 3, random);
    ImageMetadata old = SomeMetadata(3, random);
    std::vector<uint8_t> three = {3, 0, 0, 0};
    std::vector<uint8_t> tiff = EncodePlainTiff(
        image, 0,
        {{274, 3, 1, three},
         {700, 1, uint32_t(old.blobs[kMetadataXmp].size()), old.blobs[kMetadataXmp]},
         {305, 2, 4, {'o', 'r', 'b', 0}}});
    ImageMetadata metadata = SomeMetadata(5, random);
    metadata.blobs[kMetadataXmp] = {'<', 'x', '/', '>'}; // four bytes: held in the entry itself
    DecodedImage read = ReadTags(Added(tiff, metadata));
    EXPECT_EQ(read.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
    EXPECT_EQ(read.metadata.blobs[kMetadataIccProfile], metadata.blobs[kMetadataIccProfile]);
    EXPECT_EQ(read.metadata.orientation, 5);
    // Nothing given of a kind: the encoder's tag stays.
    ImageMetadata none{};
    read = ReadTags(Added(tiff, none));
    EXPECT_EQ(read.metadata.blobs[kMetadataXmp], old.blobs[kMetadataXmp]);
    EXPECT_EQ(read.metadata.orientation, 3);
    std::vector<uint8_t> notTiff = {'I', 'I', 43, 0, 8, 0, 0, 0};
    std::vector<uint8_t> file;
    HostStatus refused = AddTiffMetadataTags(notTiff.data(), notTiff.size(), none, &file);
    EXPECT_FALSE(StatusIsDone(refused));
    EXPECT_EQ(refused.reason, "the encoder's bytes are no TIFF file");
}

TEST(TiffMetadataTest, ACopyWithMoreEntriesThanADirectoryCountsIsRefused) {
    std::mt19937 random(64);
    HostImage image = MakeRandomHostImage(2, 2, 3, random);
    ImageMetadata metadata = SomeMetadata(6, random);
    // The encoder's nine entries and tags of its own, then the three added.
    for (size_t own : {size_t(65532), size_t(65533)}) {
        std::vector<TiffTag> extra;
        for (size_t i = 9; i < own; ++i)
            extra.push_back({uint16_t(1000 + i % 30000), 1, 1, {uint8_t(i)}});
        std::vector<uint8_t> tiff = EncodePlainTiff(image, 0, extra);
        std::vector<uint8_t> file;
        HostStatus added = AddTiffMetadataTags(tiff.data(), tiff.size(), metadata, &file);
        if (own + 3 <= 0xFFFF) {
            ASSERT_TRUE(IsDone(added));
            DecodedImage read = ReadTags(file);
            EXPECT_EQ(read.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
            EXPECT_EQ(read.metadata.orientation, 6);
        } else {
            EXPECT_FALSE(StatusIsDone(added));
            EXPECT_TRUE(file.empty());
            EXPECT_EQ(added.reason, "the TIFF file's directory would hold more than 65535 entries");
        }
    }
}

TEST(TiffMetadataTest, DamagedTagsAreDroppedWithANote) {
    std::mt19937 random(63);
    HostImage image = MakeRandomHostImage(3, 2, 3, random);
    // A profile whose offset points past the end, and XMP of a type that holds no bytes.
    std::vector<uint8_t> far = {0xF0, 0xFF, 0xFF, 0x0F};
    std::vector<uint8_t> tiff = EncodePlainTiff(
        image, 0, {{34675, 7, 4000, far}, {700, 11, 1, {0, 0, 0, 0}}, {34665, 13, 1, far}});
    DecodedImage read = ReadTags(tiff);
    EXPECT_TRUE(read.metadata.blobs[kMetadataIccProfile].empty());
    EXPECT_TRUE(read.metadata.blobs[kMetadataXmp].empty());
    // The pointer to EXIF is the EXIF reader's (ReadTiffExif), not a tag of this one.
    EXPECT_EQ(read.notes,
              (std::vector<std::string>{"damaged XMP dropped", "damaged ICC profile dropped"}));
}

TEST(TiffMetadataTest, DamagedTagsAreNotedAloneForWhatADecoderDidNotKeep) {
    std::mt19937 random(64);
    HostImage image = MakeRandomHostImage(3, 2, 3, random);
    std::vector<uint8_t> far = {0xF0, 0xFF, 0xFF, 0x0F};
    // Damaged tags of both kinds, in tag order: a damaged XMP tag, a sound one, which the reader
    // takes, and a damaged one it passes over as well.
    std::vector<uint8_t> tiff = EncodePlainTiff(image, 0,
                                                {{34675, 7, 4000, far},
                                                 {700, 11, 1, {0, 0, 0, 0}},
                                                 {700, 1, 4, {'<', 'x', '/', '>'}},
                                                 {700, 7, 4000, far}});
    ImageMetadata none{}, xmp{}, both{};
    xmp.blobs[kMetadataXmp] = {1};
    both.blobs[kMetadataXmp] = both.blobs[kMetadataIccProfile] = {1};
    const struct {
        const char* what;
        const ImageMetadata* kept;
        std::vector<std::string> notes;
    } cases[] = {
        {"none kept", &none, {"damaged XMP dropped", "damaged ICC profile dropped"}},
        {"XMP kept", &xmp, {"damaged ICC profile dropped"}},
        {"both kept", &both, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notes = {"earlier"};
        NoteDamagedTiffTags(tiff.data(), tiff.size(), *c.kept, &notes);
        std::vector<std::string> expected = {"earlier"};
        expected.insert(expected.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(notes, expected) << c.what;
    }
    // The reader notes the same and keeps the sound XMP.
    DecodedImage read = ReadTags(tiff);
    EXPECT_EQ(read.notes, cases[0].notes);
    EXPECT_EQ(read.metadata.blobs[kMetadataXmp], (std::vector<uint8_t>{'<', 'x', '/', '>'}));
}

TEST(TiffMetadataTest, AFileOfEightBitSamplesTurnsToTheOtherByteOrder) {
    std::mt19937 random(64);
    HostImage image = MakeRandomHostImage(7, 5, 3, random);
    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian) {
        ImageMetadata metadata = SomeMetadata(6, random);
        std::vector<uint8_t> file = Added(EncodePlainTiff(image, bigEndian, {}), metadata);
        std::vector<uint8_t> before = file;
        ASSERT_EQ(ConvertTiffFileByteOrder(&file, bigEndian), 1);
        EXPECT_EQ(file, before) << "already in that order";
        ASSERT_EQ(ConvertTiffFileByteOrder(&file, !bigEndian), 1);
        EXPECT_EQ(file[0], bigEndian ? 'I' : 'M');
        // The same pixels and tags, read by the build's own decoder (libtiff natively).
        DecodedImage decoded{};
        ASSERT_TRUE(IsDone(DecodeImage(file, &decoded)));
        EXPECT_EQ(decoded.image.pixels, image.pixels);
        EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile], metadata.blobs[kMetadataIccProfile]);
        EXPECT_EQ(decoded.metadata.blobs[kMetadataXmp], metadata.blobs[kMetadataXmp]);
        EXPECT_EQ(decoded.metadata.orientation, 6);
    }
    // A file that points to other directories is left as it is.
    std::vector<uint8_t> pointing = EncodePlainTiff(image, 0, {{34665, 4, 1, {0, 0, 0, 0}}});
    std::vector<uint8_t> before = pointing;
    EXPECT_EQ(ConvertTiffFileByteOrder(&pointing, 1), 0);
    EXPECT_EQ(pointing, before);
}

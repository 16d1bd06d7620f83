// TIFF metadata tags on a file's bytes: a profile, XMP and the orientation added through a new
// first directory (read back byte for byte, by libtiff too in the native build), the encoder's
// own tags of those kinds replaced, and damaged tags dropped with a note.
#include "TiffMetadata.h"

#include "HostMemory.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
void PutNumber(std::vector<uint8_t>* bytes, uint32_t value, int length, int bigEndian) {
    for (int i = 0; i < length; ++i)
        bytes->push_back(uint8_t(value >> (bigEndian ? 8 * (length - 1 - i) : 8 * i)));
}

struct TagValue {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value; // as the file holds it: inline when 4 bytes or fewer
};

// An uncompressed RGB TIFF in either byte order, its strip after the header, then one directory
// with the image's own tags and these (in tag order with them), the longer values after it.
std::vector<uint8_t> MakeTiff(const HostImage& image, int bigEndian,
                              const std::vector<TagValue>& extra) {
    std::vector<uint8_t> file = {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')};
    PutNumber(&file, 42, 2, bigEndian);
    uint32_t strip = uint32_t(image.pixels.size());
    uint32_t directory = 8 + strip + strip % 2;
    PutNumber(&file, directory, 4, bigEndian);
    file.insert(file.end(), image.pixels.begin(), image.pixels.end());
    if (strip % 2)
        file.push_back(0);
    auto number = [&](uint32_t value, int length) {
        std::vector<uint8_t> bytes;
        PutNumber(&bytes, value, length, bigEndian);
        bytes.resize(4, 0);
        return bytes;
    };
    std::vector<TagValue> tags = {{256, 4, 1, number(uint32_t(image.width), 4)},
                                  {257, 4, 1, number(uint32_t(image.height), 4)},
                                  {258, 3, 1, number(8, 2)},
                                  {259, 3, 1, number(1, 2)},
                                  {262, 3, 1, number(2, 2)},
                                  {273, 4, 1, number(8, 4)},
                                  {277, 3, 1, number(3, 2)},
                                  {278, 4, 1, number(uint32_t(image.height), 4)},
                                  {279, 4, 1, number(strip, 4)}};
    tags.insert(tags.end(), extra.begin(), extra.end());
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TagValue& a, const TagValue& b) { return a.tag < b.tag; });
    uint32_t values = directory + 2 + 12 * uint32_t(tags.size()) + 4;
    PutNumber(&file, uint32_t(tags.size()), 2, bigEndian);
    std::vector<uint8_t> after;
    for (const TagValue& tag : tags) {
        PutNumber(&file, tag.tag, 2, bigEndian);
        PutNumber(&file, tag.type, 2, bigEndian);
        PutNumber(&file, tag.count, 4, bigEndian);
        if (tag.value.size() <= 4) {
            std::vector<uint8_t> inline_ = tag.value;
            inline_.resize(4, 0);
            file.insert(file.end(), inline_.begin(), inline_.end());
        } else {
            PutNumber(&file, values + uint32_t(after.size()), 4, bigEndian);
            after.insert(after.end(), tag.value.begin(), tag.value.end());
        }
    }
    PutNumber(&file, 0, 4, bigEndian);
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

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
    EXPECT_EQ(AddTiffMetadataTags(tiff.data(), tiff.size(), metadata, &file), 1);
    return file;
}
} // namespace

TEST(TiffMetadataTest, AddedTagsReadBackByteForByteInEitherByteOrder) {
    std::mt19937 random(61);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    for (int bigEndian = 0; bigEndian <= 1; ++bigEndian) {
        for (int32_t orientation : {1, 6, 8}) {
            ImageMetadata metadata = SomeMetadata(orientation, random);
            std::vector<uint8_t> plain = MakeTiff(image, bigEndian, {});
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
            std::string reason;
            ASSERT_EQ(DecodeImage(file, &decoded, &reason), 1) << reason;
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
    std::vector<uint8_t> tiff =
        MakeTiff(image, 0,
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
    EXPECT_EQ(AddTiffMetadataTags(notTiff.data(), notTiff.size(), none, &file), 0);
}

TEST(TiffMetadataTest, DamagedTagsAreDroppedWithANote) {
    std::mt19937 random(63);
    HostImage image = MakeRandomHostImage(3, 2, 3, random);
    // A profile whose offset points past the end, and XMP of a type that holds no bytes.
    std::vector<uint8_t> far = {0xF0, 0xFF, 0xFF, 0x0F};
    std::vector<uint8_t> tiff = MakeTiff(
        image, 0, {{34675, 7, 4000, far}, {700, 11, 1, {0, 0, 0, 0}}, {34665, 13, 1, far}});
    DecodedImage read = ReadTags(tiff);
    EXPECT_TRUE(read.metadata.blobs[kMetadataIccProfile].empty());
    EXPECT_TRUE(read.metadata.blobs[kMetadataXmp].empty());
    EXPECT_EQ(read.notes,
              (std::vector<std::string>{"damaged XMP dropped",
                                        "EXIF not carried (a TIFF file holds it as its own "
                                        "directory)",
                                        "damaged ICC profile dropped"}));
}

// The system's codecs (Windows Imaging Component) as the Windows build drives them: every layout
// through each format, 16-bit samples rounded to nearest, the metadata and the orientation.
#include "codecs/WicCodecWin.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "metadata/ImageOrientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
std::vector<uint8_t> Save(const ImageCodec& codec, const HostImage& image,
                          const ImageMetadata& metadata, std::vector<std::string>* notes) {
    std::vector<uint8_t> file;
    std::string reason;
    EncoderSettings settings = kDefaultEncoderSettings;
    EXPECT_EQ(codec.save(image, metadata, settings, &file, notes, &reason), 1) << reason;
    return file;
}

DecodedImage Load(const ImageCodec& codec, const std::vector<uint8_t>& file) {
    DecodedImage decoded{};
    std::string reason;
    EXPECT_EQ(codec.isA(file.data(), file.size()), 1);
    EXPECT_EQ(codec.load(file.data(), file.size(), &decoded, &reason), 1) << reason;
    return decoded;
}

ImageMetadata NoMetadata() {
    ImageMetadata metadata{};
    metadata.orientation = 1;
    return metadata;
}

// The image as the format stores a layout: grey as RGB where the format has no grey, alpha
// dropped or grey with alpha widened where it has none of those.
HostImage AsStored(const HostImage& image, int32_t channels) {
    HostImage stored{image.width, image.height, channels, {}};
    size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixel = &image.pixels[i * size_t(image.channels)];
        uint8_t red = pixel[0];
        uint8_t green = image.channels >= 3 ? pixel[1] : red;
        uint8_t blue = image.channels >= 3 ? pixel[2] : red;
        uint8_t alpha = image.channels % 2 == 0 ? pixel[image.channels - 1] : 255;
        const uint8_t all[4] = {red, green, blue, alpha};
        if (channels == 1)
            stored.pixels.push_back(red);
        else if (channels == 2)
            stored.pixels.insert(stored.pixels.end(), {red, alpha});
        else
            stored.pixels.insert(stored.pixels.end(), all, all + channels);
    }
    return stored;
}
} // namespace

TEST(WicCodecWinTest, LosslessFormatsKeepEveryLayoutTheyHold) {
    std::mt19937 random(31);
    const struct {
        const ImageCodec* codec;
        int32_t readBack[5]; // by channels written
    } cases[] = {
        {&g_wicPngCodec, {0, 1, 2, 3, 4}},
        {&g_wicTiffCodec, {0, 1, 4, 3, 4}},
        {&g_wicBmpCodec, {0, 3, 4, 3, 4}},
    };
    for (const auto& c : cases) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            if (c.readBack[channels] == 0)
                continue;
            const int32_t sizes[][2] = {{1, 1}, {7, 5}, {33, 70}};
            for (const auto& size : sizes) {
                HostImage image = MakeRandomHostImage(size[0], size[1], channels, random);
                std::vector<std::string> notes;
                DecodedImage decoded = Load(*c.codec, Save(*c.codec, image, NoMetadata(), &notes));
                std::string what = std::string(ImageFormatName(c.codec->format)) + " " +
                                   ChannelLayoutName(channels);
                HostImage expected = AsStored(image, c.readBack[channels]);
                EXPECT_EQ(decoded.format, c.codec->format) << what;
                EXPECT_EQ(decoded.image.width, image.width) << what;
                EXPECT_EQ(decoded.image.height, image.height) << what;
                ASSERT_EQ(decoded.image.channels, expected.channels) << what;
                EXPECT_EQ(decoded.image.pixels, expected.pixels) << what;
                EXPECT_EQ(decoded.reducedFromSixteenBits, 0) << what;
            }
        }
    }
}

TEST(WicCodecWinTest, JpegKeepsGreyAndColourNearTheirValues) {
    std::mt19937 random(32);
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage image{9, 7, channels, {}};
        for (int32_t i = 0; i < 9 * 7 * channels; ++i)
            image.pixels.push_back(uint8_t(90 + (i % channels) * 20));
        std::vector<std::string> notes;
        DecodedImage decoded =
            Load(g_wicJpegCodec, Save(g_wicJpegCodec, image, NoMetadata(), &notes));
        int32_t expectedChannels = channels <= 2 ? 1 : 3;
        ASSERT_EQ(decoded.image.channels, expectedChannels) << channels;
        for (size_t i = 0; i < decoded.image.pixels.size(); ++i)
            EXPECT_NEAR(decoded.image.pixels[i], 90 + int(i % size_t(expectedChannels)) * 20, 3)
                << channels << " " << i;
    }
}

TEST(WicCodecWinTest, SixteenBitSamplesRoundToNearest) {
    for (int32_t channels = 1; channels <= 4; ++channels) {
        std::vector<uint16_t> samples;
        for (int32_t i = 0; i < 5 * 3 * channels; ++i)
            samples.push_back(uint16_t(i * 4099 + 128));
        std::vector<uint8_t> png = EncodePlainPng(5, 3, channels, 16, samples);
        DecodedImage decoded = Load(g_wicPngCodec, png);
        ASSERT_EQ(decoded.image.channels, channels);
        EXPECT_EQ(decoded.reducedFromSixteenBits, 1);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(decoded.image.pixels[i], ReduceSampleTo8Bits(samples[i])) << channels;
    }
}

TEST(WicCodecWinTest, HeadersGiveSizeAndLayoutWithoutPixels) {
    std::mt19937 random(33);
    HostImage image = MakeRandomHostImage(13, 6, 3, random);
    for (const ImageCodec* codec :
         {&g_wicPngCodec, &g_wicJpegCodec, &g_wicTiffCodec, &g_wicBmpCodec}) {
        std::vector<std::string> notes;
        std::vector<uint8_t> file = Save(*codec, image, NoMetadata(), &notes);
        ImageHeader header{};
        std::string reason;
        ASSERT_EQ(codec->readHeader(file.data(), file.size(), &header, &reason), 1) << reason;
        EXPECT_EQ(header.width, 13);
        EXPECT_EQ(header.height, 6);
        EXPECT_EQ(header.channels, 3);
        EXPECT_EQ(header.bitsPerSample, 8);
        EXPECT_EQ(header.orientation, 1);
        std::vector<uint8_t> cut(file.begin(), file.begin() + 10);
        EXPECT_EQ(codec->readHeader(cut.data(), cut.size(), &header, &reason), 0);
        EXPECT_NE(reason.find(ImageFormatName(codec->format)), std::string::npos) << reason;
    }
}

TEST(WicCodecWinTest, MetadataIsCarriedBesideTheSystemsCodecs) {
    std::mt19937 random(34);
    HostImage image = MakeRandomHostImage(8, 8, 3, random);
    // Made-up blobs: the codecs carry their bytes without reading them.
    ImageMetadata metadata = NoMetadata();
    metadata.orientation = 7;
    std::vector<uint8_t>& profile = metadata.blobs[kMetadataIccProfile];
    for (int i = 0; i < 200; ++i)
        profile.push_back(uint8_t(i * 7 + 3));
    // EXIF of one entry, the camera's make "orb" (TIFF holds EXIF entry for entry).
    metadata.blobs[kMetadataExif] = {'M', 'M', 0, 42, 0, 0,   0,   8,   0, 1, 0x01, 0x0F, 0,
                                     2,   0,   0, 0,  4, 'o', 'r', 'b', 0, 0, 0,    0,    0};
    metadata.blobs[kMetadataXmp] = {'<', 'x', 'm', 'p', '/', '>'};
    for (const ImageCodec* codec : {&g_wicPngCodec, &g_wicJpegCodec, &g_wicTiffCodec}) {
        std::vector<std::string> notes;
        DecodedImage decoded = Load(*codec, Save(*codec, image, metadata, &notes));
        EXPECT_TRUE(notes.empty()) << notes[0];
        for (int kind = 0; kind < kMetadataKindCount; ++kind) {
            // EXIF out of a TIFF file is made of its IFD0 entries, the orientation tag among them
            // (checked below; entry for entry in CodecMetadataTest).
            if (codec == &g_wicTiffCodec && kind == kMetadataExif)
                continue;
            EXPECT_EQ(decoded.metadata.blobs[kind], metadata.blobs[kind])
                << ImageFormatName(codec->format) << " " << MetadataKindName(MetadataKind(kind));
        }
        // TIFF holds the orientation as its tag; the others only inside EXIF, here without one.
        if (codec == &g_wicTiffCodec) {
            EXPECT_EQ(decoded.metadata.orientation, 7);
            EXPECT_EQ(ReadExifOrientation(decoded.metadata.blobs[kMetadataExif]), 7);
            const std::vector<uint8_t>& exif = decoded.metadata.blobs[kMetadataExif];
            EXPECT_NE(std::search(exif.begin(), exif.end(),
                                  metadata.blobs[kMetadataExif].begin() + 18,
                                  metadata.blobs[kMetadataExif].begin() + 22),
                      exif.end())
                << "the make";
        }
    }
}

namespace {
// An uncompressed RGB TIFF with an orientation tag.
std::vector<uint8_t> TiffWithOrientation(const HostImage& image, uint16_t orientation) {
    return EncodePlainTiff(image, 0, {{274, 3, 1, {uint8_t(orientation), 0}}});
}
} // namespace

TEST(WicCodecWinTest, TheOrientationOfATiffIsReadAsStored) {
    std::mt19937 random(35);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    for (uint16_t orientation = 1; orientation <= 9; ++orientation) {
        std::vector<uint8_t> file = TiffWithOrientation(image, orientation);
        ImageHeader header{};
        std::string reason;
        ASSERT_EQ(g_wicTiffCodec.readHeader(file.data(), file.size(), &header, &reason), 1)
            << reason;
        EXPECT_EQ(header.orientation, orientation);
        DecodedImage decoded = Load(g_wicTiffCodec, file);
        EXPECT_EQ(decoded.metadata.orientation, orientation);
        // The pixels as stored: turning them upright is the host's part, not the codec's.
        EXPECT_EQ(decoded.image.pixels, image.pixels) << orientation;
    }
}

TEST(WicCodecWinTest, APngsColourProfileIsReadByteForByte) {
    std::mt19937 random(36);
    HostImage image = MakeRandomHostImage(6, 4, 3, random);
    // The smallest profile a PNG reader takes: a 128-byte header and no tags.
    std::vector<uint8_t> profile(132, 0);
    WriteProfileHeader(&profile);
    std::memcpy(&profile[80], "orbl", 4);
    DecodedImage decoded = Load(g_wicPngCodec, PlainPngWithProfile(image, profile));
    EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile], profile);
    EXPECT_EQ(decoded.image.pixels, image.pixels);
}

// Reading and writing image files: every layout, 16-bit rounding, damaged and foreign files,
// and running out of memory at every allocation.
#include "ImageFile.h"
#include "HostMemory.h"
#include "HostTestSupport.h"
#include "ImageCodec.h"
#include "Plugin.h"

#include <gtest/gtest.h>

namespace {
// These tests drive DecodeImage and EncodeImage, plus the format and codec lookups around them,
// with images made in memory, so no file on disk is involved. Decode turns a failed decode into
// kImageFormatNone, which lets a test check success and format in one comparison and still print
// the reason. Random images come from generators with fixed seeds, so a failing image comes back
// on the next run. The out-of-memory test also sets the global g_hostHooks, and has to reset it
// around every run so that an armed failure doesn't reach later code.
DecodedImage Decode(const std::vector<uint8_t>& file, std::string* reason) {
    DecodedImage decoded{};
    if (!DecodeImage(file, &decoded, reason))
        decoded.format = kImageFormatNone;
    return decoded;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed encode the test is
// marked failed but goes on with whatever bytes are in the file.
std::vector<uint8_t> Encode(const HostImage& image, ImageFormat format) {
    std::vector<uint8_t> file;
    std::string reason;
    EXPECT_EQ(EncodeImage(image, format, 90, &file, &reason), 1) << reason;
    return file;
}
} // namespace

TEST(ImageFileTest, PngLayoutsDecodeExactly) {
    std::mt19937 random(11);
    // The PNGs come from the tests' own encoder, so a mistake shared by the host's encoder and
    // decoder can't cancel itself out here.
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage image = MakeRandomHostImage(7, 5, channels, random);
        std::string reason;
        DecodedImage decoded = Decode(PlainPngOf(image), &reason);
        ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
        EXPECT_EQ(decoded.image.channels, channels);
        EXPECT_EQ(decoded.image.width, 7);
        EXPECT_EQ(decoded.image.height, 5);
        EXPECT_EQ(decoded.image.pixels, image.pixels);
        EXPECT_EQ(decoded.reducedFromSixteenBits, 0);
    }
}

// 65535 is 255 * 257, so the 8-bit value is the sample divided by 257, rounded. The pairs sit on
// either side of a step: 128 / 257 is 0.498 and gives 0, 129 / 257 is 0.502 and gives 1; likewise
// 385 gives 1 and 386 gives 2.
TEST(ImageFileTest, SixteenBitSamplesRoundToNearest) {
    EXPECT_EQ(ReduceSampleTo8Bits(0), 0);
    EXPECT_EQ(ReduceSampleTo8Bits(128), 0);
    EXPECT_EQ(ReduceSampleTo8Bits(129), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(257), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(385), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(386), 2);
    EXPECT_EQ(ReduceSampleTo8Bits(65535), 255);
    // The counter is wider than the sample: a uint16_t would wrap from 65535 to 0 and the loop
    // would never end.
    for (uint32_t value = 0; value <= 65535; ++value) {
        double exact = value / 257.0;
        int nearest = ReduceSampleTo8Bits(uint16_t(value));
        // There are no ties to settle: 257 is odd, so no whole sample lies exactly halfway between
        // two results.
        ASSERT_LE(std::abs(nearest - exact), 0.5) << value;
    }
    // A grey-with-alpha 16-bit file: both channels are reduced, not truncated.
    std::vector<uint16_t> samples = {0, 65535, 128, 129, 65406, 65407, 300, 40000, 65535, 1};
    std::string reason;
    DecodedImage decoded = Decode(EncodePlainPng(5, 1, 2, 16, samples), &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_EQ(decoded.reducedFromSixteenBits, 1);
    EXPECT_EQ(decoded.image.channels, 2);
    std::vector<uint8_t> expected;
    // These values come from the function under test, so comparing with them only shows that the
    // decoder uses the same rounding for grey and alpha. The two literal checks at the end pin the
    // numbers themselves.
    for (uint16_t sample : samples)
        expected.push_back(ReduceSampleTo8Bits(sample));
    EXPECT_EQ(decoded.image.pixels, expected);
    // Samples 65406 and 65407, the grey and alpha of the third pixel, are 254.498 and 254.502
    // after division. Keeping just the high byte would give 255 for both, so the 254 tells
    // rounding from truncation.
    EXPECT_EQ(decoded.image.pixels[4], 254);
    EXPECT_EQ(decoded.image.pixels[5], 255);
}

TEST(ImageFileTest, LosslessFormatsRoundTrip) {
    std::mt19937 random(5);
    struct Case {
        ImageFormat format;
        int32_t channels;
        int32_t readBackChannels;
    };
    // BMP holds grey as RGB and keeps alpha by widening grey with alpha to RGB with alpha.
    const Case cases[] = {
        {kImageFormatPng, 1, 1}, {kImageFormatPng, 2, 2}, {kImageFormatPng, 3, 3},
        {kImageFormatPng, 4, 4}, {kImageFormatTga, 1, 1}, {kImageFormatTga, 2, 2},
        {kImageFormatTga, 3, 3}, {kImageFormatTga, 4, 4}, {kImageFormatBmp, 1, 3},
        {kImageFormatBmp, 2, 4}, {kImageFormatBmp, 3, 3}, {kImageFormatBmp, 4, 4},
    };
    for (const Case& c : cases) {
        HostImage image = MakeRandomHostImage(9, 4, c.channels, random);
        std::string reason;
        DecodedImage decoded = Decode(Encode(image, c.format), &reason);
        // Stops the test here on failure, because the loops below index pixels that a failed
        // decode need not have.
        ASSERT_EQ(decoded.format, c.format) << ImageFormatName(c.format) << " " << reason;
        ASSERT_EQ(decoded.image.channels, c.readBackChannels) << ImageFormatName(c.format);
        for (size_t p = 0; p < 9 * 4; ++p) {
            for (int32_t k = 0; k < c.readBackChannels; ++k) {
                // Maps a channel read back to the source channel it came from. With equal layouts
                // it is the same one; with widened grey, channels 0 to 2 all come from grey and
                // channel 3 from alpha, at source index 1. A two-channel BMP therefore checks 0,
                // 0, 0, 1.
                int32_t from = c.readBackChannels == c.channels ? k : (k == 3 ? 1 : 0);
                ASSERT_EQ(decoded.image.pixels[p * c.readBackChannels + k],
                          image.pixels[p * c.channels + from])
                    << ImageFormatName(c.format) << " " << c.channels << " pixel " << p;
            }
        }
    }
}

TEST(ImageFileTest, JpegKeepsGreyGreyAndDropsAlpha) {
    // Grey runs from 100 to 135 and alpha from 0 to 35, always 100 apart, so alpha taken for grey
    // would fall far outside the tolerance below.
    HostImage grey{6, 6, 2, {}};
    for (int i = 0; i < 36; ++i) {
        grey.pixels.push_back(uint8_t(100 + i));
        grey.pixels.push_back(uint8_t(i));
    }
    EXPECT_EQ(FormatDropsAlpha(kImageFormatJpeg, 2), 1);
    // Three channels have no alpha to lose, so the answer is 0 even for JPEG.
    EXPECT_EQ(FormatDropsAlpha(kImageFormatJpeg, 3), 0);
    EXPECT_EQ(FormatDropsAlpha(kImageFormatPng, 4), 0);
    std::string reason;
    DecodedImage decoded = Decode(Encode(grey, kImageFormatJpeg), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    // A grey JPEG has one component; an encoder that always writes three writes equal ones.
    int32_t channels = decoded.image.channels;
    ASSERT_TRUE(channels == 1 || channels == 3) << channels;
    for (int p = 0; p < 36; ++p) {
        const uint8_t* pixel = &decoded.image.pixels[size_t(p) * size_t(channels)];
        // The channel count is tested first so that pixel[1] and pixel[2] are read only when they
        // belong to this pixel; with one channel they would run past the end at the last pixel.
        EXPECT_TRUE(channels == 1 || (pixel[0] == pixel[1] && pixel[1] == pixel[2])) << p;
        // JPEG is lossy, so the grey is compared within a margin, not exactly.
        EXPECT_NEAR(pixel[0], 100 + p, 8) << p;
    }
}

TEST(ImageFileTest, OutputFormatComesFromTheExtension) {
    EXPECT_EQ(ImageFormatForName("a.png"), kImageFormatPng);
    EXPECT_EQ(ImageFormatForName("dir.x/A.PNG"), kImageFormatPng);
    EXPECT_EQ(ImageFormatForName("a.jpg"), kImageFormatJpeg);
    EXPECT_EQ(ImageFormatForName("a.JPeG"), kImageFormatJpeg);
    EXPECT_EQ(ImageFormatForName("a.bmp"), kImageFormatBmp);
    EXPECT_EQ(ImageFormatForName("a.tga"), kImageFormatTga);
    // The remaining names give no format: an extension outside the known ones, a name without a
    // dot, a dot that belongs to a folder, and an empty extension after a final dot.
    EXPECT_EQ(ImageFormatForName("a.gif"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("png"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("dir.png/file"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("a.png."), kImageFormatNone);
}

TEST(ImageFileTest, DamagedAndForeignFilesAreNamed) {
    std::mt19937 random(8);
    HostImage image = MakeRandomHostImage(13, 11, 3, random);
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        std::string reason;
    };
    std::vector<Case> cases;
    std::string text = "just some text, certainly no picture\n";
    cases.push_back({"text", std::vector<uint8_t>(text.begin(), text.end()), NotAnImageReason()});
    cases.push_back({"empty", {}, NotAnImageReason()});
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    cases.push_back({"gif", gif, NotAnImageReason()});
    std::vector<uint8_t> png = PlainPngOf(image);
    // stb calls a cut PNG corrupt; the Windows build sees its chunks run past the end.
    std::string cutPng = PluginIsBuiltIn() ? "corrupt PNG image" : "truncated PNG image";
    // Eight bytes are the whole PNG signature, so the file is recognised as PNG but has no chunk
    // at all.
    cases.push_back({"png signature only", {png.begin(), png.begin() + 8}, cutPng});
    cases.push_back({"png cut", {png.begin(), png.begin() + long(png.size() / 2)}, cutPng});
    std::vector<uint8_t> huge = png;
    // Width and height are at offsets 16 and 20, after the 8-byte signature and the 4-byte length
    // and type of IHDR. Big-endian 00 01 86 A0 is 100000. The chunk's CRC isn't recomputed, so a
    // decoder may object to either the size or the checksum.
    for (int at : {16, 20}) {
        huge[size_t(at)] = 0;
        huge[size_t(at) + 1] = 0x01;
        huge[size_t(at) + 2] = 0x86;
        huge[size_t(at) + 3] = 0xA0;
    }
    cases.push_back({"png of 100000 x 100000", huge, "PNG image too large to decode, or corrupt"});
    for (ImageFormat format : {kImageFormatBmp, kImageFormatTga, kImageFormatJpeg}) {
        std::vector<uint8_t> whole = Encode(image, format);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
        // For JPEG the expected text leaves out "truncated", so any reason that names the format
        // in this way passes.
        std::string expected = std::string(format == kImageFormatJpeg ? "" : "truncated ") +
                               ImageFormatName(format) + " image";
        cases.push_back({std::string(ImageFormatName(format)) + " cut", cut, expected});
    }
    for (const Case& c : cases) {
        std::string reason;
        DecodedImage decoded = Decode(c.file, &reason);
        EXPECT_EQ(decoded.format, kImageFormatNone) << c.name;
        // Looks for the expected text anywhere in the reason, so a decoder may add detail around
        // it.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

TEST(ImageFileTest, WholeFilesOfEveryFormatAreNotTakenForTruncated) {
    std::mt19937 random(21);
    // Small and odd widths bring in row padding: BMP rows are padded to four bytes, so a 17-pixel
    // RGB row takes 51 bytes and one of padding. A length check that miscounts it would reject a
    // whole file.
    for (int32_t size : {1, 2, 3, 17}) {
        for (ImageFormat format :
             {kImageFormatPng, kImageFormatJpeg, kImageFormatBmp, kImageFormatTga}) {
            for (int32_t channels = 1; channels <= 4; ++channels) {
                HostImage image = MakeRandomHostImage(size, size + 1, channels, random);
                std::string reason;
                DecodedImage decoded = Decode(Encode(image, format), &reason);
                // Only the format is compared, since JPEG changes samples and BMP widens grey.
                EXPECT_EQ(decoded.format, format)
                    << ImageFormatName(format) << " " << size << " " << channels << ": " << reason;
            }
        }
    }
}

TEST(ImageFileTest, RunningOutOfMemoryAnywhereIsOneCleanFailure) {
    std::mt19937 random(2);
    HostImage image = MakeRandomHostImage(23, 19, 2, random);
    for (ImageFormat format :
         {kImageFormatPng, kImageFormatJpeg, kImageFormatBmp, kImageFormatTga}) {
        std::vector<uint8_t> file = Encode(image, format);
        std::string ignored;
        DecodedImage whole = Decode(file, &ignored);
        // Fails the first allocation, then the second, and so on, until a run ends with the
        // failure still pending. That run had fewer allocations than failAt, so each one has had
        // its turn.
        for (int failAt = 1;; ++failAt) {
            ResetHostHooks();
            g_hostHooks.failAllocationNumber = failAt;
            std::string reason;
            DecodedImage decoded{};
            int done = DecodeImage(file, &decoded, &reason);
            // Zero means the failure was delivered. It must be read before the reset below, which
            // clears the hooks.
            int failed = g_hostHooks.failAllocationNumber == 0;
            ResetHostHooks();
            if (!failed) {
                EXPECT_EQ(done, 1) << ImageFormatName(format);
                break;
            }
            // stb gets past some failures (a format test that cannot run is not that format);
            // then the image must be whole.
            if (done)
                EXPECT_EQ(decoded.image.pixels, whole.image.pixels) << failAt;
            else
                EXPECT_EQ(reason, "out of memory") << ImageFormatName(format) << " " << failAt;
        }
        // Encoding is held to a stricter rule than decoding: any failed allocation must fail the
        // whole call and leave the output empty.
        for (int failAt = 1;; ++failAt) {
            ResetHostHooks();
            g_hostHooks.failAllocationNumber = failAt;
            std::vector<uint8_t> encoded;
            std::string reason;
            int done = EncodeImage(image, format, 90, &encoded, &reason);
            int failed = g_hostHooks.failAllocationNumber == 0;
            ResetHostHooks();
            if (!failed) {
                EXPECT_EQ(done, 1);
                // Encoding the same image again must give the same bytes, JPEG included.
                EXPECT_EQ(encoded, file) << ImageFormatName(format);
                break;
            }
            EXPECT_EQ(done, 0) << ImageFormatName(format) << " allocation " << failAt;
            EXPECT_EQ(reason, "out of memory");
            EXPECT_TRUE(encoded.empty());
        }
    }
}

TEST(ImageFileTest, EachFormatHasOneCodecFoundByItsBytes) {
    std::mt19937 random(4);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    // Walks the build's own codec table, so a codec added to it is covered without changing this
    // test.
    for (size_t i = 0; i < g_imageCodecCount; ++i) {
        const ImageCodec* codec = g_imageCodecs[i];
        // Compares pointers: the lookup must return this very table entry, which fails if an
        // earlier codec claims the same format.
        ASSERT_EQ(CodecForFormat(codec->format), codec) << ImageFormatName(codec->format);
        std::vector<uint8_t> file = Encode(image, codec->format);
        EXPECT_EQ(CodecForBytes(file.data(), file.size()), codec) << ImageFormatName(codec->format);
        ImageHeader header{};
        std::string reason;
        ASSERT_EQ(codec->readHeader(file.data(), file.size(), &header, &reason), 1) << reason;
        EXPECT_EQ(header.width, 5);
        EXPECT_EQ(header.height, 3);
        EXPECT_EQ(header.bitsPerSample, 8);
        // No metadata was given to the encoder, and orientation 1, the upright one, is what a
        // header must then report.
        EXPECT_EQ(header.orientation, 1);
    }
}

TEST(ImageFileTest, DroppedMetadataIsNamed) {
    ImageMetadata metadata;
    metadata.orientation = 1;
    // Orientation 1 counts as nothing to lose, so the description is empty.
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatBmp, metadata), "");
    metadata.blobs[kMetadataIccProfile] = {1, 2, 3};
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatBmp, metadata),
              "ICC profile dropped (BMP cannot hold it)");
    // The contents don't matter here; a blob that isn't empty is enough to be named. With several
    // kinds dropped, the wording changes from "it" to "them".
    metadata.blobs[kMetadataXmp] = {'<', '>'};
    metadata.orientation = 6;
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatTga, metadata),
              "ICC profile, XMP and the orientation tag dropped (TGA cannot hold them)");
}

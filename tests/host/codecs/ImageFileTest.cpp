// Reading and writing image files: every layout, 16-bit rounding, damaged and foreign files,
// and running out of memory at every allocation.
#include "codecs/ImageFile.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "codecs/StbImageCodec.h"
#include "metadata/JpegMarkers.h"
#include "plugin/FilterRun.h"
#include "plugin/Plugin.h"
#include "system/HostMemory.h"

#include <gtest/gtest.h>

namespace {
// Quality 90 is passed for all formats. A failure is reported with its reason but does not stop
// the caller, which then works on whatever the encoder left.
std::vector<uint8_t> Encode(const HostImage& image, ImageFormat format) {
    std::vector<uint8_t> file;
    std::string reason;
    EXPECT_EQ(EncodeImage(image, format, 90, &file, &reason), 1) << reason;
    return file;
}
} // namespace

// Grey, grey with alpha, RGB and RGB with alpha must come back with the same number of channels
// and the same samples, with no widening to a common layout.
TEST(ImageFileTest, PngLayoutsDecodeExactly) {
    std::mt19937 random(11);
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage image = MakeRandomHostImage(7, 5, channels, random);
        std::string reason;
        DecodedImage decoded = DecodeOrNone(PlainPngOf(image), &reason);
        // A failed decode is answered with kImageFormatNone, so asserting the format first keeps
        // the later checks from running on an empty image.
        ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
        EXPECT_EQ(decoded.image.channels, channels);
        EXPECT_EQ(decoded.image.width, 7);
        EXPECT_EQ(decoded.image.height, 5);
        EXPECT_EQ(decoded.image.pixels, image.pixels);
        EXPECT_EQ(decoded.reducedFromSixteenBits, 0);
    }
}

TEST(ImageFileTest, SixteenBitSamplesRoundToNearest) {
    // 65535 / 255 is 257, so the nearest value is the sample divided by 257. The steps lie at the
    // halves: 128 / 257 is 0.498 and gives 0, 129 / 257 is 0.502 and gives 1, and 385 and 386 do
    // the same around 1.5. As 257 is odd, no sample falls exactly on a half.
    EXPECT_EQ(ReduceSampleTo8Bits(0), 0);
    EXPECT_EQ(ReduceSampleTo8Bits(128), 0);
    EXPECT_EQ(ReduceSampleTo8Bits(129), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(257), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(385), 1);
    EXPECT_EQ(ReduceSampleTo8Bits(386), 2);
    EXPECT_EQ(ReduceSampleTo8Bits(65535), 255);
    // The counter is wider than a sample, because a 16-bit one would wrap from 65535 to 0 and the
    // loop would not end.
    for (uint32_t value = 0; value <= 65535; ++value) {
        double exact = value / 257.0;
        int nearest = ReduceSampleTo8Bits(uint16_t(value));
        ASSERT_LE(std::abs(nearest - exact), 0.5) << value;
    }
    // A grey-with-alpha 16-bit file: both channels are reduced, not truncated.
    std::vector<uint16_t> samples = {0, 65535, 128, 129, 65406, 65407, 300, 40000, 65535, 1};
    std::string reason;
    // Five pixels of two channels use up the ten samples, colour and alpha in turn.
    DecodedImage decoded = DecodeOrNone(EncodePlainPng(5, 1, 2, 16, samples), &reason);
    ASSERT_EQ(decoded.format, kImageFormatPng) << reason;
    EXPECT_EQ(decoded.reducedFromSixteenBits, 1);
    EXPECT_EQ(decoded.image.channels, 2);
    std::vector<uint8_t> expected;
    for (uint16_t sample : samples)
        expected.push_back(ReduceSampleTo8Bits(sample));
    EXPECT_EQ(decoded.image.pixels, expected);
    // 65406 / 257 is 254.498 and 65407 / 257 is 254.502, so the two neighbours part here. Taking
    // the high byte would give 255 for both, and the fixed numbers also catch a fault in
    // ReduceSampleTo8Bits that the loop above would copy.
    EXPECT_EQ(decoded.image.pixels[4], 254);
    EXPECT_EQ(decoded.image.pixels[5], 255);
}

TEST(ImageFileTest, LosslessFormatsRoundTrip) {
    std::mt19937 random(5);
    // The number of channels read back can be larger than the number written, where a format has
    // no layout for grey or for grey with alpha.
    struct Case {
        ImageFormat format;
        int32_t channels;
        int32_t readBackChannels;
    };
    // BMP holds grey as RGB; BMP and TGA keep alpha by widening grey with alpha to RGB with
    // alpha.
    const Case cases[] = {
        {kImageFormatPng, 1, 1}, {kImageFormatPng, 2, 2}, {kImageFormatPng, 3, 3},
        {kImageFormatPng, 4, 4}, {kImageFormatTga, 1, 1}, {kImageFormatTga, 2, 4},
        {kImageFormatTga, 3, 3}, {kImageFormatTga, 4, 4}, {kImageFormatBmp, 1, 3},
        {kImageFormatBmp, 2, 4}, {kImageFormatBmp, 3, 3}, {kImageFormatBmp, 4, 4},
    };
    for (const Case& c : cases) {
        HostImage image = MakeRandomHostImage(9, 4, c.channels, random);
        std::string reason;
        DecodedImage decoded = DecodeOrNone(Encode(image, c.format), &reason);
        ASSERT_EQ(decoded.format, c.format) << ImageFormatName(c.format) << " " << reason;
        ASSERT_EQ(decoded.image.channels, c.readBackChannels) << ImageFormatName(c.format);
        for (size_t p = 0; p < 9 * 4; ++p) {
            for (int32_t k = 0; k < c.readBackChannels; ++k) {
                // Maps a channel read back to the one it came from. With equal counts it is the
                // same channel; otherwise red, green and blue come from the grey in channel 0, and
                // a fourth channel from the alpha in channel 1.
                int32_t from = c.readBackChannels == c.channels ? k : (k == 3 ? 1 : 0);
                ASSERT_EQ(decoded.image.pixels[p * c.readBackChannels + k],
                          image.pixels[p * c.channels + from])
                    << ImageFormatName(c.format) << " " << c.channels << " pixel " << p;
            }
        }
    }
}

TEST(ImageFileTest, JpegKeepsGreyGreyAndDropsAlpha) {
    // The grey runs from 100 to 135 and the alpha from 0 to 35, so alpha that leaked into the
    // picture would be far outside the tolerance.
    HostImage grey{6, 6, 2, {}};
    for (int i = 0; i < 36; ++i) {
        grey.pixels.push_back(uint8_t(100 + i));
        grey.pixels.push_back(uint8_t(i));
    }
    // The answer depends on both arguments: JPEG drops the alpha of two channels, has none to drop
    // with three, and PNG keeps it with four.
    EXPECT_EQ(FormatDropsAlpha(kImageFormatJpeg, 2), 1);
    EXPECT_EQ(FormatDropsAlpha(kImageFormatJpeg, 3), 0);
    EXPECT_EQ(FormatDropsAlpha(kImageFormatPng, 4), 0);
    std::string reason;
    DecodedImage decoded = DecodeOrNone(Encode(grey, kImageFormatJpeg), &reason);
    ASSERT_EQ(decoded.format, kImageFormatJpeg) << reason;
    // A grey JPEG has one component; an encoder that always writes three writes equal ones.
    int32_t channels = decoded.image.channels;
    ASSERT_TRUE(channels == 1 || channels == 3) << channels;
    for (int p = 0; p < 36; ++p) {
        const uint8_t* pixel = &decoded.image.pixels[size_t(p) * size_t(channels)];
        EXPECT_TRUE(channels == 1 || (pixel[0] == pixel[1] && pixel[1] == pixel[2])) << p;
        // JPEG is lossy, so a difference of up to 8 is allowed; the equality of the three
        // components above is not relaxed.
        EXPECT_NEAR(pixel[0], 100 + p, 8) << p;
    }
}

TEST(ImageFileTest, OutputFormatComesFromTheExtension) {
    // The letters' case does not matter, and what counts is the text after the last dot of the
    // file's own name. A bare "png", a dot in the directory part and a name that ends in a dot all
    // give no format.
    EXPECT_EQ(ImageFormatForName("a.png"), kImageFormatPng);
    EXPECT_EQ(ImageFormatForName("dir.x/A.PNG"), kImageFormatPng);
    EXPECT_EQ(ImageFormatForName("a.jpg"), kImageFormatJpeg);
    EXPECT_EQ(ImageFormatForName("a.JPeG"), kImageFormatJpeg);
    EXPECT_EQ(ImageFormatForName("a.bmp"), kImageFormatBmp);
    EXPECT_EQ(ImageFormatForName("a.tga"), kImageFormatTga);
    EXPECT_EQ(ImageFormatForName("a.gif"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("png"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("dir.png/file"), kImageFormatNone);
    EXPECT_EQ(ImageFormatForName("a.png."), kImageFormatNone);
}

// Each file must fail to decode with a reason that fits its fault: foreign data as no image, a
// shortened file by its format, and an enormous size before its samples are decoded.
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
    // Eight bytes are the whole PNG signature, enough to name the format but with no header behind
    // it. The reason must therefore be a truncated PNG and not an unknown file.
    cases.push_back({"png signature only", {png.begin(), png.begin() + 8}, "truncated PNG image"});
    cases.push_back(
        {"png cut", {png.begin(), png.begin() + long(png.size() / 2)}, "truncated PNG image"});
    std::vector<uint8_t> huge = png;
    // Width and height stand at 16 and 20, after the signature and the length and type of IHDR.
    // The four bytes 00 01 86 A0 are 100000, big-endian.
    for (int at : {16, 20}) {
        huge[size_t(at)] = 0;
        huge[size_t(at) + 1] = 0x01;
        huge[size_t(at) + 2] = 0x86;
        huge[size_t(at) + 3] = 0xA0;
    }
    // stb's PNG reader refuses such a header itself; past any header reader, the memory limit
    // refuses the 30 GB of samples.
    cases.push_back({"png of 100000 x 100000", huge,
                     CodecForFormat(kImageFormatPng) == &g_stbPngCodec
                         ? "PNG image too large to decode, or corrupt"
                         : "100000 x 100000 pixels decode to 30000000000 bytes, more than the "
                           "memory limit of 4294967296 bytes (--max-memory)"});
    for (ImageFormat format : {kImageFormatBmp, kImageFormatTga, kImageFormatJpeg}) {
        std::vector<uint8_t> whole = Encode(image, format);
        // Two thirds keep the header and part of the pixels. For JPEG the expected text is just
        // the format and "image", which leaves the decoder's own wording of the fault open.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
        std::string expected = std::string(format == kImageFormatJpeg ? "" : "truncated ") +
                               ImageFormatName(format) + " image";
        cases.push_back({std::string(ImageFormatName(format)) + " cut", cut, expected});
    }
    for (const Case& c : cases) {
        std::string reason;
        DecodedImage decoded = DecodeOrNone(c.file, &reason);
        EXPECT_EQ(decoded.format, kImageFormatNone) << c.name;
        // The expected text has to occur somewhere in the reason, so wording around it may differ
        // between codecs.
        EXPECT_NE(reason.find(c.reason), std::string::npos)
            << c.name << ": " << reason << " (expected " << c.reason << ")";
    }
}

// The counterpart of the truncation checks: a least size worked out too high would refuse sound
// files. Widths 1, 2, 3 and 17 give 24-bit BMP rows of 3, 6, 9 and 51 bytes, which need 1, 2, 3
// and 1 bytes of padding.
TEST(ImageFileTest, WholeFilesOfEveryFormatAreNotTakenForTruncated) {
    std::mt19937 random(21);
    for (int32_t size : {1, 2, 3, 17}) {
        for (ImageFormat format :
             {kImageFormatPng, kImageFormatJpeg, kImageFormatBmp, kImageFormatTga}) {
            for (int32_t channels = 1; channels <= 4; ++channels) {
                HostImage image = MakeRandomHostImage(size, size + 1, channels, random);
                std::string reason;
                DecodedImage decoded = DecodeOrNone(Encode(image, format), &reason);
                EXPECT_EQ(decoded.format, format)
                    << ImageFormatName(format) << " " << size << " " << channels << ": " << reason;
            }
        }
    }
}

// Lets allocation 1 fail, then 2, and so on, for each format the build has, first in decoding and
// then in encoding. The loop ends with the first run in which the chosen allocation was never
// reached, so it needs no count known beforehand.
TEST(ImageFileTest, RunningOutOfMemoryAnywhereIsOneCleanFailure) {
    std::mt19937 random(2);
    HostImage image = MakeRandomHostImage(23, 19, 2, random);
    for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg, kImageFormatBmp, kImageFormatTga,
                               kImageFormatTiff, kImageFormatWebp}) {
        if (CodecForFormat(format) == nullptr)
            continue;
        // The reference file and its decoded image are made before a failure is set up, so both
        // are complete.
        std::vector<uint8_t> file = Encode(image, format);
        std::string ignored;
        DecodedImage whole = DecodeOrNone(file, &ignored);
        for (int failAt = 1;; ++failAt) {
            ResetHostHooks();
            g_hostHooks.failAllocationNumber = failAt;
            std::string reason;
            DecodedImage decoded{};
            int done = DecodeImage(file, &decoded, &reason);
            // The hook's number reads 0 once the failure has taken place. It must be read before
            // ResetHostHooks, which would wipe out that sign.
            int failed = g_hostHooks.failAllocationNumber == 0;
            // The hooks are reset before the checks, so that the test's own allocations cannot be
            // the ones that fail.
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
        for (int failAt = 1;; ++failAt) {
            ResetHostHooks();
            g_hostHooks.failAllocationNumber = failAt;
            std::vector<uint8_t> encoded;
            std::string reason;
            int done = EncodeImage(image, format, 90, &encoded, &reason);
            int failed = g_hostHooks.failAllocationNumber == 0;
            ResetHostHooks();
            if (!failed) {
                // With no failure the encoder must produce the reference file byte for byte, which
                // also shows that the failed attempts before it left nothing behind.
                EXPECT_EQ(done, 1);
                EXPECT_EQ(encoded, file) << ImageFormatName(format);
                break;
            }
            // Encoding is held to more than decoding: a failed allocation must fail the call, give
            // this one reason and leave the output empty, so that no part of a file can be taken
            // for a whole one.
            EXPECT_EQ(done, 0) << ImageFormatName(format) << " allocation " << failAt;
            EXPECT_EQ(reason, "out of memory");
            EXPECT_TRUE(encoded.empty());
        }
    }
}

namespace {
// Overwrites bytes that are already there and does not grow the file, so at + bytes must lie
// inside it. The lowest byte goes first: 26700 is 0x684C and becomes 4C 68.
void PutLittleEndian(std::vector<uint8_t>* file, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        (*file)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A BMP header with a 40-byte information header, followed by `pixelBytes` zero bytes.
std::vector<uint8_t> BmpDeclaring(int32_t width, int32_t height, uint32_t bits,
                                  uint32_t compression, size_t pixelBytes) {
    // 54 is the 14-byte file header and the 40-byte information header. The size in the header is
    // the file's real one, while width and height may promise far more pixels than pixelBytes
    // holds; the size checks are tested with such files.
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian(&file, 2, uint32_t(file.size()), 4);
    PutLittleEndian(&file, 10, 54, 4);
    PutLittleEndian(&file, 14, 40, 4);
    PutLittleEndian(&file, 18, uint32_t(width), 4);
    // A negative height keeps its two's complement bits in the cast: -2 is stored as FE FF FF FF,
    // which a reader takes as top-down.
    PutLittleEndian(&file, 22, uint32_t(height), 4);
    PutLittleEndian(&file, 26, 1, 2);
    PutLittleEndian(&file, 28, bits, 2);
    PutLittleEndian(&file, 30, compression, 4);
    return file;
}

// A BMP of these rows (top row first, each packed at `bits` per pixel without its padding)
// and palette (blue, green, red and a zero byte per entry), its rows stored bottom-up or, with
// a negative height, top-down.
std::vector<uint8_t> BmpOfRows(int32_t width, const std::vector<std::vector<uint8_t>>& rows,
                               uint32_t bits, const std::vector<uint8_t>& palette, int topDown) {
    // BMP rows are padded to a multiple of four bytes. Three pixels take 4 bytes at 1 bit, 8 at 16
    // bits and 12 at 24 bits.
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    int32_t height = int32_t(rows.size());
    std::vector<uint8_t> file = BmpDeclaring(width, topDown ? -height : height, bits, 0,
                                             palette.size() + stride * rows.size());
    // BmpDeclaring set the pixels' offset to 54; with a palette in between they start later, so
    // the field is written again. The number of colours, at 46, counts entries of four bytes.
    PutLittleEndian(&file, 10, uint32_t(54 + palette.size()), 4);
    PutLittleEndian(&file, 46, uint32_t(palette.size() / 4), 4);
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    for (size_t y = 0; y < rows.size(); ++y) {
        // Bottom-up, the first row goes to the last place: of two rows, row 0 is stored as 1 and
        // row 1 as 0. The padding needs no writing, since the file was filled with zeros.
        size_t stored = topDown ? y : rows.size() - 1 - y;
        std::copy(rows[y].begin(), rows[y].end(),
                  file.begin() + long(54 + palette.size() + stored * stride));
    }
    return file;
}

// A TGA header of `type` (2 colour, 3 grey, 10 and 11 run-length), then `dataBytes` bytes.
std::vector<uint8_t> TgaDeclaring(uint32_t type, uint32_t width, uint32_t height, uint32_t bits,
                                  size_t dataBytes) {
    // 18 bytes are the TGA header without an identifier or a colour map. Width and height have two
    // bytes each, so 65535 is the largest either can be.
    std::vector<uint8_t> file(18 + dataBytes, 0);
    file[2] = uint8_t(type);
    PutLittleEndian(&file, 12, width, 2);
    PutLittleEndian(&file, 14, height, 2);
    file[16] = uint8_t(bits);
    // This flag puts the origin at the top left; without it the rows would be read from the bottom
    // up.
    file[17] = 0x20;
    return file;
}
} // namespace

// A BMP whose rows run top-down (a negative height) reads as the same image stored bottom-up,
// at every depth the reader takes: palettes of 1, 4 and 8 bits, 16-bit 5-5-5, 24 and 32 bits.
TEST(ImageFileTest, TopDownBmpReadsAsBottomUp) {
    const std::vector<uint8_t> palette = {10, 20, 30, 0, 200, 100, 50, 0,
                                          1,  2,  3,  0, 90,  80,  70, 0};
    // The packed rows are read from the high bits down: at 1 bit A0 gives the indices 1, 0, 1, and
    // at 4 bits 12 30 gives 1, 2, 3. The 1-bit case takes two palette entries, and from 16 bits on
    // the palette is empty.
    const struct {
        uint32_t bits;
        std::vector<std::vector<uint8_t>> rows; // 3 x 2
        std::vector<uint8_t> palette;
    } cases[] = {
        {1, {{0xA0}, {0x40}}, {palette.begin(), palette.begin() + 8}},
        {4, {{0x12, 0x30}, {0x21, 0x00}}, palette},
        {8, {{0, 1, 2}, {3, 1, 0}}, palette},
        {16, {{0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C}, {0x00, 0x00, 0xFF, 0x7F, 0x10, 0x42}}, {}},
        {24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {}},
        {32,
         {{1, 2, 3, 40, 4, 5, 6, 50, 7, 8, 9, 60},
          {10, 11, 12, 70, 13, 14, 15, 80, 16, 17, 18, 90}},
         {}},
    };
    for (const auto& c : cases) {
        std::string reason;
        // The bottom-up file is the reference, and both files come from the same rows, so the
        // order of storage and the sign of the height are all that differs between them.
        DecodedImage bottomUp = DecodeOrNone(BmpOfRows(3, c.rows, c.bits, c.palette, 0), &reason);
        ASSERT_EQ(bottomUp.format, kImageFormatBmp) << c.bits << " bits: " << reason;
        DecodedImage topDown = DecodeOrNone(BmpOfRows(3, c.rows, c.bits, c.palette, 1), &reason);
        ASSERT_EQ(topDown.format, kImageFormatBmp) << c.bits << " bits: " << reason;
        EXPECT_EQ(topDown.image.width, 3);
        EXPECT_EQ(topDown.image.height, 2);
        EXPECT_EQ(topDown.image.channels, bottomUp.image.channels) << c.bits << " bits";
        EXPECT_EQ(topDown.image.pixels, bottomUp.image.pixels) << c.bits << " bits";
        // Comparing the two files with each other would miss a fault they share, so at 8 and 24
        // bits the colours are also checked against written-out values. Entry 0 is stored as 10,
        // 20, 30 with blue first and must come out as 30, 20, 10.
        if (c.bits == 8) // entries 0, 1, 2 over 3, 1, 0, red first
            EXPECT_EQ(topDown.image.pixels,
                      std::vector<uint8_t>({30, 20, 10, 50, 100, 200, 3, 2, 1, 70, 80, 90, 50, 100,
                                            200, 30, 20, 10}));
        if (c.bits == 24)
            EXPECT_EQ(topDown.image.pixels, std::vector<uint8_t>({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11,
                                                                  10, 15, 14, 13, 18, 17, 16}));
    }
}

// A header is checked before any pixel buffer: pixels the file cannot hold, a layout this build
// does not decode and a decoded size over the memory limit are refused without an allocation.
TEST(ImageFileTest, HeadersAreCheckedBeforeAnyPixelBuffer) {
    // Large enough that the memory limit refuses none of these cases, which leaves the check of
    // the file's length or layout to decide.
    const uint64_t unlimited = uint64_t{1} << 62;
    // The expected answer for run-length BMP depends on the codec in the build: a refusal by name
    // with g_bmpCodec, a decoded image with another.
    const bool stbReadsBmp = CodecForFormat(kImageFormatBmp) == &g_bmpCodec;
    // 26700 x 26700 at 24 bits: rows of 80100 bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        // The limit is compared with the decoded samples, not with the file. A 5 x 3 image at 24
        // bits has rows padded to 16 bytes, so its file needs 54 + 48 = 102 bytes, but it decodes
        // to 45: a limit of 45 lets it through and 44 does not.
        uint64_t limit;
        // For run-length TGA the least size counts full packets: 65535 x 65535 pixels need
        // 33553409 packets of 4 bytes, with the header 134213654. The 1000 x 1000 case has exactly
        // its 7813 packets, 31252 bytes, so the memory limit is what refuses it.
        std::string reason; // empty: decodes
    } cases[] = {
        {"BMP of 118 bytes", BmpDeclaring(26700, 26700, 24, 0, 64), unlimited,
         "truncated BMP image (26700 x 26700 pixels need at least 2138670054 bytes; the file has "
         "118)"},
        {"top-down BMP", BmpDeclaring(26700, -26700, 24, 0, 64), unlimited,
         "truncated BMP image (26700 x 26700 pixels need at least 2138670054 bytes; the file has "
         "118)"},
        {"BMP one byte short", BmpDeclaring(5, 3, 24, 0, 47), unlimited,
         "truncated BMP image (5 x 3 pixels need at least 102 bytes; the file has 101)"},
        {"whole BMP", BmpDeclaring(5, 3, 24, 0, 48), unlimited, ""},
        {"BMP over the limit", BmpDeclaring(5, 3, 24, 0, 48), 44,
         "5 x 3 pixels decode to 45 bytes, more than the memory limit of 44 bytes "
         "(--max-memory)"},
        {"BMP at the limit", BmpDeclaring(5, 3, 24, 0, 48), 45, ""},
        // stb reads uncompressed BMP only; other codecs (Windows's) read these too.
        {"RLE8 BMP", BmpDeclaring(4, 2, 8, 1, 1024 + 12), unlimited,
         stbReadsBmp ? "RLE8-compressed BMP images are not supported (this build reads "
                       "uncompressed BMP)"
                     : ""},
        {"RLE4 BMP", BmpDeclaring(4, 2, 4, 2, 64 + 12), unlimited,
         stbReadsBmp ? "RLE4-compressed BMP images are not supported (this build reads "
                       "uncompressed BMP)"
                     : ""},
        {"TGA of 118 bytes", TgaDeclaring(2, 26700, 26700, 24, 100), unlimited,
         "truncated TGA image (26700 x 26700 pixels need at least 2138670018 bytes; the file has "
         "118)"},
        {"grey TGA one byte short", TgaDeclaring(3, 7, 3, 8, 20), unlimited,
         "truncated TGA image (7 x 3 pixels need at least 39 bytes; the file has 38)"},
        // Run-length data: at most 128 pixels per packet of 1 + 3 bytes.
        {"run-length TGA too short", TgaDeclaring(10, 65535, 65535, 24, 1000), unlimited,
         "truncated TGA image (65535 x 65535 pixels need at least 134213654 bytes; the file has "
         "1018)"},
        {"run-length TGA over the limit", TgaDeclaring(10, 1000, 1000, 24, 31252), 2999999,
         "1000 x 1000 pixels decode to 3000000 bytes, more than the memory limit of 2999999 "
         "bytes (--max-memory)"},
    };
    for (const auto& c : cases) {
        ResetHostHooks();
        DecodedImage decoded{};
        std::string reason;
        int done = DecodeImageWithin(c.file, c.limit, &decoded, &reason);
        // The largest request is kept before the hooks are reset, since resetting clears the
        // record of this decode.
        uint64_t largest = g_hostHooks.largestRequest;
        ResetHostHooks();
        if (c.reason.empty()) {
            EXPECT_EQ(done, 1) << c.what << ": " << reason;
            continue;
        }
        EXPECT_EQ(done, 0) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // The format tests of the decoder take a few small blocks; no pixel buffer is obtained.
        EXPECT_LT(largest, 65536u) << c.what;
    }
}

// These files keep two channels where orbelune's own writer widens grey with alpha to four, as
// LosslessFormatsRoundTrip shows, so reading them needs a test of its own.
TEST(ImageFileTest, GreyWithAlphaTgaFromOtherProgramsIsRead) {
    std::mt19937 random(30);
    for (int32_t channels = 1; channels <= 4; ++channels) {
        HostImage image = MakeRandomHostImage(7, 4, channels, random);
        std::string reason;
        DecodedImage decoded = DecodeOrNone(EncodePlainTga(image), &reason);
        ASSERT_EQ(decoded.format, kImageFormatTga) << channels << " " << reason;
        EXPECT_EQ(decoded.image.channels, channels);
        EXPECT_EQ(decoded.image.pixels, image.pixels) << channels;
    }
}

// TGA files are written top-down with the top-left origin flag, run-length compressed, grey with
// alpha as colour with alpha: the form other programs read as orbelune does.
TEST(ImageFileTest, TgaFilesAreWrittenTopDownWithRuns) {
    // A packet's first byte has the high bit for a run, and the count less one in the rest: 82 07
    // is three sevens, 01 01 02 two raw pixels. In the colour case the second row begins with the
    // colour of the first, yet starts a new packet. The descriptor 28 is the origin flag and 8
    // bits of alpha.
    const struct {
        const char* what;
        HostImage image;
        std::vector<uint8_t> file;
    } cases[] = {
        {"grey: a run of three, a raw pixel; two raw pixels, a run of two",
         {4, 2, 1, {7, 7, 7, 9, 1, 2, 3, 3}},
         {0, 0, 11, 0,    0,    0, 0,    0, 0,    0, 0, 0,    4, 0,
          2, 0, 8,  0x20, 0x82, 7, 0x00, 9, 0x01, 1, 2, 0x81, 3}},
        {"grey with alpha as colour with alpha",
         {2, 1, 2, {5, 6, 5, 6}},
         {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28, 0x81, 5, 5, 5, 6}},
        {"colour, blue first; runs end with the row",
         {3, 2, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {0,  0,    10,   0, 0, 0, 0,    0, 0, 0, 0, 0, 3, 0, 2, 0,
          24, 0x20, 0x82, 3, 2, 1, 0x02, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file;
        std::string reason;
        ASSERT_EQ(EncodeImage(c.image, kImageFormatTga, 90, &file, &reason), 1) << c.what;
        EXPECT_EQ(file, c.file) << c.what;
    }
    // A raw stretch stops at 128 pixels, as does a run.
    HostImage wide{300, 1, 1, {}};
    // 150 differing pixels and then 150 equal ones make each kind of packet overflow once: 128 +
    // 22 raw and 128 + 22 in runs.
    for (int x = 0; x < 300; ++x)
        wide.pixels.push_back(uint8_t(x < 150 ? x : 200));
    std::vector<uint8_t> file;
    std::string reason;
    ASSERT_EQ(EncodeImage(wide, kImageFormatTga, 90, &file, &reason), 1);
    // The terms are the header, a raw packet of 128, a raw packet of 22 and two runs of two bytes
    // each. The offsets below step over them in that order, and 0x95 is the run bit and 21, for 22
    // pixels.
    ASSERT_EQ(file.size(), 18u + 1 + 128 + 1 + 22 + 2 + 2);
    EXPECT_EQ(file[18], 0x7F);
    EXPECT_EQ(file[18 + 129], 21);
    EXPECT_EQ(file[18 + 129 + 23], 0xFF);
    EXPECT_EQ(file[18 + 129 + 25], 0x95);
    EXPECT_EQ(DecodeOrNone(file, &reason).image.pixels, wide.pixels) << reason;
}

// Looking up a codec's format must give back that same codec, so a second one registered for the
// format would fail. For codecs that can write, the bytes of their own files must lead back to
// them too.
TEST(ImageFileTest, EachFormatHasOneCodecFoundByItsBytes) {
    std::mt19937 random(4);
    HostImage image = MakeRandomHostImage(5, 3, 3, random);
    for (size_t i = 0; i < g_imageCodecCount; ++i) {
        const ImageCodec* codec = g_imageCodecs[i];
        ASSERT_EQ(CodecForFormat(codec->format), codec) << ImageFormatName(codec->format);
        // The system's decoders write nothing (WicCodecWinTest reads a GIF through them).
        if (codec->save == nullptr)
            continue;
        std::vector<uint8_t> file = Encode(image, codec->format);
        EXPECT_EQ(CodecForBytes(file.data(), file.size()), codec) << ImageFormatName(codec->format);
        ImageHeader header{};
        std::string reason;
        // The header is read through the codec found, without decoding, and must describe the
        // plain image that was saved.
        ASSERT_EQ(codec->readHeader(file.data(), file.size(), &header, &reason), 1) << reason;
        EXPECT_EQ(header.width, 5);
        EXPECT_EQ(header.height, 3);
        EXPECT_EQ(header.bitsPerSample, 8);
        EXPECT_EQ(header.orientation, 1);
    }
}

// The text is built from what is present: nothing for plain metadata, "it" for one item, "them"
// for several. An orientation other than 1 counts as an item even with no EXIF blob.
TEST(ImageFileTest, DroppedMetadataIsNamed) {
    ImageMetadata metadata;
    metadata.orientation = 1;
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatBmp, metadata), "");
    metadata.blobs[kMetadataIccProfile] = {1, 2, 3};
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatBmp, metadata),
              "ICC profile dropped (BMP cannot hold it)");
    metadata.blobs[kMetadataXmp] = {'<', '>'};
    metadata.orientation = 6;
    EXPECT_EQ(DescribeDroppedMetadata(kImageFormatTga, metadata),
              "ICC profile, XMP and the orientation tag dropped (TGA cannot hold them)");
}

// A grey profile goes only into a file that stores grey: beside RGB pixels (WebP's grey among
// them) it is dropped with a note. A colour profile is never taken for one.
TEST(ImageFileTest, AGreyProfileIsDroppedWhereTheFileHoldsRgb) {
    std::mt19937 random(12);
    // Both profiles are long enough for a full ICC header and get the same one. The four letters
    // written at byte 16, the header's colour space field, are all that makes one of them grey.
    std::vector<uint8_t> grey(200, 0), colour(200, 0);
    WriteProfileHeader(&grey);
    WriteProfileHeader(&colour);
    std::memcpy(grey.data() + 16, "GRAY", 4);
    const struct {
        ImageFormat format;
        int32_t channels;
        // The profile is borrowed from the two vectors above, which outlive the table.
        const std::vector<uint8_t>* profile;
        int kept;
    } cases[] = {
        {kImageFormatWebp, 1, &grey, 0},   {kImageFormatWebp, 2, &grey, 0},
        {kImageFormatWebp, 1, &colour, 1}, {kImageFormatPng, 1, &grey, 1},
        {kImageFormatPng, 2, &grey, 1},    {kImageFormatPng, 3, &grey, 0},
        {kImageFormatTiff, 1, &grey, 1},   {kImageFormatTiff, 4, &grey, 0},
        {kImageFormatJpeg, 1, &grey, 1},   {kImageFormatJpeg, 3, &grey, 0},
    };
    for (const auto& c : cases) {
        const ImageCodec* codec = CodecForFormat(c.format);
        // Without a codec that holds profiles, the note would be about the format and not about
        // the grey profile, so the case is passed over.
        if (codec == nullptr || (codec->holds & (1u << kMetadataIccProfile)) == 0)
            continue;
        std::string what = std::string(ImageFormatName(c.format)) + " of " +
                           std::to_string(c.channels) + " channels";
        ImageMetadata metadata{};
        metadata.orientation = 1;
        metadata.blobs[kMetadataIccProfile] = *c.profile;
        std::vector<uint8_t> file;
        std::vector<std::string> notes;
        std::string reason;
        ASSERT_EQ(SaveImage(MakeRandomHostImage(5, 3, c.channels, random), metadata, c.format,
                            kDefaultEncoderSettings, &file, &notes, &reason),
                  1)
            << what << ": " << reason;
        // The list must be empty or hold this one note. A profile dropped in silence fails here,
        // as does a note for a profile that was kept.
        EXPECT_EQ(notes, c.kept ? std::vector<std::string>{}
                                : std::vector<std::string>{std::string("grey ICC profile dropped "
                                                                       "(it cannot describe the "
                                                                       "RGB ") +
                                                           ImageFormatName(c.format) + " file)"})
            << what;
        DecodedImage decoded = DecodeOrNone(file, &reason);
        ASSERT_EQ(decoded.format, c.format) << what << ": " << reason;
        // The file itself is read back as well, so that the note and what was really written must
        // agree.
        EXPECT_EQ(decoded.metadata.blobs[kMetadataIccProfile],
                  c.kept ? *c.profile : std::vector<uint8_t>{})
            << what;
    }
}

// Both builds read and write the same six formats, named in the same order.
TEST(ImageFileTest, EachBuildNamesTheSameFormats) {
    EXPECT_EQ(ImageFormatsText(), "PNG, JPEG, TIFF, WebP, BMP or TGA");
    EXPECT_EQ(WritableExtensionsText(), ".png, .jpg, .jpeg, .tif, .tiff, .webp, .bmp or .tga");
    EXPECT_EQ(ImageFormatForName("a.TIF"), kImageFormatTiff);
    EXPECT_EQ(ImageFormatForName("a.tiff"), kImageFormatTiff);
    EXPECT_EQ(ImageFormatForName("a.webp"), kImageFormatWebp);
}

namespace {
// The offset of the first DHT marker in a JPEG, or 0.
size_t FirstHuffmanTable(const std::vector<uint8_t>& jpeg) {
    // Looks at each pair of bytes after the two-byte start marker instead of walking the segments.
    // 0 can stand for "not found" because the search begins at 2.
    for (size_t at = 2; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4)
            return at;
    return 0;
}
} // namespace

// stb's JPEG decoder writes past a Huffman table of more than 256 codes; such a table is found
// by walking the markers and the file is refused first.
TEST(ImageFileTest, JpegHuffmanTablesOfMoreThan256CodesAreRefused) {
    std::mt19937 random(31);
    std::vector<uint8_t> whole = Encode(MakeRandomHostImage(9, 7, 3, random), kImageFormatJpeg);
    size_t table = FirstHuffmanTable(whole);
    ASSERT_GT(table, 0u);
    std::vector<uint8_t> tooMany = whole;
    // Marker, length and the byte for class and number take 5 bytes; the 16 counts, one per code
    // length, follow. All set to 255 they add up to 4080 codes.
    for (size_t i = 0; i < 16; ++i)
        tooMany[table + 5 + i] = 255;
    // One table of `codes` codes, the first 15 lengths holding one code each, in a file of its own.
    auto tableOf = [](size_t codes) {
        // The length field counts itself with 2, the class byte and the 16 counts with 17, and one
        // byte per code. For 256 codes that is 275.
        size_t length = 2 + 17 + codes;
        std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length),
                                     0x00};
        for (int i = 0; i < 15; ++i)
            file.push_back(1);
        // The last count takes the rest: 241 for 256 codes and 242 for 257. It is one byte, so
        // codes must lie between 15 and 270.
        file.push_back(uint8_t(codes - 15));
        file.insert(file.end(), codes, 0x11);
        file.insert(file.end(), {0xFF, 0xD9});
        return file;
    };
    // A stray byte before the table: the decoder skips it, and so does the walk.
    std::vector<uint8_t> strayByte = tooMany;
    strayByte.insert(strayByte.begin() + long(table), 0x00);
    // The segment says it ends before the counts do: they are read on, as the decoder does.
    std::vector<uint8_t> shortSegment = tooMany;
    // A length of 3 covers the field itself and the class byte and ends before the first count. A
    // check that trusted it would see no codes at all.
    shortSegment[table + 2] = 0;
    shortSegment[table + 3] = 3;
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int fits;
    } cases[] = {
        {"as written", whole, 1},
        {"4080 codes", tooMany, 0},
        {"256 codes", tableOf(256), 1},
        {"257 codes", tableOf(257), 0},
        {"after a stray byte", strayByte, 0},
        {"in a short segment", shortSegment, 0},
        {"cut inside the table", {whole.begin(), whole.begin() + long(table) + 8}, 1},
    };
    // The table cut after three of its 16 counts passes this check, as it shows no more than 256
    // codes; being cut short is not what this function judges.
    for (const auto& c : cases)
        EXPECT_EQ(JpegHuffmanTablesFit(c.file.data(), c.file.size()), c.fits) << c.what;
    // The refusal with this reason belongs to the stb codec, so the full decode is tried where the
    // build uses it.
    if (CodecForFormat(kImageFormatJpeg) == &g_stbJpegCodec) {
        std::string reason;
        EXPECT_EQ(DecodeOrNone(tooMany, &reason).format, kImageFormatNone);
        EXPECT_EQ(reason, "corrupt JPEG image (a Huffman table of more than 256 codes)");
    }
}

// A valid 20000 x 20000 RGB PNG is within the plug-in's limits (1.2 GB of samples) and within
// the default memory limit: no check on its header refuses it, whichever reader the build has
// (stb's refused every image of more than 1 GiB of samples as "too large, or corrupt").
TEST(ImageFileTest, ALargeValidHeaderPassesEveryCheck) {
    // The three cases have 1.2, 1.296 and 2.028 billion bytes of samples. All lie above 1 GiB, the
    // limit tried at the end, and below the default of 4 GiB.
    const struct {
        int32_t width, height, channels;
    } cases[] = {{20000, 20000, 3}, {18000, 18000, 4}, {26000, 26000, 3}};
    for (const auto& c : cases) {
        // A file without pixel data is enough for the checks on the header and spares the test
        // from writing gigabytes.
        std::vector<uint8_t> file = EncodePngHeaderOnly(c.width, c.height, c.channels);
        ImageHeader header;
        std::string reason;
        ASSERT_EQ(ReadImageHeader(file, &header, &reason), 1) << c.width << ": " << reason;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.channels, c.channels);
        HostStatus taken = CheckPluginTakesSize(header.width, header.height);
        EXPECT_EQ(StatusIsDone(taken), 1) << taken.reason;
        EXPECT_EQ(SamplesFitMemoryLimit(header, kDefaultMemoryLimit, &reason), 1) << reason;
        // A limit below its samples refuses it by name, before a pixel buffer.
        EXPECT_EQ(SamplesFitMemoryLimit(header, uint64_t{1} << 30, &reason), 0);
        // The product is taken in 64 bits. The largest case, 2028000000, comes close to what a
        // signed 32-bit number can hold, so a larger case added later would overflow without this.
        EXPECT_EQ(reason, std::to_string(c.width) + " x " + std::to_string(c.height) +
                              " pixels decode to " +
                              std::to_string(int64_t{c.width} * c.height * c.channels) +
                              " bytes, more than the memory limit of 1073741824 bytes "
                              "(--max-memory)");
    }
}

// The WebP codec, in both builds (the same libwebp sources): every layout kept without loss, lossy
// files near their pixels with the quality steering their size, headers read without pixels,
// cut, damaged, animated and oversized files refused with one line, and through the program the
// encoder settings honoured and an oriented photo filtered upright.
#include "HostTestSupport.h"
#include "bytes/ByteOrder.h"
#include "codecs/ImageCodec.h"
#include "metadata/ExifOrientation.h"
#include "metadata/ImageOrientation.h"
#include "support/TestSupport.h"
#include "system/HostMemory.h"
#include "system/HostSystem.h"

#include <gtest/gtest.h>

#include <webp/mux.h>

namespace {
// Encodes an image as WebP through SaveImage and returns the bytes, standing in orientation 1
// (upright) with no blobs when no metadata is passed. A failed save or any note is recorded with
// EXPECT, which does not stop the test, so the caller goes on with whatever bytes there are.
std::vector<uint8_t> Save(const HostImage& image, EncoderSettings settings,
                          const ImageMetadata* metadata = nullptr) {
    ImageMetadata none{};
    none.orientation = 1;
    std::vector<uint8_t> file;
    std::vector<std::string> notes;
    EXPECT_TRUE(IsDone(SaveImage(image, metadata != nullptr ? *metadata : none, kImageFormatWebp,
                                 settings, &file, &notes)));
    EXPECT_TRUE(notes.empty());
    return file;
}

// Changes only the flag, so the quality stays at its default; in lossless mode that number steers
// effort, not loss.
EncoderSettings Lossless() {
    EncoderSettings settings = kDefaultEncoderSettings;
    settings.lossless = 1;
    return settings;
}

EncoderSettings LossyAt(int32_t quality) {
    EncoderSettings settings = kDefaultEncoderSettings;
    settings.quality = quality;
    return settings;
}

// The average absolute difference per sample: {10, 20} against {13, 19} gives (3 + 1) / 2 = 2. The
// first buffer sets the length, so the second must be at least as long, and an empty first buffer
// would divide 0 by 0.
double MeanDistance(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    double total = 0;
    for (size_t i = 0; i < first.size(); ++i)
        total += std::abs(int(first[i]) - int(second[i]));
    return total / double(first.size());
}

// A picture lossy coding keeps closely: smooth ramps, alpha (when there is one) in steps that
// never reach 0, under which a lossy encoder may change the colour.
HostImage MakeSmoothImage(int32_t width, int32_t height, int32_t channels) {
    // Colour samples are cast to a byte, so the ramp must stay under 256 or it wraps into hard
    // edges that lossy coding blurs. At 37 x 21 the peak is 30 + 2 * 36 + 3 * 20 + 40 * 2 = 242.
    // Alpha is 255 in the left half and cycles through 40, 90, 140 and 190 by row in the right
    // half.
    HostImage image{width, height, channels, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t k = 0; k < channels; ++k)
                image.pixels.push_back(k == 3 ? uint8_t(x < width / 2 ? 255 : 40 + 50 * (y % 4))
                                              : uint8_t(30 + 2 * x + 3 * y + 40 * k));
    return image;
}

// Every length short of the whole file: refused, with a reason that names WebP.
void ExpectCutsFail(const std::vector<uint8_t>& file) {
    // Starts at the empty file and stops one byte short of the whole. Each length costs a full
    // decode attempt, so callers should pass small files.
    for (size_t length = 0; length < file.size(); ++length) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(length));
        std::string reason;
        EXPECT_EQ(DecodeOrNone(cut, &reason).format, kImageFormatNone) << "cut to " << length;
        // The general not-an-image reason is accepted too, since a very short cut may lack the
        // signature that marks it as WebP. The rfind at position 0 is a starts-with test, so a
        // corrupt-image reason may carry further detail after those words.
        int named = reason == "truncated WebP image" ||
                    reason.rfind("corrupt WebP image", 0) == 0 || reason == NotAnImageReason();
        EXPECT_TRUE(named) << "cut to " << length << ": " << reason;
    }
}

// A two-frame animation, assembled by libwebp's own muxer.
std::vector<uint8_t> MakeAnimation(const std::vector<uint8_t>& frame) {
    WebPMux* mux = WebPMuxNew();
    WebPMuxFrameInfo info{};
    // Borrows the caller's bytes. The final argument 1 of WebPMuxPushFrame makes the muxer take
    // its own copy, so the frame need not outlive the pushes.
    info.bitstream = {frame.data(), frame.size()};
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_NO_BLEND;
    EXPECT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
    EXPECT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
    // An opaque white background and a loop count of 0, which libwebp takes as endless repetition.
    WebPMuxAnimParams parameters = {0xFFFFFFFF, 0};
    EXPECT_EQ(WebPMuxSetAnimationParams(mux, &parameters), WEBP_MUX_OK);
    WebPData assembled = {nullptr, 0};
    EXPECT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    // Copied out first, because WebPDataClear frees the buffer that WebPMuxAssemble allocated.
    std::vector<uint8_t> file(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return file;
}

// A lossless file whose header declares width x height (the bitstream's 14-bit fields) but
// holds the pixels of a much smaller picture.
std::vector<uint8_t> DeclaringSize(std::vector<uint8_t> lossless, uint32_t width, uint32_t height) {
    // RIFF header (12), "VP8L" and its size (8), the signature byte 0x2F, then the fields.
    EXPECT_EQ(lossless[20], 0x2F);
    uint32_t fields = LittleEndian32(&lossless[21]);
    // Width less one fills bits 0 to 13 and height less one bits 14 to 27; the mask keeps the top
    // four bits, which hold the alpha flag and the version. For 300 x 200 the new part is 299 |
    // 199 << 14 = 3260715, and for 16384 x 16384 all 28 bits are set.
    fields = (fields & 0xF0000000u) | (width - 1) | (height - 1) << 14;
    // Written over the same four bytes, so the file's length and the chunk sizes in it still
    // agree.
    PutOrderedNumber(&lossless[21], fields, 4, 0);
    return lossless;
}
} // namespace

TEST(WebpCodecTest, LosslessFilesKeepEverySampleOfEveryLayout) {
    // A fixed seed gives the same sequence on every run, so a failing case can be repeated.
    std::mt19937 random(41);
    // WebP has no grey layout: grey reads back as three equal channels, alpha kept.
    for (int32_t channels = 1; channels <= 4; ++channels) {
        for (int32_t size : {1, 2, 7, 33}) {
            // The pictures are 1 x 1, 2 x 2, 7 x 4 and 33 x 17. In layouts with alpha, which is
            // the last sample of a pixel, the loop below clears it in every third pixel: samples
            // 3, 15, 27 and so on with four channels.
            HostImage image = MakeRandomHostImage(size, size / 2 + 1, channels, random);
            // Fully transparent pixels keep their colour too.
            if (channels % 2 == 0)
                for (size_t p = 0; p < image.pixels.size(); p += size_t(channels) * 3)
                    image.pixels[p + size_t(channels) - 1] = 0;
            std::string reason;
            DecodedImage decoded = DecodeOrNone(Save(image, Lossless()), &reason);
            // ASSERT rather than EXPECT, as the comparisons below mean nothing without a decoded
            // image.
            ASSERT_EQ(decoded.format, kImageFormatWebp) << channels << " " << size << reason;
            HostImage expected = WithColourChannels(image);
            EXPECT_EQ(decoded.image.width, expected.width);
            EXPECT_EQ(decoded.image.height, expected.height);
            EXPECT_EQ(decoded.image.channels, expected.channels) << channels;
            EXPECT_EQ(decoded.image.pixels, expected.pixels) << channels << " " << size;
        }
    }
}

TEST(WebpCodecTest, LossyFilesStayNearTheirPixelsAndTheQualitySetsTheirSize) {
    for (int32_t channels : {3, 4}) {
        HostImage image = MakeSmoothImage(37, 21, channels);
        std::string reason;
        std::vector<uint8_t> low = Save(image, LossyAt(10));
        std::vector<uint8_t> high = Save(image, LossyAt(100));
        EXPECT_LT(low.size(), high.size()) << channels;
        DecodedImage decoded = DecodeOrNone(high, &reason);
        ASSERT_EQ(decoded.format, kImageFormatWebp) << reason;
        // Must stop the test on a mismatch: the loops below index both buffers with the same
        // positions, and a picture with fewer channels would be read past its end.
        ASSERT_EQ(decoded.image.channels, channels);
        // The mean runs over all samples, so with four channels the exact alpha adds nothing to
        // the total and lowers the figure.
        EXPECT_LT(MeanDistance(decoded.image.pixels, image.pixels), 3.0) << channels;
        // Alpha is coded without loss even in a lossy file.
        for (size_t p = 3; channels == 4 && p < image.pixels.size(); p += 4)
            ASSERT_EQ(decoded.image.pixels[p], image.pixels[p]) << p;
    }
    // Lossless files are exact whatever the quality (which only sets the effort).
    std::mt19937 random(42);
    // Random samples have no smoothness to exploit, so any lossy step would show as a difference.
    HostImage image = MakeRandomHostImage(19, 6, 3, random);
    for (int32_t quality : {1, 100}) {
        EncoderSettings settings = Lossless();
        settings.quality = quality;
        std::string reason;
        EXPECT_EQ(DecodeOrNone(Save(image, settings), &reason).image.pixels, image.pixels)
            << quality;
    }
}

TEST(WebpCodecTest, HeadersGiveSizeAndLayoutWithoutPixels) {
    std::mt19937 random(43);
    ImageMetadata metadata{};
    metadata.orientation = 1;
    // An XMP blob needs WebP's extended layout, where the size stands in a leading VP8X chunk. The
    // last case therefore reads its header from another place than the plain lossless one.
    metadata.blobs[kMetadataXmp] = {'<', 'x', '/', '>'};
    const struct {
        int32_t channels;
        EncoderSettings settings;
        const ImageMetadata* metadata;
    } cases[] = {{3, LossyAt(50), nullptr},
                 {4, LossyAt(50), nullptr},
                 {3, Lossless(), nullptr},
                 {4, Lossless(), &metadata}};
    for (const auto& c : cases) {
        std::vector<uint8_t> file =
            Save(MakeRandomHostImage(23, 11, c.channels, random), c.settings, c.metadata);
        // Cleared after the file is built, so the count checked below covers the header read alone
        // and not the encoding.
        ResetHostHooks();
        ImageHeader header{};
        ASSERT_TRUE(IsDone(ReadImageHeader(file, &header)));
        EXPECT_EQ(g_hostHooks.allocations, 0);
        EXPECT_EQ(header.width, 23);
        EXPECT_EQ(header.height, 11);
        EXPECT_EQ(header.channels, c.channels);
        EXPECT_EQ(header.bitsPerSample, 8);
    }
}

TEST(WebpCodecTest, CutDamagedAnimatedAndOversizedFilesAreRefused) {
    std::mt19937 random(44);
    // Kept small because the loops below decode each file twice per byte, once cut and once
    // damaged.
    HostImage image = MakeRandomHostImage(13, 9, 4, random);
    for (EncoderSettings settings : {LossyAt(80), Lossless()}) {
        std::vector<uint8_t> whole = Save(image, settings);
        ExpectCutsFail(whole);
        // A damaged byte anywhere: refused with a reason, or an image of the declared size.
        for (size_t at = 0; at < whole.size(); ++at) {
            std::vector<uint8_t> damaged = whole;
            // XOR with a nonzero value always changes the byte; this one flips four of its bits.
            damaged[at] ^= 0x5A;
            std::string reason;
            // WebP has no checksum over its data, so damage may go unnoticed and still decode;
            // both outcomes are accepted as long as they are consistent.
            DecodedImage decoded = DecodeOrNone(damaged, &reason);
            if (decoded.format == kImageFormatNone)
                EXPECT_FALSE(reason.empty()) << at;
            else
                EXPECT_EQ(decoded.image.pixels.size(), size_t(decoded.image.width) *
                                                           size_t(decoded.image.height) *
                                                           size_t(decoded.image.channels));
        }
    }
    std::string reason;
    EXPECT_EQ(DecodeOrNone(MakeAnimation(Save(image, Lossless())), &reason).format,
              kImageFormatNone);
    EXPECT_EQ(reason, "animated WebP images are not supported (only still ones)");

    // The largest picture WebP declares is refused from its header when it exceeds the limit,
    // before any pixel buffer is sought; within the limit its missing pixels show.
    std::vector<uint8_t> huge = DeclaringSize(Save(image, Lossless()), 16384, 16384);
    ResetHostHooks();
    DecodedImage decoded{};
    EXPECT_EQ(DecodeImageWithin(huge, (uint64_t{1} << 30) - 1, &decoded).reason,
              "16384 x 16384 pixels decode to 1073741824 bytes, more than the memory limit "
              "of 1073741823 bytes (--max-memory)");
    // The hooks were cleared after the file was built, so this bounds the largest single request
    // of the refused decode, far below the gigabyte its pixels would take.
    EXPECT_LT(g_hostHooks.largestRequest, 65536u);
    std::vector<uint8_t> wide = DeclaringSize(Save(image, Lossless()), 300, 200);
    EXPECT_EQ(DecodeOrNone(wide, &reason).format, kImageFormatNone);
    EXPECT_TRUE(reason == "truncated WebP image" || reason.rfind("corrupt WebP image", 0) == 0)
        << reason;
    // The hooks are global state, so the figures gathered here are not left for whatever runs
    // next.
    ResetHostHooks();
}

namespace {
// Runs the whole program on files in the test's folder, where the tests above call the codec
// directly.
class WebpRunTest : public RunFolderTest {
  protected:
    // Every run names the fixture's settings folder, and extra options go last, after the input
    // and output.
    HostRun Apply(const std::string& input, const std::string& output,
                  std::vector<std::string> options = {}) {
        std::vector<std::string> arguments = {"apply",          input,   "-o", output,
                                              "--settings-dir", settings};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunHost(arguments);
    }
};
} // namespace

TEST_F(WebpRunTest, TheProgramHonoursQualityAndLossless) {
    std::mt19937 random(45);
    HostImage source = MakeRandomHostImage(21, 14, 4, random);
    WriteFileBytesAt(Path("a.png"), PlainPngOf(source));
    // The cases differ only in encoder settings, which act after the filter, so one expected
    // picture serves them all.
    HostImage expected = ExpectedFilterResult(source, kDefaultSettings);
    const struct {
        const char* name;
        std::vector<std::string> options;
        EncoderSettings settings;
    } cases[] = {
        {"default.webp", {}, kDefaultEncoderSettings},
        {"low.webp", {"--quality", "10"}, LossyAt(10)},
        {"exact.webp", {"--lossless"}, Lossless()},
    };
    for (const auto& c : cases) {
        HostRun run = Apply(Path("a.png"), Path(c.name), c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, Path("a.png") + " -> " + Path(c.name) + " (21 x 14, RGB with alpha)\n");
        // The file is the codec's own for the filter's result with those settings.
        EXPECT_EQ(ReadFileBytesAt(Path(c.name)), Save(expected, c.settings)) << c.name;
    }
    EXPECT_LT(ReadFileBytesAt(Path("low.webp")).size(),
              ReadFileBytesAt(Path("default.webp")).size());
    EXPECT_EQ(LoadImageFile(Path("exact.webp")).pixels, expected.pixels);

    // A WebP input, filtered again without loss.
    HostRun run = Apply(Path("exact.webp"), Path("again.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LoadImageFile(Path("again.png")).pixels,
              ExpectedFilterResult(expected, kDefaultSettings).pixels);
}

TEST_F(WebpRunTest, BadWebpInputsFailAloneWithOneLine) {
    std::mt19937 random(46);
    HostImage image = MakeRandomHostImage(15, 10, 3, random);
    std::vector<uint8_t> whole = Save(image, LossyAt(70));
    WriteFileBytesAt(Path("good.webp"), whole);
    WriteFileBytesAt(Path("cut.webp"), {whole.begin(), whole.begin() + long(whole.size() / 2)});
    // Twelve bytes are "RIFF", the size and "WEBP": enough to be recognised, with no chunk
    // following.
    std::vector<uint8_t> header(whole.begin(), whole.begin() + 12);
    WriteFileBytesAt(Path("header.webp"), header);
    std::vector<uint8_t> foreign = whole;
    foreign[12] = 'X'; // the chunk after the RIFF header is no image chunk
    WriteFileBytesAt(Path("foreign.webp"), foreign);
    WriteFileBytesAt(Path("moving.webp"), MakeAnimation(whole));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // The output path of every failing run already holds this file, which must survive untouched.
    WriteFileBytesAt(Path("existing.webp"), old);
    const struct {
        const char* input;
        std::string message;
    } cases[] = {
        {"cut.webp", "truncated WebP image"},
        {"header.webp", "truncated WebP image"},
        {"foreign.webp", "corrupt WebP image"},
        {"moving.webp", "animated WebP images are not supported (only still ones)"},
    };
    // Taken once all the inputs are written, so a temporary or partial file left by a failed run
    // shows as a difference.
    std::vector<std::string> before = ListFolder(folder.directory);
    for (const auto& c : cases) {
        HostRun run = Apply(Path(c.input), Path("existing.webp"));
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.err, "orbelune: " + Path(c.input) + ": " + c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ListFolder(folder.directory), before) << c.input;
        EXPECT_EQ(ReadFileBytesAt(Path("existing.webp")), old);
    }
    // The good file among them is still processed.
    HostRun run = RunHost({"apply", Path("cut.webp"), Path("good.webp"), Path("moving.webp"),
                           "--out-dir", Path("results"), "--settings-dir", settings});
    // One good file does not hide the failures: the status stays 1, while the results folder holds
    // the good output alone.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ListFolder(Path("results")), std::vector<std::string>{"good.webp"});
}

TEST_F(WebpRunTest, AnOrientedPhotoIsFilteredUprightAndWrittenUpright) {
    std::mt19937 random(47);
    // Neither square nor symmetric: orientations 6 and 7 swap the sides, 11 x 6 becoming 6 x 11,
    // while 3 turns the picture but keeps its size.
    HostImage stored = MakeRandomHostImage(11, 6, 3, random);
    for (int32_t orientation : {1, 3, 6, 7}) {
        ImageMetadata metadata{};
        metadata.orientation = orientation;
        // The orientation is given both as the field and inside the Exif blob, and the two must
        // agree, as the checks at the end read both back.
        metadata.blobs[kMetadataExif] = MakeOrientationExif(orientation);
        WriteFileBytesAt(Path("photo.webp"), Save(stored, Lossless(), &metadata));
        // With keep 0 the program turns the picture before filtering; with keep 1 it filters the
        // pixels as stored and passes the orientation on.
        for (int keep = 0; keep <= 1; ++keep) {
            std::vector<std::string> options = {"--lossless"};
            if (keep)
                options.push_back("--no-auto-orient");
            HostRun run = Apply(Path("photo.webp"), Path("out.webp"), options);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            // Turned before the expected filtering, not after, because the test requires the
            // filter to see the upright picture.
            HostImage picture = stored;
            if (!keep)
                ASSERT_EQ(TurnImageUpright(&picture, orientation), 1);
            std::string reason;
            DecodedImage result = DecodeOrNone(ReadFileBytesAt(Path("out.webp")), &reason);
            ASSERT_EQ(result.format, kImageFormatWebp) << reason;
            // The pixel buffer alone would not tell 11 x 6 from 6 x 11, since both hold the same
            // number of samples.
            EXPECT_EQ(result.image.width, picture.width) << orientation;
            EXPECT_EQ(result.image.pixels, ExpectedFilterResult(picture, kDefaultSettings).pixels)
                << orientation << " keep " << keep;
            EXPECT_EQ(result.metadata.orientation, keep ? orientation : 1) << orientation;
            // A turned picture must say 1 here as well, or a viewer that follows the Exif tag
            // would turn it a second time.
            EXPECT_EQ(ReadExifOrientation(result.metadata.blobs[kMetadataExif]),
                      keep ? orientation : 1);
        }
    }
}

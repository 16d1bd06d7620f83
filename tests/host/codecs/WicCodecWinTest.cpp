// The system's decoders (Windows Imaging Component) as the decoders of last resort: a GIF, which
// the build's own codecs do not read, decodes to its palette's colours and transparency through
// them, and through the command line; files of the build's own formats stay with its codecs.
#include "codecs/WicCodecWin.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "codecs/ImageFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
void PutLittleEndian16(std::vector<uint8_t>* bytes, uint32_t value) {
    bytes->push_back(uint8_t(value & 0xFF));
    bytes->push_back(uint8_t(value >> 8));
}

// A GIF of four palette colours, with `frames` copies of the image. Its LZW data sends a clear
// code before every pixel, so that each code is a literal index of 3 bits and no decoder's
// table (nor its code width) ever grows.
std::vector<uint8_t> EncodeFourColourGif(int32_t width, int32_t height,
                                         const uint8_t (&palette)[4][3],
                                         const std::vector<uint8_t>& indices, int transparent,
                                         int frames) {
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    PutLittleEndian16(&file, uint32_t(width));
    PutLittleEndian16(&file, uint32_t(height));
    // A global table of 2^(1 + 1) colours, 2 bits of colour resolution.
    file.insert(file.end(), {0x91, 0, 0});
    for (const auto& colour : palette)
        file.insert(file.end(), colour, colour + 3);
    std::vector<uint8_t> data;
    uint32_t bits = 0, count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            data.push_back(uint8_t(bits & 0xFF));
    };
    const uint32_t clear = 4, end = 5;
    for (uint8_t index : indices) {
        put(clear);
        put(index);
    }
    put(end);
    if (count > 0)
        data.push_back(uint8_t(bits & 0xFF));
    for (int frame = 0; frame < frames; ++frame) {
        if (transparent >= 0)
            file.insert(file.end(), {0x21, 0xF9, 4, 0x01, 0, 0, uint8_t(transparent), 0});
        file.push_back(0x2C);
        PutLittleEndian16(&file, 0);
        PutLittleEndian16(&file, 0);
        PutLittleEndian16(&file, uint32_t(width));
        PutLittleEndian16(&file, uint32_t(height));
        file.push_back(0);
        file.push_back(2); // the least code size
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t length = std::min<size_t>(255, data.size() - at);
            file.push_back(uint8_t(length));
            file.insert(file.end(), data.begin() + long(at), data.begin() + long(at + length));
        }
        file.push_back(0);
    }
    file.push_back(0x3B);
    return file;
}

const uint8_t kPalette[4][3] = {{200, 30, 10}, {0, 128, 255}, {17, 250, 99}, {255, 255, 255}};
// 5 x 3, no two rows alike, no row a mirror of another.
const std::vector<uint8_t> kIndices = {0, 1, 2, 3, 0, 1, 1, 2, 0, 0, 3, 2, 1, 0, 3};

HostImage PaletteImage(int transparent) {
    HostImage image{5, 3, transparent >= 0 ? 4 : 3, {}};
    for (uint8_t index : kIndices) {
        image.pixels.insert(image.pixels.end(), kPalette[index], kPalette[index] + 3);
        if (transparent >= 0)
            image.pixels.push_back(index == transparent ? 0 : 255);
    }
    return image;
}
} // namespace

TEST(WicCodecWinTest, AGifDecodesToItsPaletteColoursAndTransparency) {
    const struct {
        const char* what;
        int transparent;
        int frames;
        std::vector<std::string> notes;
    } cases[] = {
        {"opaque", -1, 1, {}},
        {"index 2 transparent", 2, 1, {}},
        {"two frames", -1, 2, {"frames after the first dropped (1 of them)"}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> gif = EncodeFourColourGif(5, 3, kPalette, kIndices, c.transparent,
                                                       c.frames);
        ASSERT_EQ(CodecForBytes(gif.data(), gif.size()), &g_systemCodec) << c.what;
        ImageHeader header{};
        ASSERT_TRUE(IsDone(ReadImageHeader(gif, &header))) << c.what;
        EXPECT_EQ(header.width, 5) << c.what;
        EXPECT_EQ(header.height, 3) << c.what;
        EXPECT_EQ(header.channels, c.transparent >= 0 ? 4 : 3) << c.what;
        std::string reason;
        DecodedImage decoded = DecodeOrNone(gif, &reason);
        ASSERT_EQ(decoded.format, kImageFormatSystem) << c.what << ": " << reason;
        HostImage want = PaletteImage(c.transparent);
        EXPECT_EQ(decoded.image.channels, want.channels) << c.what;
        EXPECT_EQ(decoded.image.pixels, want.pixels) << c.what;
        EXPECT_EQ(decoded.notes, c.notes) << c.what;
    }
}

TEST(WicCodecWinTest, TheBuildsOwnFormatsStayWithItsCodecs) {
    std::mt19937 random(3);
    HostImage image = MakeRandomHostImage(6, 4, 3, random);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        ImageFormat format;
    } cases[] = {
        {"PNG", PlainPngOf(image), kImageFormatPng},
        {"TGA", EncodePlainTga(image), kImageFormatTga},
        {"TIFF", EncodePlainTiff(image, 0, {}), kImageFormatTiff},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_systemCodec.isA(c.file.data(), c.file.size()), 0) << c.what;
        const ImageCodec* codec = CodecForBytes(c.file.data(), c.file.size());
        ASSERT_NE(codec, nullptr) << c.what;
        EXPECT_EQ(codec->format, c.format) << c.what;
    }
    // Nothing any decoder takes is no image, with the build's own formats named.
    std::vector<uint8_t> noise(64);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    EXPECT_EQ(g_systemCodec.isA(noise.data(), noise.size()), 0);
    // No output format is the system's: the decoders have no encoder beside them.
    EXPECT_EQ(ImageFormatForName("a.gif"), kImageFormatNone);
}

TEST(WicCodecWinTest, AGifIsFilteredThroughTheCommandLineAsItsPixelsAre) {
    TemporaryFolder folder;
    std::string gif = folder.directory + "in.gif", png = folder.directory + "in.png";
    WriteFileBytesAt(gif, EncodeFourColourGif(5, 3, kPalette, kIndices, 2, 1));
    WriteFileBytesAt(png, PlainPngOf(PaletteImage(2)));
    for (const std::string& input : {gif, png}) {
        HostRun run = RunHost({"apply", input, "-o", input + ".out.png", "--settings-dir",
                               folder.directory, "--quiet"});
        EXPECT_EQ(run.status, 0) << input << ": " << run.err;
    }
    EXPECT_EQ(ReadFileBytesAt(gif + ".out.png"), ReadFileBytesAt(png + ".out.png"));
}

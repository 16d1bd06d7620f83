// Shared by the host's tests: image files written independently of the host's codecs (a plain
// PNG encoder for 8 and 16 bits), the expected result of a run in any channel layout, an
// in-process run of orbelune with its output captured, and folder listings.
#pragma once

#include "codecs/ImageFile.h"
#include "settings/SettingsRecord.h"
#include "support/TestSupport.h"
#include "system/HostSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A PNG file with stored (uncompressed) deflate blocks; samples are row-major, interleaved,
// one value per sample (0 ... 255 for 8 bits, 0 ... 65535 for 16 bits).
std::vector<uint8_t> EncodePlainPng(int32_t width, int32_t height, int32_t channels,
                                    int32_t bitDepth, const std::vector<uint16_t>& samples);

// A chunk of a hand-made PNG file.
struct PngChunkBytes {
    std::string type; // four letters
    std::vector<uint8_t> data;
};

// The bytes as a zlib stream of stored (uncompressed) deflate blocks, as PNG chunks hold them.
std::vector<uint8_t> StoredZlibStream(const std::vector<uint8_t>& raw);

// IHDR's 13 bytes: size, depth, colour type, and deflate, adaptive filtering, this interlacing.
std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                          uint8_t interlace = 0);

// A PNG file from its 13 header bytes, the chunks that go before the image data (PLTE, tRNS,
// metadata), and the scanlines as the image data holds them (each with its filter byte, in
// pass order for interlaced files), stored without compression.
std::vector<uint8_t> EncodeRawPng(const std::vector<uint8_t>& header,
                                  const std::vector<PngChunkBytes>& chunks,
                                  const std::vector<uint8_t>& scanlines);
// An uncompressed TGA of an 8-bit image, rows top-down: grey (type 3, 8 bits), grey with alpha
// (type 3, 16 bits with 8 alpha bits, as some programs write it), RGB and RGB with alpha
// (type 2, 24 and 32 bits, stored blue first).
std::vector<uint8_t> EncodePlainTga(const HostImage& image);

// The image with grey widened to three equal bytes (alpha kept): how a file that stores grey as
// colour reads back.
HostImage WithColourChannels(const HostImage& image);

// A PNG file that has its header and nothing else: the signature, IHDR for 8-bit samples of
// this size and layout, and IEND. Any decoder that reads beyond the header finds no pixel data.
std::vector<uint8_t> EncodePngHeaderOnly(int32_t width, int32_t height, int32_t channels);

// Random 8-bit samples; alpha channels get distinct values too.
HostImage MakeRandomHostImage(int32_t width, int32_t height, int32_t channels,
                              std::mt19937& random);

// The PNG of an 8-bit image, written by EncodePlainPng.
std::vector<uint8_t> PlainPngOf(const HostImage& image);

// The same with the colour profile in an iCCP chunk.
std::vector<uint8_t> PlainPngWithProfile(const HostImage& image,
                                         const std::vector<uint8_t>& profile);

// The bytes of a text, zero bytes in it included.
std::vector<uint8_t> TextBytes(const std::string& text);

// Writes over the first 132 bytes of `profile` (which holds at least that many) a colour
// profile header other programs take: its size, version 2.1, a display profile of RGB to XYZ,
// the signature and the D50 illuminant, and no tags.
void WriteProfileHeader(std::vector<uint8_t>* profile);

// Metadata as a photograph carries it: a made-up profile of this size, EXIF holding this
// orientation and a few more bytes, and a short XMP packet with a non-ASCII letter.
ImageMetadata MakeSomeMetadata(size_t profileSize, int32_t orientation, std::mt19937& random);

// One directory entry of a hand-made TIFF: its value as the file holds it (inline when four
// bytes or fewer).
struct TiffTag {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;
};

// An uncompressed RGB TIFF in either byte order: the strip after the header, then one directory
// with the image's own tags and these (in tag order with them), the longer values after it.
std::vector<uint8_t> EncodePlainTiff(const HostImage& image, int bigEndian,
                                     const std::vector<TiffTag>& extra);

// What orbelune must produce: the reference filter on the 3-byte form of each pixel (grey
// repeated three times), grey taken back from the equal bytes, alpha unchanged.
HostImage ExpectedFilterResult(const HostImage& source, const ReliefSettings& settings);

// The outcome of one in-process run of orbelune.
struct HostRun {
    int status;
    std::string out;
    std::string err;
};

// Runs orbelune with these arguments (the program name is added), as if stderr were a terminal
// when `terminal` is 1.
HostRun RunHost(const std::vector<std::string>& arguments, int terminal = 0);

// The names in a folder, sorted (no "." or "..").
std::vector<std::string> ListFolder(const std::string& folder);

// Passes when the status is done; fails with the status's reason otherwise, for
// ASSERT_TRUE(IsDone(...)).
::testing::AssertionResult IsDone(const HostStatus& status);

// Sets (or, with null, removes) an environment variable for this process.
void SetEnvironmentValue(const char* name, const char* value);

// Windows: the user's roaming application data folder as the system names it, in UTF-8 (empty
// elsewhere).
std::string RoamingApplicationDataFolder();

// Loads an image file with the host's decoder; fails the test when it cannot.
HostImage LoadImageFile(const std::string& path);

// The reason given for a file no codec of the build takes: "not a PNG, JPEG, TIFF, WebP, BMP or
// TGA image", the same in every build.
std::string NotAnImageReason();

// The file decoded, or with format kImageFormatNone and the reason when it cannot be.
DecodedImage DecodeOrNone(const std::vector<uint8_t>& file, std::string* reason);

// Runs of the program in a fresh folder, with a settings folder of their own in it.
class RunFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings = folder.directory + "settings";
        ASSERT_TRUE(IsDone(CreateFolderPath(settings)));
    }
    std::string Path(const std::string& name) {
        return folder.directory + name;
    }
    TemporaryFolder folder;
    std::string settings;
};

// Image files as the host reads and writes them: PNG, JPEG, BMP and TGA through the stb codecs,
// held in memory as 8-bit samples with the file's own channel layout (grey, grey with alpha,
// RGB, RGB with alpha). The plug-in never sees this layout; FilterRun converts each row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded image: rows top-down, samples interleaved, no padding.
struct HostImage {
    int32_t width;
    int32_t height;
    int32_t channels; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    std::vector<uint8_t> pixels;
};

enum ImageFormat {
    kImageFormatNone,
    kImageFormatPng,
    kImageFormatJpeg,
    kImageFormatBmp,
    kImageFormatTga
};

// "PNG", "JPEG", "BMP", "TGA" (or "unknown").
const char* ImageFormatName(ImageFormat format);

// "grey", "grey with alpha", "RGB", "RGB with alpha".
const char* ChannelLayoutName(int32_t channels);

// The format a file name asks for by its extension (.png, .jpg, .jpeg, .bmp, .tga, any case).
ImageFormat ImageFormatForName(const std::string& path);

struct DecodedImage {
    HostImage image;
    ImageFormat format;
    int reducedFromSixteenBits; // 1 when 16-bit samples were rounded to 8 bits
};

// The most bytes the decoded samples of one image may take unless the user allows more: 4 GiB.
constexpr uint64_t kDefaultMemoryLimit = uint64_t{4} << 30;

// Decodes a whole file. Before any pixel buffer is obtained, the header must declare pixels the
// file can hold (BMP and TGA without compression, and the least run-length data) and that fit
// `memoryLimit` bytes once decoded. On failure returns 0 with a reason: "not a PNG, JPEG, BMP or
// TGA image", "corrupt PNG image (...)", "truncated BMP image (...)", "... is not supported",
// "... more than the memory limit ..." or "out of memory".
int DecodeImageWithin(const std::vector<uint8_t>& file, uint64_t memoryLimit, DecodedImage* decoded,
                      std::string* reason);

// DecodeImageWithin with the default memory limit.
int DecodeImage(const std::vector<uint8_t>& file, DecodedImage* decoded, std::string* reason);

// The nearest 8-bit sample to a 16-bit one.
uint8_t ReduceSampleTo8Bits(uint16_t sample);

// 1 when writing this layout in this format loses the alpha channel (JPEG keeps none).
int FormatDropsAlpha(ImageFormat format, int32_t channels);

// Encodes the image; quality (1 ... 100) applies to JPEG only. Grey stays grey in PNG and TGA;
// BMP stores grey as RGB, and BMP and TGA store grey with alpha as RGB with alpha (the form
// other programs read). 0 with a reason when out of memory.
int EncodeImage(const HostImage& image, ImageFormat format, int32_t quality,
                std::vector<uint8_t>* file, std::string* reason);

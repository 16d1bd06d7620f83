// The codec interface: one record of functions per file format (sniff the bytes, read the
// header without decoding pixels, load, save). Each format lives in its own file; the build's
// codec list (ImageCodecs.cpp, ImageCodecsWin.cpp) says which record serves which format.
#pragma once

#include "ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a file says about itself before any pixel is decoded.
struct ImageHeader {
    int32_t width;
    int32_t height;
    int32_t channels;      // the layout load will give: 1 grey ... 4 RGB with alpha
    int32_t bitsPerSample; // as stored: 1, 2, 4, 8 or 16 (load always gives 8)
    int32_t orientation;   // as stored (EXIF or TIFF tag), 1 when the file states none
};

// How an encoder is asked to work. Each format reads what applies to it and ignores the rest.
struct EncoderSettings {
    int32_t quality;     // 1 ... 100: JPEG and lossy WebP
    int32_t compression; // 0 ... 9: PNG and TIFF's deflate
    int lossless;        // 1: WebP lossless
};

// The defaults the command line names in its help.
constexpr int32_t kDefaultEncoderQuality = 90;
// Level 2 deflates a photograph faster than most tools write PNG and still smaller than they do.
constexpr int32_t kDefaultEncoderCompression = 2;
constexpr EncoderSettings kDefaultEncoderSettings = {kDefaultEncoderQuality,
                                                     kDefaultEncoderCompression, 0};

// One format. Every function returns 1 on success; on failure 0 with a one-line reason that
// names the format ("corrupt PNG image (...)", "truncated TIFF image", "out of memory").
struct ImageCodec {
    ImageFormat format;
    // 1 when these leading bytes (all of a short file) can only be this format. TGA has no
    // signature; its codec is tried last and answers 0 here.
    int (*isA)(const uint8_t* bytes, size_t size);
    // Size, layout, depth and orientation, without decoding a pixel or allocating for one.
    int (*readHeader)(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason);
    // The whole image as 8-bit samples, its metadata blobs byte for byte, the stored
    // orientation, and notes on anything converted or dropped on the way.
    int (*load)(const uint8_t* bytes, size_t size, DecodedImage* decoded, std::string* reason);
    // Encodes the image with its metadata; SaveImage hands it only the kinds it holds (see
    // holds). Appends nothing to notes unless the encoder itself had to leave something out.
    int (*save)(const HostImage& image, const ImageMetadata& metadata,
                const EncoderSettings& settings, std::vector<uint8_t>* file,
                std::vector<std::string>* notes, std::string* reason);
    // Bit (1 << kind) for each MetadataKind the saver writes byte for byte; TIFF holds EXIF
    // entry for entry instead, as directories of the file (ExifDirectories.h).
    uint32_t holds;
    // 1 when the saver writes an orientation other than 1 (as an EXIF blob or the format's tag).
    int holdsOrientation;
};

// The codec this build uses for a format; null when the build has none for it.
const ImageCodec* CodecForFormat(ImageFormat format);

// The codec whose isA accepts the bytes, else the one for formats without a signature (TGA);
// null when the build has none.
const ImageCodec* CodecForBytes(const uint8_t* bytes, size_t size);

// The build's codecs in the order their signatures are tested; the one without a signature
// (TGA) comes last. Defined by the build's codec list (ImageCodecs.cpp or ImageCodecsWin.cpp).
extern const ImageCodec* const g_imageCodecs[];
extern const size_t g_imageCodecCount;

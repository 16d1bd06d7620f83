// The codec interface: one record of functions per file format (sniff the bytes, read the
// header without decoding pixels, load, save). Each format lives in its own file; the build's
// codec list (ImageCodecs.cpp) says which record serves which format.
#pragma once

#include "codecs/ImageFile.h"
#include "system/HostStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a file says about itself before any pixel is decoded.
struct ImageHeader {
    int32_t width;
    int32_t height;
    int32_t channels;      // the layout load will give: 1 grey ... 4 RGB with alpha
    int32_t bitsPerSample; // as stored: 1, 2, 4, 8 or 16 (load gives 8, see loadKeepingDepth)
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

// Where an encoder's bytes go as they are made: a growing vector (see AppendToVector) or a file
// being written. `take` returns 1, or 0 when the bytes cannot be kept (out of memory); a file's
// own write failures are kept by the file and not reported here, so the encoder goes on.
struct EncodedSink {
    int (*take)(void* target, const uint8_t* bytes, size_t size);
    void* target;
    // Writes bytes over ones already taken, from `offset` on, for an encoder that goes back to
    // fill in offsets (TIFF); returns as take does. Null when the sink cannot: such an encoder
    // then makes its file in memory and hands it over whole.
    int (*place)(void* target, uint64_t offset, const uint8_t* bytes, size_t size) = nullptr;
};

// A sink appending to *file (CodecSupport.h's AppendEncodedBytes).
EncodedSink SinkIntoVector(std::vector<uint8_t>* file);

// Each codec's own state while it reads or writes rows.
struct RowDecoder;
struct RowEncoder;

// The rows of a file one at a time, top to bottom, for formats whose libraries read and write
// them so: a streamed run holds a few rows instead of the image. What comes out is exactly what
// load and save give, row for row, byte for byte, note for note. Each function's status is the
// one load or save would give at that point.
struct ImageRowCodec {
    // Reads everything load gives except the pixels: decoded->image gets the size and layout
    // with no pixels, and the metadata, notes and reducedFromSixteenBits are final. Done with
    // *decoder to end with endDecoding; or done with *decoder left null when this file must be
    // loaded whole (interlaced rows, tiles, metadata after the image data), with nothing to end.
    HostStatus (*startDecoding)(const uint8_t* bytes, size_t size, DecodedImage* decoded,
                                RowDecoder** decoder);
    // The next row, in decoded->image's layout.
    HostStatus (*decodeRow)(RowDecoder* decoder, uint8_t* row);
    // After the last row: what load checks once the pixels are in.
    HostStatus (*finishDecoding)(RowDecoder* decoder);
    void (*endDecoding)(RowDecoder* decoder);
    // Starts writing an image of this size and layout (its pixels unused) with the metadata, as
    // save does: the same notes, then the same bytes into the sink. Done with *encoder to end
    // with endEncoding.
    HostStatus (*startEncoding)(const HostImage& shape, const ImageMetadata& metadata,
                                const EncoderSettings& settings, EncodedSink sink,
                                std::vector<std::string>* notes, RowEncoder** encoder);
    // The next row, in the image's layout.
    HostStatus (*encodeRow)(RowEncoder* encoder, const uint8_t* row);
    // After the last row: the end of the file, into the sink.
    HostStatus (*finishEncoding)(RowEncoder* encoder);
    void (*endEncoding)(RowEncoder* encoder);
};

// One format. A failed status has a one-line reason that names the format ("corrupt PNG image
// (...)", "truncated TIFF image"); running out of memory is its own kind.
struct ImageCodec {
    ImageFormat format;
    // 1 when these leading bytes (all of a short file) can only be this format. TGA has no
    // signature; its codec is tried last and answers 0 here.
    int (*isA)(const uint8_t* bytes, size_t size);
    // Size, layout, depth and orientation, without decoding a pixel or allocating for one.
    HostStatus (*readHeader)(const uint8_t* bytes, size_t size, ImageHeader* header);
    // The whole image as 8-bit samples, its metadata blobs byte for byte, the stored
    // orientation, and notes on anything converted or dropped on the way.
    HostStatus (*load)(const uint8_t* bytes, size_t size, DecodedImage* decoded);
    // Encodes the image with its metadata; SaveImage hands it only the kinds it holds (see
    // holds), and 16-bit samples only when the codec keeps them (loadKeepingDepth). Appends
    // nothing to notes unless the encoder itself had to leave something out.
    HostStatus (*save)(const HostImage& image, const ImageMetadata& metadata,
                       const EncoderSettings& settings, std::vector<uint8_t>* file,
                       std::vector<std::string>* notes);
    // Bit (1 << kind) for each MetadataKind the saver writes byte for byte; TIFF holds EXIF
    // entry for entry instead, as directories of the file (ExifDirectories.h).
    uint32_t holds;
    // 1 when the saver writes an orientation other than 1 (as an EXIF blob or the format's tag).
    int holdsOrientation;
    // Row by row reading and writing; null for formats read and written whole only.
    const ImageRowCodec* rows = nullptr;
    // load, with 16-bit samples kept at 16 bits (HostImage::sampleBytes 2) where the file has
    // them; save then writes them at 16 bits. Null for formats (and builds) that hold 8 bits.
    HostStatus (*loadKeepingDepth)(const uint8_t* bytes, size_t size,
                                   DecodedImage* decoded) = nullptr;
};

// The codec this build uses for a format; null when the build has none for it.
const ImageCodec* CodecForFormat(ImageFormat format);

// The codec whose isA accepts the bytes, else the one for formats without a signature (TGA);
// null when the build has none.
const ImageCodec* CodecForBytes(const uint8_t* bytes, size_t size);

// The build's codecs in the order their signatures are tested; the one without a signature
// (TGA) comes last. Defined by the build's codec list (ImageCodecs.cpp).
extern const ImageCodec* const g_imageCodecs[];
extern const size_t g_imageCodecCount;

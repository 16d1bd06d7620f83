// Image files as the host reads and writes them, through the build's codecs (ImageCodec.h):
// held in memory as 8-bit samples with the file's own channel layout (grey, grey with alpha,
// RGB, RGB with alpha), with the file's metadata beside them as blobs. The plug-in never sees
// this layout; FilterRun converts each row.
#pragma once

#include "image/Image.h"
#include "system/HostStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format a file name asks for by its extension (.png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff,
// .webp, any case); none when this build has no codec for it.
ImageFormat ImageFormatForName(const std::string& path);

// The formats this build reads and writes, in its codecs' order: "PNG, JPEG, TIFF, WebP, BMP or
// TGA".
std::string ImageFormatsText();

// The extensions this build writes: ".png, .jpg, .jpeg, .tif, .tiff, .webp, .bmp or .tga".
std::string WritableExtensionsText();

// 1 when the format stores a grey image as RGB (it has no grey form, or others read only that).
int FormatStoresGreyAsColour(ImageFormat format);

// The formats this build writes that store grey as RGB, in its codecs' order: "WebP and BMP".
std::string GreyAsColourFormatsText();

// 1 when a file's first bytes (a few hundred suffice) are the start of an image this build
// reads: a signature a codec knows, or a header the format without one accepts.
int IsImageFileStart(const std::vector<uint8_t>& start);

// What a file says about itself before any pixel is decoded (ImageCodec.h).
struct ImageHeader;

// Finds the file's codec by its bytes and reads the header alone, without decoding a pixel; a
// BMP or TGA must hold the pixels it declares (see HeaderLimits.h). Fails as DecodeImage does
// for a file whose header it cannot read.
HostStatus ReadImageHeader(const std::vector<uint8_t>& file, ImageHeader* header);
HostStatus ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header);

// The most bytes the decoded samples of one image may take unless the user allows more: 4 GiB.
constexpr uint64_t kDefaultMemoryLimit = uint64_t{4} << 30;

// Done when the samples a header declares fit `memoryLimit` bytes; else failed with the reason
// "W x H pixels decode to N bytes, more than the memory limit of M bytes (--max-memory)".
HostStatus CheckSamplesFitMemoryLimit(const ImageHeader& header, uint64_t memoryLimit);

// Decodes a whole file: finds its codec by its bytes, reads and checks the header (the pixels
// it declares must fit the file and `memoryLimit`), then the pixels. Fails with a reason such
// as "not a PNG, JPEG, TIFF, WebP, BMP or TGA image", "corrupt PNG image (...)", "truncated BMP
// image (...)", "... are not supported (...)" or "... more than the memory limit ...", or as out
// of memory.
HostStatus DecodeImageWithin(const std::vector<uint8_t>& file, uint64_t memoryLimit,
                             DecodedImage* decoded);
HostStatus DecodeImageWithin(const uint8_t* bytes, size_t size, uint64_t memoryLimit,
                             DecodedImage* decoded);

// DecodeImageWithin keeping 16-bit samples at 16 bits (HostImage::sampleBytes 2) where the
// format's codec can (FormatKeepsSixteenBits); everything else as DecodeImageWithin gives it.
HostStatus DecodeImageKeepingDepth(const std::vector<uint8_t>& file, uint64_t memoryLimit,
                                   DecodedImage* decoded);
HostStatus DecodeImageKeepingDepth(const uint8_t* bytes, size_t size, uint64_t memoryLimit,
                                   DecodedImage* decoded);

// 1 when this build reads and writes the format's 16-bit samples at 16 bits (natively PNG and
// TIFF).
int FormatKeepsSixteenBits(ImageFormat format);

// Rounds 16-bit samples to the nearest 8-bit ones in place; 8-bit images stay as they are.
void ReduceImageTo8Bits(HostImage* image);

// DecodeImageWithin with the default memory limit.
HostStatus DecodeImage(const std::vector<uint8_t>& file, DecodedImage* decoded);

// The nearest 8-bit sample to a 16-bit one.
uint8_t ReduceSampleTo8Bits(uint16_t sample);

// 1 when writing this layout in this format loses the alpha channel (JPEG keeps none).
int FormatDropsAlpha(ImageFormat format, int32_t channels);

// Encodes the image without metadata; quality (1 ... 100) applies to JPEG only, the other
// settings are the defaults. Grey stays grey in PNG and TGA; BMP stores grey as RGB, and BMP
// and TGA store grey with alpha as RGB with alpha (the form other programs read).
HostStatus EncodeImage(const HostImage& image, ImageFormat format, int32_t quality,
                       std::vector<uint8_t>* file);

struct EncoderSettings;

// Done when the format can hold an image of this size; else failed with the reason "W x H
// pixels is too large for WebP (at most 16383 pixels a side)". Asked of the upright size before
// the input is decoded.
HostStatus CheckOutputTakesSize(ImageFormat format, int64_t width, int64_t height);

// Encodes the image with the metadata the format holds. `notes` receives one line for what the
// format could not hold (see DescribeDroppedMetadata) and any the encoder adds.
HostStatus SaveImage(const HostImage& image, const ImageMetadata& metadata, ImageFormat format,
                     const EncoderSettings& settings, std::vector<uint8_t>* file,
                     std::vector<std::string>* notes);

struct ImageRowCodec;
struct RowDecoder;
struct RowEncoder;
struct EncodedSink;

// 1 when this build reads and writes the format row by row (ImageCodec.h's ImageRowCodec).
int FormatStreamsRows(ImageFormat format);

// DecodeImageWithin's reading for a streamed run, on a file whose header has been read and
// checked (ReadImageHeader, CheckSamplesFitMemoryLimit): everything but the pixels into decoded,
// and the decoder that gives them row by row. Done with *decoder null when the file must be
// decoded whole (DecodeImageWithin); failed as DecodeImageWithin fails. `file` must outlive the
// decoder.
HostStatus StartDecodingRows(const std::vector<uint8_t>& file, DecodedImage* decoded,
                             const ImageRowCodec** reader, RowDecoder** decoder);
HostStatus StartDecodingRows(const uint8_t* bytes, size_t size, DecodedImage* decoded,
                             const ImageRowCodec** reader, RowDecoder** decoder);

// SaveImage's start for a streamed run, for a format that streams rows: the same notes, then the
// encoder the rows go to, writing the same bytes into the sink. The encoder may keep referring
// to the metadata it was given, which is `metadata` or the copy made in `held`: both must
// outlive the encoder.
HostStatus StartSavingRows(const HostImage& shape, const ImageMetadata& metadata,
                           ImageFormat format, const EncoderSettings& settings, EncodedSink sink,
                           ImageMetadata* held, std::vector<std::string>* notes,
                           const ImageRowCodec** writer, RowEncoder** encoder);

// The note for metadata the format cannot hold ("EXIF and XMP dropped (BMP holds neither)"),
// empty when nothing is lost.
std::string DescribeDroppedMetadata(ImageFormat format, const ImageMetadata& metadata);

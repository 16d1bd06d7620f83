// The host's shared vocabulary: a decoded image held as 8-bit (or, natively, 16-bit) samples
// in the file's own channel layout, the formats, the metadata blobs a file carries beside its pixels, and their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded image: rows top-down, samples interleaved, no padding.
struct HostImage {
    int32_t width;
    int32_t height;
    int32_t channels; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    std::vector<uint8_t> pixels;
    int32_t sampleBytes = 1; // 2: 16-bit samples, each in this machine's byte order
};

// Bytes per pixel and per row.
inline size_t PixelBytes(const HostImage& image) {
    return size_t(image.channels) * size_t(image.sampleBytes);
}
inline size_t RowBytes(const HostImage& image) {
    return size_t(image.width) * PixelBytes(image);
}

enum ImageFormat {
    kImageFormatNone,
    kImageFormatPng,
    kImageFormatJpeg,
    kImageFormatBmp,
    kImageFormatTga,
    kImageFormatTiff,
    kImageFormatWebp,
    kImageFormatSystem // read by the system's decoders (Windows build), never written
};

// "PNG", "JPEG", "BMP", "TGA", "TIFF", "WebP", "system-decoded" (or "unknown").
const char* ImageFormatName(ImageFormat format);

// "grey", "grey with alpha", "RGB", "RGB with alpha".
const char* ChannelLayoutName(int32_t channels);

// The metadata blobs a file can carry, each exactly as the file stores it.
enum MetadataKind {
    kMetadataIccProfile, // the ICC colour profile
    kMetadataExif,       // EXIF as a TIFF structure ("II*\0" or "MM\0*"), no "Exif\0\0" prefix
    kMetadataXmp,        // the XMP packet
    kMetadataKindCount
};

// "ICC profile", "EXIF", "XMP".
const char* MetadataKindName(MetadataKind kind);

// How many pixels a file says go in a unit of length (JFIF's density, PNG's pHYs, TIFF's
// resolution tags), for printing.
enum ResolutionUnit { kResolutionNone, kResolutionPerInch, kResolutionPerCentimetre };

struct ImageResolution {
    double x = 0, y = 0;                   // pixels per unit, along the rows and down the columns
    ResolutionUnit unit = kResolutionNone; // kResolutionNone: the file states none (or an
                                           // aspect ratio only)
};

struct ImageMetadata {
    std::vector<uint8_t> blobs[kMetadataKindCount]; // empty: the file has none of this kind
    int32_t orientation; // 1 ... 8 as in EXIF; 1 upright (the file states none, or it was reset)
    ImageResolution resolution;                 // none unless a decoder sets it
    std::vector<std::vector<uint8_t>> comments; // a JPEG's comment (COM) segments, in file order
};

struct DecodedImage {
    HostImage image;
    ImageFormat format;
    int reducedFromSixteenBits;     // 1 when 16-bit samples were rounded to 8 bits
    ImageMetadata metadata;         // orientation: the value as stored, even outside 1 ... 8
    std::vector<std::string> notes; // what the decoder converted or dropped, one line each
    // Set by the caller before decoding: the most the image and the decoder's own buffers may
    // take together (--max-memory); 0 for the default limit.
    uint64_t memoryLimit = 0;
};

// The bytes each image format starts with, checked in one place for every codec and every
// metadata reader: PNG, JPEG, TIFF (both byte orders, classic and BigTIFF), WebP, BMP, and GIF
// (which only the page's browser decodes). TGA has no signature; its codec takes what no other
// claims.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kPngSignatureSize = 8;
extern const uint8_t kPngSignature[kPngSignatureSize];

int IsPngSignature(const uint8_t* bytes, size_t size);

// SOI (0xFF 0xD8) alone: where a JPEG's markers start.
int HasJpegStartOfImage(const uint8_t* bytes, size_t size);
// SOI and the 0xFF of the marker after it: what a JPEG file starts with.
int IsJpegSignature(const uint8_t* bytes, size_t size);

// The version a TIFF header states: 42 for classic TIFF, 43 for BigTIFF, after "II" (little
// endian) or "MM" (big endian); 0 when the bytes start no TIFF. *bigEndian is set when not 0.
int ReadTiffSignature(const uint8_t* bytes, size_t size, int* bigEndian);
// "II*\0" or "MM\0*": classic TIFF in either byte order.
int IsClassicTiffSignature(const uint8_t* bytes, size_t size);
// Classic TIFF or BigTIFF, in either byte order.
int IsAnyTiffSignature(const uint8_t* bytes, size_t size);

// "RIFF", a size, "WEBP".
int IsWebpSignature(const uint8_t* bytes, size_t size);

// "BM".
int IsBmpSignature(const uint8_t* bytes, size_t size);

// "GIF87a" or "GIF89a".
int IsGifSignature(const uint8_t* bytes, size_t size);

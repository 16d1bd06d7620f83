// EXIF as JPEG, PNG and WebP files store it: a TIFF structure behind an "Exif\0\0" prefix, which
// the host drops, keeping the TIFF structure alone; in JPEG, in an APP1 segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// 1 when the bytes begin with the JPEG-style "Exif\0\0" prefix in front of a TIFF structure.
int HasExifPrefix(const uint8_t* bytes, size_t size);
// A JPEG segment (its marker's code and payload) that holds EXIF: APP1 with that prefix.
int IsJpegExifSegment(uint8_t code, const uint8_t* payload, size_t size);

// The bytes with a leading "Exif\0\0" taken off: the form the host keeps.
std::vector<uint8_t> ExifWithoutPrefix(const uint8_t* bytes, size_t size);

// Small pieces every native codec needs: growing an encoded file with the host's allocator,
// the host's memory in the shape C libraries ask for, and the EXIF blob's "Exif\0\0" prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends bytes to an encoded file, doubling its capacity as it grows. 0, with the file
// unchanged, when memory cannot be had.
int AppendEncodedBytes(std::vector<uint8_t>* file, const void* bytes, size_t size);

// Empties a file and gives it room for this many bytes, so that what is then appended up to
// that size needs no more memory. 0 when memory cannot be had.
int ReserveEncodedBytes(std::vector<uint8_t>* file, size_t capacity);

struct DecodedImage;
struct HostImage;
struct ImageMetadata;
struct EncoderSettings;
struct ImageRowCodec;

// A codec's load made of its row decoder: started, the image's pixels obtained, every row, the
// end. Its results are those of the row functions, so a streamed run and the load agree.
int LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                    DecodedImage* decoded, std::string* reason);

// A codec's save made of its row encoder, into the file; the file is left empty on failure.
int SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                    const ImageMetadata& metadata, const EncoderSettings& settings,
                    std::vector<uint8_t>* file, std::vector<std::string>* notes,
                    std::string* reason);

// calloc through the host's allocator.
void* ObtainClearedHostMemory(size_t count, size_t size);

// 1 when the bytes begin with the JPEG-style "Exif\0\0" prefix in front of a TIFF structure.
int HasExifPrefix(const uint8_t* bytes, size_t size);

// The bytes with a leading "Exif\0\0" taken off: the form the host keeps.
std::vector<uint8_t> ExifWithoutPrefix(const uint8_t* bytes, size_t size);

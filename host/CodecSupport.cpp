// Helpers shared by the native codecs.
#include "CodecSupport.h"

#include "HostMemory.h"
#include "ImageCodec.h"

#include <cstring>
#include <new>

// Collects encoded bytes in a growing vector, prepares cleared memory and EXIF bytes, and drives a
// codec's row functions over a whole image. In a save, the encoder's output passes through the
// sink into this function; in a load, rows are decoded straight into the image's pixels. The
// vector helpers turn a failed allocation into a 0 result.
int AppendEncodedBytes(std::vector<uint8_t>* file, const void* bytes, size_t size) {
    if (size == 0)
        return 1;
    size_t grown = file->size() + size;
    if (grown > file->capacity()) {
        // A full 65536-byte file that gains 10 bytes grows to 131072; one that gains 200000 grows
        // to exactly 265536.
        size_t capacity = file->capacity() * 2;
        if (capacity < grown)
            capacity = grown;
        if (capacity < 65536)
            capacity = 65536;
        if (HostAllocationFailureDue())
            return 0;
        try {
            file->reserve(capacity);
        } catch (...) {
            return 0;
        }
    }
    const auto* start = static_cast<const uint8_t*>(bytes);
    // The capacity already suffices, so this cannot reallocate. The bytes must not lie in the file
    // itself, since the reserve above may have moved it.
    file->insert(file->end(), start, start + size);
    return 1;
}

int ReserveEncodedBytes(std::vector<uint8_t>* file, size_t capacity) {
    file->clear();
    if (HostAllocationFailureDue(capacity))
        return 0;
    try {
        file->reserve(capacity);
    } catch (...) {
        return 0;
    }
    return 1;
}

void* ObtainClearedHostMemory(size_t count, size_t size) {
    // Without this check a wrapped product would yield a block smaller than the caller expects;
    // testing size first avoids dividing by zero.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = ObtainHostMemory(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

int HasExifPrefix(const uint8_t* bytes, size_t size) {
    // The size test comes first so that short input is not read past its end.
    return size >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0;
}

std::vector<uint8_t> ExifWithoutPrefix(const uint8_t* bytes, size_t size) {
    size_t skip = HasExifPrefix(bytes, size) ? 6 : 0;
    return std::vector<uint8_t>(bytes + skip, bytes + size);
}

namespace {
int TakeIntoVector(void* target, const uint8_t* bytes, size_t size) {
    return AppendEncodedBytes(static_cast<std::vector<uint8_t>*>(target), bytes, size);
}
} // namespace

// The sink keeps only the pointer, so the vector must outlive it.
EncodedSink SinkIntoVector(std::vector<uint8_t>* file) {
    return EncodedSink{TakeIntoVector, file};
}

int LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                    DecodedImage* decoded, std::string* reason) {
    RowDecoder* decoder = nullptr;
    // After a failed start endDecoding is not called; after a successful one it runs whether or
    // not a row fails.
    if (rows.startDecoding(bytes, size, decoded, &decoder, reason) != 1)
        return 0;
    HostImage& image = decoded->image;
    size_t stride = size_t(image.width) * size_t(image.channels);
    int loaded = ResizeBytes(&image.pixels, stride * size_t(image.height));
    if (!loaded)
        *reason = "out of memory";
    // The first failure ends the loop with its reason kept, and finishDecoding is then skipped. At
    // one byte per sample, a 10-pixel RGB row takes 30 bytes, so row 2 starts at 60.
    for (int32_t y = 0; loaded && y < image.height; ++y)
        loaded = rows.decodeRow(decoder, image.pixels.data() + size_t(y) * stride, reason);
    if (loaded)
        loaded = rows.finishDecoding(decoder, reason);
    rows.endDecoding(decoder);
    return loaded;
}

int SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                    const ImageMetadata& metadata, const EncoderSettings& settings,
                    std::vector<uint8_t>* file, std::vector<std::string>* notes,
                    std::string* reason) {
    file->clear();
    RowEncoder* encoder = nullptr;
    if (!rows.startEncoding(image, metadata, settings, SinkIntoVector(file), notes, &encoder,
                            reason)) {
        // The encoder may already have sent bytes to the sink before its start failed.
        file->clear();
        return 0;
    }
    size_t stride = size_t(image.width) * size_t(image.channels);
    int saved = 1;
    for (int32_t y = 0; saved && y < image.height; ++y)
        saved = rows.encodeRow(encoder, image.pixels.data() + size_t(y) * stride, reason);
    if (saved)
        saved = rows.finishEncoding(encoder, reason);
    rows.endEncoding(encoder);
    if (!saved)
        file->clear();
    return saved;
}

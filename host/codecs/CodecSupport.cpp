// Helpers shared by the native codecs.
#include "codecs/CodecSupport.h"

#include "system/HostMemory.h"
#include "codecs/ImageCodec.h"

#include <cstring>
#include <new>

namespace {
int TakeIntoVector(void* target, const uint8_t* bytes, size_t size) {
    return AppendEncodedBytes(static_cast<std::vector<uint8_t>*>(target), bytes, size);
}
} // namespace

EncodedSink SinkIntoVector(std::vector<uint8_t>* file) {
    // The sink keeps only a pointer, so the vector must outlive it. place stays null, so an
    // encoder that goes back to fill in offsets has to build its file in memory first.
    return EncodedSink{TakeIntoVector, file};
}

HostStatus LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                           DecodedImage* decoded) {
    RowDecoder* decoder = nullptr;
    HostStatus loaded = rows.startDecoding(bytes, size, decoded, &decoder);
    // A failed start hands out no decoder, so there is nothing to end here.
    if (!StatusIsDone(loaded))
        return loaded;
    HostImage& image = decoded->image;
    // One byte per sample: 640 pixels of 3 channels give 1920 bytes, so row 2 starts at byte 3840.
    // Widening before multiplying keeps the product out of 32-bit arithmetic.
    size_t stride = size_t(image.width) * size_t(image.channels);
    // No early return on failure: the status skips the rows and the finish, yet endDecoding still
    // frees the decoder.
    if (!ResizeBytes(&image.pixels, stride * size_t(image.height)))
        loaded = OutOfMemoryStatus();
    for (int32_t y = 0; StatusIsDone(loaded) && y < image.height; ++y)
        loaded = rows.decodeRow(decoder, image.pixels.data() + size_t(y) * stride);
    if (StatusIsDone(loaded))
        loaded = rows.finishDecoding(decoder);
    rows.endDecoding(decoder);
    return loaded;
}

HostStatus SaveThroughRows(const ImageRowCodec& rows, const HostImage& image,
                           const ImageMetadata& metadata, const EncoderSettings& settings,
                           std::vector<uint8_t>* file, std::vector<std::string>* notes) {
    file->clear();
    RowEncoder* encoder = nullptr;
    HostStatus saved =
        rows.startEncoding(image, metadata, settings, SinkIntoVector(file), notes, &encoder);
    if (!StatusIsDone(saved)) {
        // Starting may already have put header bytes into the sink.
        file->clear();
        return saved;
    }
    size_t stride = RowBytes(image);
    for (int32_t y = 0; StatusIsDone(saved) && y < image.height; ++y)
        saved = rows.encodeRow(encoder, image.pixels.data() + size_t(y) * stride);
    if (StatusIsDone(saved))
        saved = rows.finishEncoding(encoder);
    rows.endEncoding(encoder);
    if (!StatusIsDone(saved))
        file->clear();
    return saved;
}

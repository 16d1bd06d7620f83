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
    return EncodedSink{TakeIntoVector, file};
}

int LoadThroughRows(const ImageRowCodec& rows, const uint8_t* bytes, size_t size,
                    DecodedImage* decoded, std::string* reason) {
    RowDecoder* decoder = nullptr;
    if (rows.startDecoding(bytes, size, decoded, &decoder, reason) != 1)
        return 0;
    HostImage& image = decoded->image;
    size_t stride = size_t(image.width) * size_t(image.channels);
    int loaded = ResizeBytes(&image.pixels, stride * size_t(image.height));
    if (!loaded)
        *reason = "out of memory";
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
        file->clear();
        return 0;
    }
    size_t stride = RowBytes(image);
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

// Helpers shared by the native codecs.
#include "CodecSupport.h"

#include "HostMemory.h"
#include "ImageCodec.h"

#include <cstring>
#include <new>

int AppendEncodedBytes(std::vector<uint8_t>* file, const void* bytes, size_t size) {
    if (size == 0)
        return 1;
    size_t grown = file->size() + size;
    if (grown > file->capacity()) {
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
    file->insert(file->end(), start, start + size);
    return 1;
}

void* ObtainClearedHostMemory(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = ObtainHostMemory(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

int HasExifPrefix(const uint8_t* bytes, size_t size) {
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

EncodedSink SinkIntoVector(std::vector<uint8_t>* file) {
    return EncodedSink{TakeIntoVector, file};
}

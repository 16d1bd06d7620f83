// The "Exif\0\0" prefix of EXIF blobs.
#include "metadata/ExifBlob.h"

#include <cstring>

int HasExifPrefix(const uint8_t* bytes, size_t size) {
    return size >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0;
}

std::vector<uint8_t> ExifWithoutPrefix(const uint8_t* bytes, size_t size) {
    size_t skip = HasExifPrefix(bytes, size) ? 6 : 0;
    return std::vector<uint8_t>(bytes + skip, bytes + size);
}

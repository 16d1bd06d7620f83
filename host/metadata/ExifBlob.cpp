// The "Exif\0\0" prefix of EXIF blobs.
#include "metadata/ExifBlob.h"

#include "bytes/JpegSegments.h"

#include <cstring>

// Compares six bytes only once the length allows it; segment detection and stripping both rest on
// this test.
int HasExifPrefix(const uint8_t* bytes, size_t size) {
    return size >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0;
}

int IsJpegExifSegment(uint8_t code, const uint8_t* payload, size_t size) {
    return code == kJpegApp1 && HasExifPrefix(payload, size);
}

std::vector<uint8_t> ExifWithoutPrefix(const uint8_t* bytes, size_t size) {
    // Unprefixed input is copied whole; a bare prefix gives an empty vector.
    size_t skip = HasExifPrefix(bytes, size) ? 6 : 0;
    return std::vector<uint8_t>(bytes + skip, bytes + size);
}

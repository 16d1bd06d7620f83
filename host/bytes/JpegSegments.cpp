// The ICC profile's chunks among a JPEG's segments.
#include "bytes/JpegSegments.h"

#include <cstring>

// Recognises ICC profile chunks by the start of their payload; the array's twelfth byte is the
// terminating zero, which the comparison includes.
const char kJpegIccSignature[12] = "ICC_PROFILE";

int IsJpegIccChunk(const uint8_t* payload, size_t size) {
    return size >= kJpegIccChunkHeader &&
           std::memcmp(payload, kJpegIccSignature, sizeof kJpegIccSignature) == 0;
}

int IsJpegIccSegment(uint8_t code, const uint8_t* payload, size_t size) {
    return code == kJpegApp2 && IsJpegIccChunk(payload, size);
}

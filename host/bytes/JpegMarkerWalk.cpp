// The parts of the JPEG marker walk that need no visitor.
#include "bytes/JpegMarkerWalk.h"

// Tells the marker walk which codes carry no length and where a scan's data ends.
int JpegMarkerStandsAlone(uint8_t code) {
    return code == 0x01 || (code >= 0xD0 && code <= 0xD9);
}

int IsJpegFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != kJpegHuffmanTable && code != 0xC8 &&
           code != 0xCC;
}

size_t EndOfJpegEntropyData(const uint8_t* bytes, size_t size, size_t at) {
    // Both bytes of a pair must exist, so a lone 0xFF at the end gives size.
    while (at + 1 < size) {
        if (bytes[at] == 0xFF && bytes[at + 1] != 0x00 &&
            !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))
            return at;
        ++at;
    }
    return size;
}

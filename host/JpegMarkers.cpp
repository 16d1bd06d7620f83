// Walking a JPEG's markers to check its Huffman tables.
#include "JpegMarkers.h"

namespace {
// Markers that stand alone, without a length: TEM, RST0 ... RST7, SOI and EOI.
int MarkerHasNoLength(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The tables of one DHT segment, whose payload of `length` bytes starts at `start`: each a class
// and id byte, 16 counts, then the symbols. As the decoder does, a table that starts inside the
// payload is read whole, past its end if need be, and bytes past the file's end count as 0.
int SegmentTablesFit(const uint8_t* bytes, size_t size, size_t start, size_t length) {
    size_t at = start;
    while (at < start + length) {
        size_t codes = 0;
        for (size_t i = 1; i <= 16; ++i)
            codes += at + i < size ? bytes[at + i] : 0;
        if (codes > 256)
            return 0;
        at += 17 + codes;
    }
    return 1;
}

// After a scan's header, the entropy-coded data runs to the next marker: an 0xFF followed by
// neither a stuffed zero nor a restart marker.
size_t EndOfEntropyData(const uint8_t* bytes, size_t size, size_t at) {
    while (at + 1 < size) {
        if (bytes[at] == 0xFF && bytes[at + 1] != 0x00 &&
            !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))
            return at;
        ++at;
    }
    return size;
}
} // namespace

int JpegHuffmanTablesFit(const uint8_t* bytes, size_t size) {
    size_t at = 2; // after SOI
    while (at + 4 <= size) {
        // The decoder skips stray bytes until the next 0xFF, so the walk does too.
        if (bytes[at] != 0xFF) {
            at += 1;
            continue;
        }
        uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            at += 1; // fill byte
            continue;
        }
        if (MarkerHasNoLength(marker)) {
            if (marker == 0xD9)
                return 1;
            at += 2;
            continue;
        }
        size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2)
            return 1;
        if (marker == 0xC4 && !SegmentTablesFit(bytes, size, at + 4, length - 2))
            return 0;
        at += 2 + length;
        if (marker == 0xDA)
            at = EndOfEntropyData(bytes, size, at);
    }
    return 1;
}

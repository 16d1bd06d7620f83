// A JPEG file's markers walked from SOI on: the segments with a length, the markers that stand
// alone, and after each scan's header the entropy-coded data up to the next marker. One walk
// for the metadata readers, the check of the Huffman tables and the check that a file is whole.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kJpegStartOfScan = 0xDA, kJpegEndOfImage = 0xD9, kJpegHuffmanTable = 0xC4;

// One marker: the byte after its 0xFF, and its segment when it has one.
struct JpegMarker {
    uint8_t code;
    size_t start;  // the offset of its 0xFF
    size_t length; // its length field, which counts itself; 0 for a marker that stands alone
    size_t end;    // just past the marker and its segment (a scan's data follows)
    int whole;     // the segment lies inside the bytes
};

// TEM, RST0 ... RST7, SOI and EOI: markers without a length.
int JpegMarkerStandsAlone(uint8_t code);

// SOF0 ... SOF15, the frame headers that give the image's size: the codes 0xC0 ... 0xCF but
// DHT (0xC4), JPG (0xC8) and DAC (0xCC).
int IsJpegFrameMarker(uint8_t code);

// Past a scan's header, the entropy-coded data runs to the next marker: an 0xFF followed by
// neither a stuffed zero nor a restart marker. Its offset, or `size` when there is none.
size_t EndOfJpegEntropyData(const uint8_t* bytes, size_t size, size_t at);

// How a walk ended.
enum JpegWalkEnd {
    kJpegWalkImageEnd,     // at EOI
    kJpegWalkStopped,      // visit returned 0
    kJpegWalkStrayByte,    // a byte other than 0xFF where a marker belongs
    kJpegWalkBrokenLength, // a length below the two bytes it counts itself
    kJpegWalkCut,          // the bytes end first, or a segment runs past them
};

// Calls visit(marker), which returns 1 to go on, for each marker after SOI (not checked here)
// in file order. Fill bytes (0xFF repeated before a marker) are passed over; stray bytes,
// which decoders pass over too, are when skipStrayBytes is 1 and end the walk when it is 0.
// A segment that runs past the end is visited (whole 0) and ends the walk; so does EOI.
template <typename Visit>
JpegWalkEnd WalkJpegMarkers(const uint8_t* bytes, size_t size, int skipStrayBytes, Visit visit) {
    size_t at = 2;
    while (size >= 2 && at <= size - 2) {
        if (bytes[at] != 0xFF) {
            if (!skipStrayBytes)
                return kJpegWalkStrayByte;
            at += 1;
            continue;
        }
        uint8_t code = bytes[at + 1];
        if (code == 0xFF) {
            at += 1;
            continue;
        }
        JpegMarker marker{code, at, 0, at + 2, 1};
        if (!JpegMarkerStandsAlone(code)) {
            if (size - at < 4)
                return kJpegWalkCut;
            marker.length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            if (marker.length < 2)
                return kJpegWalkBrokenLength;
            marker.end = at + 2 + marker.length;
            marker.whole = marker.length <= size - at - 2;
        }
        if (!visit(static_cast<const JpegMarker&>(marker)))
            return kJpegWalkStopped;
        if (!marker.whole)
            return kJpegWalkCut;
        if (code == kJpegEndOfImage)
            return kJpegWalkImageEnd;
        at = marker.end;
        if (code == kJpegStartOfScan)
            at = EndOfJpegEntropyData(bytes, size, at);
    }
    return kJpegWalkCut;
}

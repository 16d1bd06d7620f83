// JPEG markers read and made without a codec: a check of a file's Huffman tables before stb's
// decoder sees them, and XMP split over APP1 segments and put together again (the standard
// packet and the extended XMP the format's rules add for packets too long for one segment).
// Portable, for every build's JPEG code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A check of a JPEG's Huffman tables: stb's decoder builds each table into a 257-entry array
// without checking that the 16 code counts sum to at most 256, so a damaged table would make it
// write past the array. Each DHT segment is found by walking the markers (and the
// entropy-coded data between scans) and its counts are summed. 1 when every table holds at
// most 256 codes (the JPEG limit); 0 as soon as one holds more. A file that ends early is left
// for the decoder to call truncated.
int JpegHuffmanTablesFit(const uint8_t* bytes, size_t size);

// The most payload one segment holds: its length field counts itself.
constexpr size_t kJpegSegmentPayloadLimit = 65533;
// The standard XMP segment: this namespace and its zero, then the packet.
extern const char kJpegXmpSignature[29];
// An extended XMP segment: this namespace and its zero, the GUID (32 hexadecimal digits), the
// extended part's whole length and this chunk's offset in it (four bytes each, big-endian),
// then the chunk.
extern const char kJpegExtendedXmpSignature[35];
constexpr size_t kJpegExtendedXmpHeader = 35 + 32 + 4 + 4;
constexpr size_t kJpegStandardXmpLimit = kJpegSegmentPayloadLimit - 29;
constexpr size_t kJpegExtendedXmpChunkLimit = kJpegSegmentPayloadLimit - kJpegExtendedXmpHeader;

// The payloads (namespace included) of the APP1 segments that hold an XMP packet, in the order
// they are written. A packet that fits one segment goes whole into the standard segment.
// Longer, it goes whole into extended segments, and the standard segment holds a small packet
// of our own whose xmpNote:HasExtendedXMP names it by its MD5, so that reading the file gives
// the packet back byte for byte (see XmpFromJpegSegments).
std::vector<std::vector<uint8_t>> XmpSegmentPayloads(const std::vector<uint8_t>& packet);

// One segment's payload as the file holds it.
struct JpegPayload {
    const uint8_t* bytes;
    size_t size;
};

// The XMP of a file's APP1 payloads (in file order; others than XMP are passed over): the
// first standard packet, completed by the extended XMP it names. The extended chunks must carry
// that GUID, agree on the whole length, cover it exactly once and have the MD5 the GUID gives;
// otherwise the extended part is dropped with a note and the standard packet kept. Our own
// split gives back the packet it was made from; another program's standard packet gets the
// extended packet's rdf:RDF content added at the end of its own rdf:RDF, and its
// HasExtendedXMP property taken out. Empty when the file holds no XMP.
std::vector<uint8_t> XmpFromJpegSegments(const std::vector<JpegPayload>& payloads,
                                         std::vector<std::string>* notes);

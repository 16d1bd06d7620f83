// A check of a JPEG's Huffman tables before stb's decoder sees them: that decoder builds each
// table into a 257-entry array without checking that the 16 code counts sum to at most 256, so
// a damaged table would make it write past the array. Each DHT segment is found by walking the
// markers (and the entropy-coded data between scans) and its counts are summed.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when every Huffman table in the file holds at most 256 codes (the JPEG limit); 0 as soon as
// one holds more. A file that ends early is left for the decoder to call truncated.
int JpegHuffmanTablesFit(const uint8_t* bytes, size_t size);

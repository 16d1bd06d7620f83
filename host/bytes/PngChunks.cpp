// Reading a PNG chunk's length and type.
#include "bytes/PngChunks.h"

#include "bytes/ByteOrder.h"

// Reads the length and type of the chunk at a given offset, and computes the end from which the
// header's walks take the next one.
void (*g_releaseWalkedBytes)(const uint8_t* bytes, size_t size) = nullptr;

int ReadPngChunk(const uint8_t* bytes, size_t size, size_t at, PngChunk* chunk) {
    if (size < 12 || at > size - 12)
        return 0;
    // The check above keeps size - at - 12 from wrapping, so an oversized length only clears
    // whole.
    size_t length = BigEndian32(bytes + at);
    *chunk = PngChunk{{}, bytes + at + 8, length, at, at + 12 + length, length <= size - at - 12};
    std::memcpy(chunk->type, bytes + at + 4, 4);
    return 1;
}

int IsPngChunkType(const PngChunk& chunk, const char* type) {
    return std::memcmp(chunk.type, type, 4) == 0;
}

int HasPngHeaderChunk(const uint8_t* bytes, size_t size) {
    PngChunk chunk;
    return ReadPngChunk(bytes, size, kPngSignatureSize, &chunk) && chunk.whole &&
           chunk.length == 13 && IsPngChunkType(chunk, "IHDR");
}

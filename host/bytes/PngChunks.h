// A PNG file's chunks, walked by the lengths they state: one walk for the codecs and the
// metadata readers. The signature is checked apart (FormatSignatures.h), the checksums by the
// readers that need them.
#pragma once

#include "bytes/FormatSignatures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// One chunk: a 4-byte length, a 4-byte type, the data, a 4-byte checksum.
struct PngChunk {
    char type[5];        // its four letters and a zero
    const uint8_t* data; // its data, `length` bytes of it inside the file when whole
    size_t length;       // as the chunk states it
    size_t start, end;   // the offset of its length field, and just past its checksum
    int whole;           // its data and checksum lie inside the bytes
};

// The chunk at `at`: 1 when its length and type lie inside the bytes with room left for a
// checksum (twelve bytes, the least a chunk takes); chunk->whole says whether all of it does.
int ReadPngChunk(const uint8_t* bytes, size_t size, size_t at, PngChunk* chunk);

int IsPngChunkType(const PngChunk& chunk, const char* type);

// The chunk after the signature is IHDR, whole, with its 13 bytes (the signature itself is not
// checked): the image header every PNG starts with.
int HasPngHeaderChunk(const uint8_t* bytes, size_t size);

// When set, called every kPngChunksBetweenReleases chunks of a walk with the bytes walked over
// so far: a host reading files through mapped views lets their pages go (read again, they come
// back), so that a walk over a large file holds a few of its pages instead of all of them.
extern void (*g_releaseWalkedBytes)(const uint8_t* bytes, size_t size);
constexpr size_t kPngChunksBetweenReleases = 256;

// Calls visit(chunk), which returns 1 to go on, for each chunk after the signature in file
// order, whole or not; the walk ends once visit returns 0, after a chunk that is not whole, or
// where the bytes hold no further chunk.
template <typename Visit> void WalkPngChunks(const uint8_t* bytes, size_t size, Visit visit) {
    PngChunk chunk;
    size_t count = 0;
    for (size_t at = kPngSignatureSize; ReadPngChunk(bytes, size, at, &chunk); at = chunk.end) {
        if (!visit(chunk) || !chunk.whole)
            return;
        if (++count % kPngChunksBetweenReleases == 0 && g_releaseWalkedBytes != nullptr)
            g_releaseWalkedBytes(bytes, chunk.end);
    }
}

// Calls visit(chunk) for each whole chunk up to and with IEND. 1 when the walk reached IEND,
// 0 when a chunk runs past the end of the bytes or they end first.
template <typename Visit> int WalkWholePngChunks(const uint8_t* bytes, size_t size, Visit visit) {
    int ended = 0;
    WalkPngChunks(bytes, size, [&](const PngChunk& chunk) {
        if (!chunk.whole)
            return 0;
        visit(chunk);
        ended = IsPngChunkType(chunk, "IEND");
        return ended ? 0 : 1;
    });
    return ended;
}

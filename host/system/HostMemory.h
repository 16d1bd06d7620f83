// Memory for the host's image data and codecs. Every large block goes through here, so that
// running out of memory is one clear failure per file, and tests can make any allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// malloc, realloc and free, with the test hooks stepping in. Null when memory cannot be had.
void* ObtainHostMemory(size_t size);
void* ResizeHostMemory(void* block, size_t size);
void ReleaseHostMemory(void* block);

// How many host allocations have failed on this thread. stb takes some failures for "not this
// format" and reports others with no reason, so callers compare this count before and after.
int64_t HostAllocationFailures();

// Gives bytes exactly size elements (new ones zero); 0, with bytes unchanged, when out of memory.
int ResizeBytes(std::vector<uint8_t>* bytes, size_t size);

#if defined(ORBELUNE_HOST_HOOKS)
// Test builds only: injected failures of the host's own allocations and writes.
struct HostHooks {
    int32_t allocations;          // ObtainHostMemory, ResizeHostMemory and ResizeBytes calls
    int32_t failAllocationNumber; // the n-th allocation from now (1 = next) fails; 0 = none
    int64_t writeByteLimit;       // a replaced file takes at most this many bytes; -1 = none
    void (*whileWriting)(const char* temporary); // called once the temporary file is open
    uint64_t largestRequest; // the most bytes one of the counted allocations asked for
};
extern HostHooks g_hostHooks;

// Clears every count and injected failure.
void ResetHostHooks();
#endif

// 1 when the injected allocation failure is due (always 0 without hooks). `size` is the request.
int HostAllocationFailureDue(size_t size = 0);

// Test builds: tells the hook that the temporary file is open and about to be written.
void HostWriteStarted(const char* temporary);

// The most bytes a write may store before it fails as a full disk would (no limit: -1).
int64_t HostWriteByteLimit();

// Appends bytes to an encoded file, doubling its capacity as it grows. 0, with the file
// unchanged, when memory cannot be had.
int AppendEncodedBytes(std::vector<uint8_t>* file, const void* bytes, size_t size);

// Empties a file and gives it room for this many bytes, so that what is then appended up to
// that size needs no more memory. 0 when memory cannot be had.
int ReserveEncodedBytes(std::vector<uint8_t>* file, size_t capacity);

// calloc through the host's allocator.
void* ObtainClearedHostMemory(size_t count, size_t size);

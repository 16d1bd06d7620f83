// The host's allocation functions and, in test builds, their hooks.
#include "system/HostMemory.h"

#include "system/HostSystemParts.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#if defined(ORBELUNE_HOST_HOOKS)
HostHooks g_hostHooks = {0, 0, -1, nullptr, 0};

void ResetHostHooks() {
    g_hostHooks = HostHooks{0, 0, -1, nullptr, 0};
}

namespace {
// Files of a batch are decoded and encoded on several threads at once.
std::mutex g_hostHooksLock;
} // namespace

int HostAllocationFailureDue(size_t size) {
    std::lock_guard<std::mutex> held(g_hostHooksLock);
    g_hostHooks.allocations += 1;
    if (size > g_hostHooks.largestRequest)
        g_hostHooks.largestRequest = size;
    if (g_hostHooks.failAllocationNumber <= 0)
        return 0;
    g_hostHooks.failAllocationNumber -= 1;
    return g_hostHooks.failAllocationNumber == 0 ? 1 : 0;
}

int64_t HostWriteByteLimit() {
    return g_hostHooks.writeByteLimit;
}

void HostWriteStarted(const char* temporary) {
    if (g_hostHooks.whileWriting != nullptr)
        g_hostHooks.whileWriting(temporary);
}
#else
void HostWriteStarted(const char*) {}

int HostAllocationFailureDue(size_t) {
    return 0;
}

int64_t HostWriteByteLimit() {
    return -1;
}
#endif

namespace {
// Per thread: a codec compares the count before and after its own work, while other files of a
// batch may be decoded on other threads.
thread_local int64_t g_allocationFailures = 0;

void* CountFailure(void* block) {
    if (block == nullptr)
        g_allocationFailures += 1;
    return block;
}

// From here on a block is worth the system's large pages: a few of them at least.
constexpr size_t kLargeBlock = size_t{8} << 20;
} // namespace

int64_t HostAllocationFailures() {
    return g_allocationFailures;
}

void* ObtainHostMemory(size_t size) {
    if (HostAllocationFailureDue(size))
        return CountFailure(nullptr);
    return CountFailure(std::malloc(size > 0 ? size : 1));
}

void* ResizeHostMemory(void* block, size_t size) {
    if (HostAllocationFailureDue(size))
        return CountFailure(nullptr);
    return CountFailure(std::realloc(block, size > 0 ? size : 1));
}

void ReleaseHostMemory(void* block) {
    std::free(block);
}

int ResizeBytes(std::vector<uint8_t>* bytes, size_t size) {
    if (HostAllocationFailureDue(size)) {
        CountFailure(nullptr);
        return 0;
    }
    try {
        // A fresh large block is advised before resize() fills it, while no page is touched.
        if (size >= kLargeBlock && size > bytes->capacity() && bytes->empty()) {
            bytes->reserve(size);
            AdviseLargePages(bytes->data(), size);
        }
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        CountFailure(nullptr);
        return 0;
    } catch (const std::length_error&) {
        CountFailure(nullptr);
        return 0;
    }
    return 1;
}

int AppendEncodedBytes(std::vector<uint8_t>* file, const void* bytes, size_t size) {
    if (size == 0)
        return 1;
    size_t grown = file->size() + size;
    if (grown > file->capacity()) {
        size_t capacity = file->capacity() * 2;
        if (capacity < grown)
            capacity = grown;
        if (capacity < 65536)
            capacity = 65536;
        if (HostAllocationFailureDue())
            return 0;
        try {
            file->reserve(capacity);
        } catch (...) {
            return 0;
        }
    }
    const auto* start = static_cast<const uint8_t*>(bytes);
    file->insert(file->end(), start, start + size);
    return 1;
}

int ReserveEncodedBytes(std::vector<uint8_t>* file, size_t capacity) {
    file->clear();
    if (HostAllocationFailureDue(capacity))
        return 0;
    try {
        file->reserve(capacity);
    } catch (...) {
        return 0;
    }
    return 1;
}

void* ObtainClearedHostMemory(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = ObtainHostMemory(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

// The platform layer on other systems: our own calls with the meaning of the Windows ones.
// Global memory is heap memory; the old-style file calls are plain descriptors.
#include "platform/Platform.h"
#include "platform/PlatformHooks.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uintptr_t kHugePageSize = uintptr_t{2} << 20;

// A relief map is written whole right after it is obtained. Faulting its fresh zero pages in
// 4 KB at a time costs several times the rest of a filter run, so a large block asks for huge
// pages over its whole 2 MB pages (the system may decline; the block is the same either way).
void AskForHugePages(void* address, size_t size) {
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    uintptr_t first = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
    uintptr_t end = (start + size) & ~(kHugePageSize - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
} // namespace

void* ObtainGlobalBlock(int64_t size) {
    if (size < 0 || BlockFailureDue(size))
        return nullptr;
    // GMEM_ZEROINIT; a zero-byte block still yields a distinct address, as GlobalLock does.
    void* address = std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
    if (address == nullptr)
        return nullptr;
    if (static_cast<uint64_t>(size) >= 2 * kHugePageSize)
        AskForHugePages(address, static_cast<size_t>(size));
    CountBlockObtained(address, size);
    return address;
}

void ReleaseGlobalBlock(void* address) {
    if (address == nullptr)
        return;
    CountBlockReleased(address);
    std::free(address);
}

int32_t OpenFileForRead(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return kFileError;
    // Windows refuses to open a folder as a file; here the open succeeds, so refuse it ourselves.
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return kFileError;
    }
    return file;
}

int32_t ReadFileBytes(int32_t file, void* buffer, int32_t count) {
    if (count < 0)
        return -1;
    int32_t total = 0;
    while (total < count) {
        ssize_t got =
            read(file, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total));
        if (got < 0) {
            CountBytesRead(total);
            return total > 0 ? total : -1;
        }
        if (got == 0)
            break;
        total += static_cast<int32_t>(got);
    }
    CountBytesRead(total);
    return total;
}

int32_t CreateFileForWrite(const char* path) {
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return file < 0 ? kFileError : file;
}

int32_t WriteFileBytes(int32_t file, const void* buffer, int32_t count) {
    if (count < 0)
        return -1;
    int32_t allowed = LimitWriteCount(count);
    int32_t total = 0;
    while (total < allowed) {
        ssize_t put = write(file, static_cast<const char*>(buffer) + total,
                            static_cast<size_t>(allowed - total));
        if (put <= 0)
            return total > 0 ? total : -1;
        total += static_cast<int32_t>(put);
    }
    return total;
}

int FlushFileBytes(int32_t file) {
    return fsync(file) == 0 ? 1 : 0;
}

void CloseFileHandle(int32_t file) {
    close(file);
}

int ReplaceFilePath(const char* source, const char* target) {
    if (ReplaceFailureDue())
        return 0;
    return std::rename(source, target) == 0 ? 1 : 0;
}

int RemoveFilePath(const char* path) {
    return unlink(path) == 0 ? 1 : 0;
}

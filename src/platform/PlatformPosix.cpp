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
// Each block starts with this record, so that a release knows how the block was had. 64 bytes
// keep the address handed out aligned as any allocation's.
struct BlockHeader {
    uint64_t size;   // bytes handed out
    uint64_t mapped; // 1: pages of its own, 0: from the heap
    uint64_t unused[6];
};
static_assert(sizeof(BlockHeader) == 64, "the header keeps the block 64-byte aligned");

// From this size on a block gets pages of its own: they are zero when mapped and cost nothing
// until touched, and the relief map touches only the pages it uses. The heap would hand back
// reused memory and clear all of it.
constexpr int64_t kMappedBlockSize = int64_t{1} << 20;
} // namespace

void* ObtainGlobalBlock(int64_t size) {
    if (size < 0 || BlockFailureDue(size))
        return nullptr;
    size_t total = static_cast<size_t>(size) + sizeof(BlockHeader);
    void* base = nullptr;
    uint64_t mapped = size >= kMappedBlockSize ? 1 : 0;
    if (mapped) {
        base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            base = nullptr;
    } else {
        // GMEM_ZEROINIT; a zero-byte block still yields a distinct address, as GlobalLock does.
        base = std::calloc(total, 1);
    }
    if (base == nullptr)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(base);
    header->size = static_cast<uint64_t>(size);
    header->mapped = mapped;
    void* address = header + 1;
    CountBlockObtained(address, size);
    return address;
}

void ReleaseGlobalBlock(void* address) {
    if (address == nullptr)
        return;
    CountBlockReleased(address);
    BlockHeader* header = static_cast<BlockHeader*>(address) - 1;
    if (header->mapped)
        munmap(header, static_cast<size_t>(header->size) + sizeof(BlockHeader));
    else
        std::free(header);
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

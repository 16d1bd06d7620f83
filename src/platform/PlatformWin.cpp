// The platform layer on Windows: each function is the kernel call named beside it in Platform.h.
#include "platform/Platform.h"
#include "platform/PlatformHooks.h"

#include <windows.h>

void* ObtainGlobalBlock(int64_t size) {
    // A negative size is turned away before the cast to SIZE_T, which would make it enormous.
    if (size < 0 || BlockFailureDue(size))
        return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (handle == nullptr)
        return nullptr;
    void* address = GlobalLock(handle);
    if (address == nullptr) {
        // The handle is known only here, so it must be freed now or the block would leak.
        GlobalFree(handle);
        return nullptr;
    }
    CountBlockObtained(address, size);
    return address;
}

void ReleaseGlobalBlock(void* address) {
    if (address == nullptr)
        return;
    CountBlockReleased(address);
    // Only the locked address was handed out, so the handle is looked up from it; pass exactly
    // what ObtainGlobalBlock returned.
    HGLOBAL handle = GlobalHandle(address);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

int32_t OpenFileForRead(const char* path) {
    return _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
}

int32_t ReadFileBytes(int32_t file, void* buffer, int32_t count) {
    // A failed read comes back as the unsigned HFILE_ERROR, which the cast turns into -1;
    // CountBytesRead ignores it.
    int32_t got = static_cast<int32_t>(_lread(file, buffer, static_cast<UINT>(count)));
    CountBytesRead(got);
    return got;
}

int32_t CreateFileForWrite(const char* path) {
    return _lcreat(path, 0);
}

int32_t WriteFileBytes(int32_t file, const void* buffer, int32_t count) {
    int32_t allowed = LimitWriteCount(count);
    // Writing zero bytes with _lwrite cuts or extends the file to the current position.
    UINT written = _lwrite(file, static_cast<LPCCH>(buffer), static_cast<UINT>(allowed));
    return static_cast<int32_t>(written);
}

int FlushFileBytes(int32_t file) {
    // An HFILE from _lcreat is the kernel file handle itself.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
    return FlushFileBuffers(handle) ? 1 : 0;
}

void CloseFileHandle(int32_t file) {
    _lclose(file);
}

int ReplaceFilePath(const char* source, const char* target) {
    if (ReplaceFailureDue())
        return 0;
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy that
    // could stop halfway.
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int RemoveFilePath(const char* path) {
    return DeleteFileA(path) ? 1 : 0;
}

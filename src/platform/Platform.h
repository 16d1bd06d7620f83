// The thin platform layer: global memory blocks and the old-style file calls the core uses.
// Windows maps each function onto the kernel call it names; other systems get our own equivalent.
#pragma once

#include <cstdint>

// A locked, zero-filled block: GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size) then GlobalLock.
// Returns the locked address, or null when either step yields nothing (nothing stays allocated).
void* ObtainGlobalBlock(int64_t size);

// GlobalHandle on the locked address, then GlobalUnlock and GlobalFree. Null is ignored.
void ReleaseGlobalBlock(void* address);

// The result of a failed open or create, as HFILE_ERROR.
constexpr int32_t kFileError = -1;

// _lopen(path, OF_READ | OF_SHARE_DENY_WRITE). A folder is not a file and fails to open.
int32_t OpenFileForRead(const char* path);

// _lread: at most count bytes; returns the count read, or -1 on a failed read.
int32_t ReadFileBytes(int32_t file, void* buffer, int32_t count);

// _lcreat(path, 0): creates or truncates with normal attributes.
int32_t CreateFileForWrite(const char* path);

// _lwrite: returns the count written, or -1 on a failed write.
int32_t WriteFileBytes(int32_t file, const void* buffer, int32_t count);

// Pushes written bytes to the disk, so a later replace cannot expose an empty file. 1 or 0.
int FlushFileBytes(int32_t file);

// _lclose.
void CloseFileHandle(int32_t file);

// Replaces target with source in one step (the old target stays whole if this fails). 1 or 0.
int ReplaceFilePath(const char* source, const char* target);

// Deletes a file; 1 or 0.
int RemoveFilePath(const char* path);

#if defined(ORBELUNE_PLATFORM_HOOKS)
// Test builds only: counts blocks and injects failures so that every failure path can be reached.
struct PlatformHooks {
    int32_t blocksObtained;  // successful ObtainGlobalBlock calls
    int32_t blocksReleased;  // ReleaseGlobalBlock calls on a non-null address
    int32_t failBlockNumber; // the n-th ObtainGlobalBlock from now (1 = next) fails; 0 = none
    int32_t writeByteLimit;  // a write stores at most this many bytes (a full disk); -1 = none
    int32_t failReplace;     // non-zero: ReplaceFilePath fails and changes nothing
    int32_t bytesRead;       // bytes ReadFileBytes has returned, all reads together
    int64_t lastBlockSize;   // the size the latest ObtainGlobalBlock asked for; -1 = none yet
    int64_t blockSizeLimit;  // a block larger than this fails as if memory ran out; -1 = none
    int64_t bytesInUse;      // sizes of the blocks obtained and not yet released
    int64_t peakBytesInUse;  // the most bytesInUse has been since the last reset
    struct {
        void* address;
        int64_t size;
    } liveBlocks[16];       // the blocks in use, so that a release knows its block's size
    int32_t failWorkers;    // non-zero: StartWorkers finds no worker to be had
    int32_t workersWanted;  // the filter run asks for this many workers at any size; -1 = its own
    int32_t workersStarted; // workers StartWorkers reported started, all calls together
    int32_t holdWorkers;    // non-zero: each started worker waits before its work until it is
                            // cleared (read and written atomically: workers read it meanwhile)
};
extern PlatformHooks g_platformHooks;

// Clears every count and injected failure.
void ResetPlatformHooks();
#endif

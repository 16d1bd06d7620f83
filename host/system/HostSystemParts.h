// The few calls the shared code needs from each system: opening, reading, writing and closing
// files, putting a finished temporary file in its target's place, removing a file from an
// interrupt handler, and the pages of large blocks. HostSystemPosix.cpp and HostSystemWin.cpp
// implement them.
#pragma once

#include "system/HostStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct FileView;

// An open file: a descriptor on POSIX, a HANDLE on Windows.
struct SystemFile {
    intptr_t handle;
};

// Opens an existing regular file for reading; `sizeHint` receives its size. Fails with a reason
// ("is a folder", "not a regular file", "no such file or folder", ...) without waiting for a
// FIFO's writer.
HostStatus OpenFileForReading(const std::string& path, SystemFile* file, int64_t* sizeHint);

// Reads up to size bytes; `got` receives the count read, 0 at the end.
HostStatus ReadFromFile(SystemFile file, uint8_t* buffer, size_t size, size_t* got);

// Done when target may be replaced; failed with a reason when it must not be (on Windows: a
// read-only file or a folder). A missing target may always be written.
HostStatus TargetAcceptsReplacement(const std::string& target);

// Creates `path` as a new file for writing; kStatusNameTaken when something exists there. The
// file can be deleted while open, so an interrupt can remove it. On POSIX it takes target's
// permissions when target is a regular file.
HostStatus CreateNewFile(const std::string& path, const std::string& target, SystemFile* file);

// Writes up to size bytes; `put` receives the count written (0 means the disk is full).
HostStatus WriteToFile(SystemFile file, const uint8_t* bytes, size_t size, size_t* put);

// Writes up to size bytes at offset, leaving where the next plain write goes as it was; `put`
// receives the count written.
HostStatus WriteToFileAt(SystemFile file, uint64_t offset, const uint8_t* bytes, size_t size,
                         size_t* put);

// What a write that stops short comes to, as on a full disk.
HostStatus DiskFullStatus();

// Flushes the file to the disk (when `flush` is 1) and closes it; failed with a reason when
// either fails. The file is closed in every case.
HostStatus CloseFile(SystemFile file, int flush);

// Puts the finished temporary file in target's place in one step. On failure target is as it
// was, unless the system removed it and it could not be put back; then `temporaryKept` is 1 when
// the temporary file had to be left (its content is the only copy of the result), and the reason
// names each copy that is left.
HostStatus MoveIntoPlace(const std::string& temporary, const std::string& target,
                         int* temporaryKept);

// Creates the folder so that only this user can enter it (mode 700; on Windows a security
// descriptor granting this user alone, inherited by what is made inside); kStatusNameTaken when
// something exists at path.
HostStatus CreateOwnerOnlyFolder(const std::string& path);

// The folder temporary files go in. On POSIX, TMPDIR when it names a folder, otherwise the
// system's own (/tmp), as mkstemp's users fall back; on Windows, the system's answer. Failed
// with a reason when there is none.
HostStatus FindTemporaryFolder(std::string* folder);

// The process's number, for unique temporary names.
int CurrentProcessNumber();

// Maps `size` bytes (more than 0) of an open file for reading, watched for pages that cannot be
// read; 0 when the file cannot be mapped here (the caller reads it instead).
int MapFileForReading(SystemFile file, size_t size, FileView* view);

// Lets the mapped pages go from the process's memory, unmaps the view, and whether a page
// could not be read (see FileViewFailed).
void ReleaseMappedPages(const FileView& view);
void UnmapFile(FileView* view);
void ReleaseMappedPagesWithin(const uint8_t* bytes, size_t size);
int MappedFileFailed(const FileView& view);

// Asks the system to back a large block that nothing has touched yet with large pages, so that
// filling it takes a few hundred page faults instead of thousands (an image of a batch is a
// fresh block each time). Only advice: nothing happens where the system has no such pages.
void AdviseLargePages(void* block, size_t size);

// Installs, once, the handler that calls RemoveWatchedPaths on an interrupt.
void InstallInterruptHandler();

// Removes the file at a UTF-8 path from within the interrupt handler (async-signal-safe on
// POSIX).
void RemoveFileFromHandler(const char* path);

// Removes the empty folder at a UTF-8 path from within the interrupt handler (async-signal-safe
// on POSIX).
void RemoveFolderFromHandler(const char* path);

// Waits about a millisecond, from within the interrupt handler (async-signal-safe on POSIX).
void PauseFromHandler();

// Called by the handler: removes every temporary file being written, then a run's private
// settings file and its folder, when they are watched.
void RemoveWatchedPaths();

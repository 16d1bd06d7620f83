// The few calls the shared code needs from each system: opening, reading, writing and closing
// files, putting a finished temporary file in its target's place, removing a file from an
// interrupt handler, and the pages of large blocks. HostSystemPosix.cpp and HostSystemWin.cpp
// implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FileView;

// An open file: a descriptor on POSIX, a HANDLE on Windows.
struct SystemFile {
    intptr_t handle;
};

// Opens an existing regular file for reading; `sizeHint` receives its size. 0 with a reason ("is
// a folder", "not a regular file", "no such file or folder", ...) on failure, without waiting
// for a FIFO's writer.
int OpenFileForReading(const std::string& path, SystemFile* file, int64_t* sizeHint,
                       std::string* reason);

// Reads up to size bytes: the count read, 0 at the end, -1 with a reason on failure.
int64_t ReadFromFile(SystemFile file, uint8_t* buffer, size_t size, std::string* reason);

// 1 when target may be replaced; 0 with a reason when it must not be (on Windows: a read-only
// file or a folder). A missing target may always be written.
int TargetAcceptsReplacement(const std::string& target, std::string* reason);

// Creates `path` as a new file for writing, failing when it exists (`nameTaken` is then 1). The
// file can be deleted while open, so an interrupt can remove it. On POSIX it takes target's
// permissions when target is a regular file.
int CreateNewFile(const std::string& path, const std::string& target, SystemFile* file,
                  int* nameTaken, std::string* reason);

// Writes up to size bytes: the count written (0 means the disk is full), -1 with a reason.
int64_t WriteToFile(SystemFile file, const uint8_t* bytes, size_t size, std::string* reason);

// Writes up to size bytes at offset, leaving where the next plain write goes as it was: the
// count written, -1 with a reason.
int64_t WriteToFileAt(SystemFile file, uint64_t offset, const uint8_t* bytes, size_t size,
                      std::string* reason);

// The reason given when a write stops short, as on a full disk.
std::string DiskFullText();

// Flushes the file to the disk (when `flush` is 1) and closes it; 0 with a reason when either
// fails. The file is closed in every case.
int CloseFile(SystemFile file, int flush, std::string* reason);

// Puts the finished temporary file in target's place in one step. On failure target is as it
// was; `temporaryKept` is 1 when the temporary file had to be left (its content is then the only
// copy, since the system removed target), and the reason names it.
int MoveIntoPlace(const std::string& temporary, const std::string& target, int* temporaryKept,
                  std::string* reason);

// Creates the folder so that only this user can enter it (mode 700; on Windows a security
// descriptor granting this user alone, inherited by what is made inside). Fails when something
// exists at path (`nameTaken` is then 1).
int CreateOwnerOnlyFolder(const std::string& path, int* nameTaken, std::string* reason);

// The folder temporary files go in. On POSIX, TMPDIR when it names a folder, otherwise the
// system's own (/tmp), as mkstemp's users fall back; on Windows, the system's answer. 0 with a
// reason when there is none.
int FindTemporaryFolder(std::string* folder, std::string* reason);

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

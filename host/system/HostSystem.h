// The operating-system services the command-line host needs: whole-file reads, replacing a file
// through a temporary one, folders, the console, the terminal test and the user's configuration
// folder. Every path is UTF-8. HostSystem.cpp holds what both builds share (names, the read and
// write loops, the temporary-file watch); HostSystemPosix.cpp and HostSystemWin.cpp hold the
// rest. Nothing else in the host touches the system.
#pragma once

#include "system/HostStatus.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The separator the host puts between a folder and a file name.
char PathSeparator();

// 1 when c separates path components on this system ('/', and '\\' on Windows).
int IsPathSeparator(char c);

// The last component of a path (after the last separator, or a drive on Windows).
std::string FileNameOfPath(const std::string& path);

// 1 when two path strings are the same as the file system compares names (case-insensitively
// and with either separator on Windows). Says nothing about links or relative forms.
int PathNamesEqual(const std::string& first, const std::string& second);

// A path string in the form in which equal names are equal strings (lower case, one separator on
// Windows; unchanged elsewhere): PathNamesEqual(a, b) is PathNameKey(a) == PathNameKey(b).
std::string PathNameKey(const std::string& path);

// Reads the whole file, which must be a regular file (a folder, a device or a FIFO is refused
// without waiting for a writer) of at most `limit` bytes; never more than the length the file
// had when opened is read. On failure the status gives a short reason ("no such file or folder",
// "is a folder", "not a regular file", "the file's N bytes are more than ...", "out of memory",
// or the system's text).
HostStatus ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes);

// A regular file's bytes seen in place, for reading a large input without holding it: the
// system brings pages in as they are read, and ReleaseFileViewPages lets the ones read go again
// (read again, they come back). Where a file cannot be mapped its bytes are read whole into
// `copy` instead, as ReadWholeFile does.
struct FileView {
    const uint8_t* bytes;
    size_t size;
    intptr_t mapping; // the system's mapping; 0 when there is none
    int watch;        // its slot in the watch for a file cut short under it; -1 when none
    std::vector<uint8_t> copy;
};

// Opens the view with ReadWholeFile's checks and reasons; never more than the length the file
// had when opened is seen.
HostStatus OpenFileView(const std::string& path, uint64_t limit, FileView* view);

// Lets the pages read so far go from the process's memory; the bytes stay as they are.
void ReleaseFileViewPages(const FileView& view);

// ReleaseFileViewPages for the pages of [bytes, bytes + size) that lie in an open view; nothing
// for other memory. For code that sees only the bytes.
void ReleaseViewPagesWithin(const uint8_t* bytes, size_t size);

// 1 when pages of the view could not be read from the file (it was cut short, or the disk
// failed) and were seen as zero bytes: what was decoded from them is not the file's.
int FileViewFailed(const FileView& view);

// Closes the view; its bytes are gone.
void CloseFileView(FileView* view);

// Reads at most `most` leading bytes of a regular file, opened as the plug-in opens its settings
// file (others may read it, not write it), and gives the file's length. Failed with a reason when
// it cannot be opened as a regular file.
HostStatus ReadFileStart(const std::string& path, size_t most, std::vector<uint8_t>* bytes,
                         int64_t* size);

// The temporary file that stands in for target while it is written: beside target, named
// ".NAME.orbelune-PROCESS-ATTEMPT.tmp", where NAME is target's name cut between characters
// (UTF-8) when the whole would pass the 255 bytes a file name may have.
std::string TemporaryPathFor(const std::string& target, int attempt, int processNumber);

// Installs, once, the handler an interrupt runs before it ends the process (SIGINT, SIGTERM and
// SIGHUP; Ctrl+C, Ctrl+Break and a closed console on Windows): it removes every temporary file
// being written and a run's private settings file and folder. Called before the first of them
// can exist.
void PrepareForInterrupts();

// A run's private folder and the one file in it, removed by an interrupt until forgotten.
void WatchPrivateFolder(const std::string& folder, const std::string& file);
void ForgetPrivateFolder();

// The most temporary files being written at once that an interrupt finds and removes.
constexpr int kMostWatchedReplacements = 128;

// Writes bytes to a new temporary file in target's folder, flushes it to the disk and puts it in
// target's place in one step. A replaced file keeps what the system keeps for it (permissions;
// on Windows its security descriptor and attributes), and a read-only one is refused on Windows.
// On any failure the temporary file is removed, target is left exactly as it was, and the status
// gives a short reason. An interrupt while the temporary file exists removes it.
HostStatus ReplaceFileContents(const std::string& target, const std::vector<uint8_t>& bytes);

// A replacement being written bit by bit, for an encoder that writes as it goes: the same steps
// and guarantees as ReplaceFileContents, which is made of them.
struct FileReplacement {
    std::string target;
    std::string temporary;
    intptr_t handle; // the open temporary file
    int watch;       // its slot in the interrupt's watch
    uint64_t written;
};

// Creates the temporary file beside target (watched by the interrupt from before it exists).
// Failed with a reason, and nothing left behind, when it cannot be.
HostStatus StartFileReplacement(const std::string& target, FileReplacement* replacement);

// Appends bytes to the temporary file. Failed with a reason (the disk full, say); the
// replacement must then be abandoned.
HostStatus WriteFileReplacement(FileReplacement* replacement, const uint8_t* bytes, size_t size);

// Writes bytes over ones already written, from `offset` on (an encoder going back to fill in an
// offset); they must lie within what was written. Fails as WriteFileReplacement does.
HostStatus RewriteFileReplacement(FileReplacement* replacement, uint64_t offset,
                                  const uint8_t* bytes, size_t size);

// Flushes and closes the temporary file and puts it in target's place. On failure the temporary
// file is removed (unless the system left it as the only copy), target is as it was, and the
// status gives a reason.
HostStatus FinishFileReplacement(FileReplacement* replacement);

// FinishFileReplacement's two steps, for a file flushed on a worker thread and put in place on
// the program's own thread, in the order of the inputs. Closing fails as FinishFileReplacement
// does (the temporary file removed); a closed replacement must then be put in place or dropped.
HostStatus CloseFileReplacement(FileReplacement* replacement);
HostStatus PutFileReplacementInPlace(FileReplacement* replacement);
void DropClosedFileReplacement(FileReplacement* replacement);

// Closes and removes the temporary file; target is as it was.
void AbandonFileReplacement(FileReplacement* replacement);

// 1 when something (file or folder) exists at path.
int PathExists(const std::string& path);

// 1 when path names an existing folder.
int FolderExists(const std::string& path);

// One name in a folder, and what it names: a regular file (or a link to one), a folder (not a
// link to one: a walk never follows links into folders), or something else.
enum FolderEntryKind { kEntryFile, kEntryFolder, kEntryOther };
struct FolderEntry {
    std::string name;
    FolderEntryKind kind;
};

// The names in a folder, without "." and "..", in no particular order. Failed with a reason
// when the folder cannot be read.
HostStatus ListFolder(const std::string& path, std::vector<FolderEntry>* entries);

// 1 on systems whose shell hands wildcards to the program unexpanded (Windows): the program
// expands the "*" and "?" of its file operands itself.
int ProgramExpandsPatterns();

// 1 when a file name matches a pattern of "*" (any characters) and "?" (any one character,
// UTF-8 aware), as the file system compares names (case-insensitively on Windows).
int NameMatchesPattern(const std::string& name, const std::string& pattern);

// Creates the folder and any missing parents; done when it exists afterwards.
HostStatus CreateFolderPath(const std::string& path);

// Creates a fresh folder only this user can enter, under the system's temporary folder
// (TMPDIR, or TMP/TEMP on Windows). `path` receives it without a trailing separator. From the
// moment it exists an interrupt removes it, until ForgetPrivateFolder.
HostStatus CreatePrivateFolder(std::string* path);

// Deletes a file; 1 when it is gone.
int RemoveFilePath(const std::string& path);

// Deletes an empty folder; 1 when it is gone.
int RemoveFolderPath(const std::string& path);

// 1 when both paths name the same existing file (not merely equal strings).
int IsSameFile(const std::string& first, const std::string& second);

// 1 when standard error is an interactive terminal or console.
int StandardErrorIsTerminal();

// Writes UTF-8 text to stdout or stderr (or any stream): on a Windows console as UTF-16, so that
// every name shows as it is; elsewhere the bytes as they are.
void PrintText(std::FILE* stream, const std::string& text);

// printf-style formatting into PrintText.
void PrintFormatted(std::FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The program's arguments as UTF-8, the program's name first: argv itself on POSIX, the UTF-16
// command line converted on Windows.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The host's folder in this user's configuration, without a trailing separator: the roaming
// application data folder's Orbelune on Windows; $XDG_CONFIG_HOME/orbelune, else
// $HOME/.config/orbelune elsewhere. Failed with a reason when it cannot be found.
HostStatus DefaultSettingsFolder(std::string* folder);

// The folder of the running executable, with a trailing separator. 0 when unknown.
int ExecutableFolder(std::string* folder);

// Keeps interrupts (Ctrl+C, SIGTERM, SIGHUP) off the calling thread, so that they reach the
// program's own thread, the only one that writes results. Worker threads call it first.
void KeepInterruptsOffThisThread();

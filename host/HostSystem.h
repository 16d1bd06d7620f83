// The operating-system services the command-line host needs: whole-file reads, replacing a file
// through a temporary one, folders, the terminal test and the user's configuration folder.
// HostSystemPosix.cpp and HostSystemWin.cpp implement it; nothing else touches the system.
#pragma once

#include <cstdint>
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
// had when opened is read. On failure returns 0 and a short reason ("no such file or folder",
// "is a folder", "not a regular file", "larger than ...", or the system's text).
int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                  std::string* reason);

// Reads at most `most` leading bytes of a regular file, opened as the plug-in opens its settings
// file (others may read it, not write it), and gives the file's length. 0 with a reason when it
// cannot be opened as a regular file.
int ReadFileStart(const std::string& path, size_t most, std::vector<uint8_t>* bytes, int64_t* size,
                  std::string* reason);

// Writes bytes to a new temporary file in target's folder, flushes it to the disk and moves it
// over target in one step. On any failure the temporary file is removed, target is left exactly
// as it was, and 0 is returned with a short reason.
int ReplaceFileContents(const std::string& target, const std::vector<uint8_t>& bytes,
                        std::string* reason);

// 1 when something (file or folder) exists at path.
int PathExists(const std::string& path);

// 1 when path names an existing folder.
int FolderExists(const std::string& path);

// Creates the folder and any missing parents; 1 when it exists afterwards.
int CreateFolderPath(const std::string& path, std::string* reason);

// Creates a fresh folder only this user can enter, under the system's temporary folder
// (TMPDIR, or TMP/TEMP on Windows). `path` receives it without a trailing separator.
int CreatePrivateFolder(std::string* path, std::string* reason);

// Deletes a file; 1 when it is gone.
int RemoveFilePath(const std::string& path);

// Deletes an empty folder; 1 when it is gone.
int RemoveFolderPath(const std::string& path);

// 1 when both paths name the same existing file (not merely equal strings).
int IsSameFile(const std::string& first, const std::string& second);

// 1 when standard error is an interactive terminal or console.
int StandardErrorIsTerminal();

// The host's folder in this user's configuration, without a trailing separator:
// %APPDATA%\Orbelune on Windows; $XDG_CONFIG_HOME/orbelune, else $HOME/.config/orbelune
// elsewhere. 0 with a reason when the variables it comes from are not set.
int DefaultSettingsFolder(std::string* folder, std::string* reason);

// The folder of the running executable, with a trailing separator. 0 when unknown.
int ExecutableFolder(std::string* folder);

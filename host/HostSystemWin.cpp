// The host's system services on Windows, through the 8-bit ("A") kernel calls.
#include "HostSystemWin.h"
#include "HostSystem.h"

#include "HostMemory.h"
#include "SystemMessage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace {
// The temporary file being written, so that Ctrl+C can remove it before the process ends.
char g_pendingTemporary[MAX_PATH * 4];
// The system calls the handler on a thread of its own, which reads this while the main thread sets
// and clears it.
volatile LONG g_pendingActive = 0;

BOOL WINAPI RemovePendingTemporary(DWORD) {
    if (g_pendingActive)
        DeleteFileA(g_pendingTemporary);
    // FALSE passes the event to the next handler, in the end the default one, which ends the
    // process.
    return FALSE;
}

void WatchTemporary(const std::string& path) {
    static int installed = 0;
    if (!installed) {
        SetConsoleCtrlHandler(RemovePendingTemporary, TRUE);
        installed = 1;
    }
    g_pendingActive = 0;
    std::snprintf(g_pendingTemporary, sizeof g_pendingTemporary, "%s", path.c_str());
    // A path too long for the buffer was cut to a different name, so the flag stays 0 and the
    // handler deletes nothing.
    g_pendingActive = path.size() < sizeof g_pendingTemporary;
}

void ForgetTemporary() {
    g_pendingActive = 0;
}

// Frequent errors get fixed wording. Others get the system's text with the number, as in "...
// (error 112)", or "system error 112" when there is no text.
std::string ErrorText(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return "no such file or folder";
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    default:
        break;
    }
    std::string text = SystemMessageInHostStyle(SystemMessageText(error));
    if (text.empty())
        return "system error " + std::to_string(error);
    return text + " (error " + std::to_string(error) + ")";
}

// Opens a file on a disk for reading, as the plug-in opens its settings file: others may read
// it but not write it. A folder, a device (NUL, CON) or a pipe is refused.
int OpenRegularFile(const std::string& path, HANDLE* file, int64_t* size, std::string* reason) {
    // Asked before opening, because CreateFileA without FILE_FLAG_BACKUP_SEMANTICS refuses a
    // folder with an access error, which would come out as "permission denied".
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = "is a folder";
        return 0;
    }
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        *reason = ErrorText(GetLastError());
        return 0;
    }
    LARGE_INTEGER length;
    // Devices and pipes can open successfully and are told apart here by type. On success the
    // handle passes to the caller, who must close it.
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileSizeEx(opened, &length)) {
        *reason = "not a regular file";
        CloseHandle(opened);
        return 0;
    }
    *file = opened;
    *size = length.QuadPart;
    return 1;
}

// Reads at most `count` bytes into buffer; fewer when the file ends sooner. The count read, or
// -1 on a failed read.
int64_t ReadUpTo(HANDLE file, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t remaining = count - done;
        // ReadFile counts in 32 bits, and a plain cast would turn 4 GiB into 0. With chunks of at
        // most 1 GiB, 2.5 GiB is read as 1, 1 and 0.5.
        DWORD chunk = remaining > 0x40000000 ? 0x40000000 : static_cast<DWORD>(remaining);
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, chunk, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

// A write stops short here only when a test limits it, as a full disk would.
size_t AllowedWriteSize(size_t size) {
    // A negative limit means none; a limit of 10 cuts 25 bytes to 10, and WriteAll then reports a
    // full disk.
    int64_t limit = HostWriteByteLimit();
    return limit >= 0 && size > static_cast<uint64_t>(limit) ? static_cast<size_t>(limit) : size;
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// The separator is kept: "C:\d\a.cfg" gives "C:\d\". Without one, "C:a.cfg" gives "C:" and "a.cfg"
// gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    size_t slash = LastSeparator(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "C:a.cfg" means a file in drive C's current folder; the drive is cut off so that the bare
    // name can follow another prefix.
    if (slash == std::string::npos && name.size() >= 2 && name[1] == ':')
        name = name.substr(2);
    return name;
}

int WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t allowed = AllowedWriteSize(bytes.size());
    size_t done = 0;
    while (done < allowed) {
        size_t remaining = allowed - done;
        DWORD chunk = remaining > 0x40000000 ? 0x40000000 : static_cast<DWORD>(remaining);
        DWORD put = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr))
            return 0;
        // A write that succeeds with 0 bytes would loop forever and leaves no error code, so it is
        // ended here with one supplied.
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return 0;
        }
        done += put;
    }
    if (allowed < bytes.size()) {
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    return 1;
}
} // namespace

std::string SystemMessageText(DWORD error) {
    char text[512];
    // No arguments are passed, so placeholders such as %1 must be left alone. On failure the
    // length is 0 and the result is empty, which ErrorText handles.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break; "Text.\r\n" becomes "Text", so
    // that more can be appended on the same line.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == '.' || text[length - 1] == ' '))
        --length;
    return std::string(text, length);
}

char PathSeparator() {
    return '\\';
}

int IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string FileNameOfPath(const std::string& path) {
    return NameOf(path);
}

int PathNamesEqual(const std::string& first, const std::string& second) {
    return PathNameKey(first) == PathNameKey(second);
}

// "C:/Data\A.TXT" and "c:\data\a.txt" both give "c:\data\a.txt". The cast to unsigned char matters
// because tolower is undefined for negative values, which bytes above 127 may be.
std::string PathNameKey(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        c = IsPathSeparator(c) ? '\\'
                               : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                  std::string* reason) {
    HANDLE file = INVALID_HANDLE_VALUE;
    int64_t size = 0;
    if (!OpenRegularFile(path, &file, &size, reason))
        return 0;
    int read = 0;
    if (static_cast<uint64_t>(size) > limit) {
        *reason = FileTooLargeText(size, limit);
    } else if (!ResizeBytes(bytes, static_cast<size_t>(size))) {
        *reason = "out of memory";
    } else {
        // At most the length found at opening is read, and the buffer is cut to what came.
        // GetLastError is taken before CloseHandle can change it.
        int64_t got = ReadUpTo(file, bytes->data(), bytes->size());
        if (got < 0)
            *reason = ErrorText(GetLastError());
        else
            bytes->resize(static_cast<size_t>(got));
        read = got >= 0;
    }
    CloseHandle(file);
    return read;
}

int ReadFileStart(const std::string& path, size_t most, std::vector<uint8_t>* bytes, int64_t* size,
                  std::string* reason) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!OpenRegularFile(path, &file, size, reason))
        return 0;
    bytes->assign(most, 0);
    // As in the plug-in, a read that fails after the open only gives no bytes.
    int64_t got = ReadUpTo(file, bytes->data(), most);
    bytes->resize(got > 0 ? static_cast<size_t>(got) : 0);
    CloseHandle(file);
    return 1;
}

int ReplaceFileContents(const std::string& target, const std::vector<uint8_t>& bytes,
                        std::string* reason) {
    // Beside the target, so that the final move stays on one volume and replaces in one step.
    std::string folder = FolderOf(target);
    // In practice this adds a separator to ".". A bare "C:" must stay as it is, since "C:\" would
    // be the drive's root instead of its current folder.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':')
        folder += '\\';
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // For "C:\d\a.cfg" in process 812 the first try is "C:\d\.a.cfg.orbelune-812-0.tmp".
    // CREATE_NEW refuses a taken name, and only that failure tries the next number.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder + "." + NameOf(target) + ".orbelune-" +
                    std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
            error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *reason = ErrorText(error);
        return 0;
    }
    WatchTemporary(temporary);
    int written = WriteAll(file, bytes) && FlushFileBuffers(file);
    // Saved before CloseHandle can overwrite it; it has a meaning only when `written` is 0.
    error = GetLastError();
    // The file was opened without sharing, so it must be closed before it can be moved or deleted.
    CloseHandle(file);
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a
    // copy. WRITE_THROUGH returns only once the move is on the disk.
    if (written && MoveFileExA(temporary.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ForgetTemporary();
        return 1;
    }
    // With `written` set it was the move that failed. If target turns out to be a folder, the
    // reason says so instead of giving the move's own error.
    if (written)
        error = GetLastError();
    DeleteFileA(temporary.c_str());
    ForgetTemporary();
    *reason = written && FolderExists(target) ? "is a folder" : ErrorText(error);
    return 0;
}

int PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int CreateFolderPath(const std::string& path, std::string* reason) {
    // "C:\a\b" is taken as "C:", "C:\a" and "C:\a\b", parents first, as CreateDirectoryA makes one
    // level at a time.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end != path.size() && path[end] != '\\' && path[end] != '/')
            continue;
        std::string part = path.substr(0, end);
        // A drive ("C:") or a server share root cannot be created and need not be.
        if (part.size() == 2 && part[1] == ':')
            continue;
        // Tested before creating, because an existing root such as "C:\" can fail with an error
        // other than ERROR_ALREADY_EXISTS.
        if (FolderExists(part))
            continue;
        // ERROR_ALREADY_EXISTS also comes for a plain file; when that is the last part, the
        // FolderExists test after the loop catches it.
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *reason = ErrorText(GetLastError());
            return 0;
        }
    }
    if (!FolderExists(path)) {
        *reason = "exists and is not a folder";
        return 0;
    }
    return 1;
}

int CreatePrivateFolder(std::string* path, std::string* reason) {
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    // A length above the buffer's is the size that would be needed, and `base` then holds no path.
    // A good path ends in a backslash, so none is added below.
    if (length == 0 || length > MAX_PATH) {
        *reason = ErrorText(GetLastError());
        return 0;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = std::string(base) + "orbelune-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount()) + "-" + std::to_string(attempt);
        // Creating fails on a name in use, so success means that this call made the folder.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            *path = candidate;
            return 1;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *reason = ErrorText(GetLastError());
            return 0;
        }
    }
    *reason = "no free name";
    return 0;
}

int RemoveFilePath(const std::string& path) {
    // A file that is already missing counts as removed.
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

int RemoveFolderPath(const std::string& path) {
    return RemoveDirectoryA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

int IsSameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION information[2];
    const std::string* paths[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        // Asking for no access and sharing everything lets this work on files open elsewhere, and
        // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
        HANDLE file = CreateFileA(paths[i]->c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        BOOL known = GetFileInformationByHandle(file, &information[i]);
        CloseHandle(file);
        if (!known)
            return 0;
    }
    // The volume's serial number and the file index, given in two halves, identify the file, so
    // two hard links to one file match.
    return information[0].dwVolumeSerialNumber == information[1].dwVolumeSerialNumber &&
           information[0].nFileIndexHigh == information[1].nFileIndexHigh &&
           information[0].nFileIndexLow == information[1].nFileIndexLow;
}

int StandardErrorIsTerminal() {
    // A console has a mode; a pipe, a file or the NUL device has none.
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

int DefaultSettingsFolder(std::string* folder, std::string* reason) {
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || appData[0] == '\0') {
        *reason = "cannot find the configuration folder (APPDATA is not set); use --settings-dir";
        return 0;
    }
    *folder = appData;
    // Stopping at three characters keeps "C:\" from becoming "C:", which means the drive's current
    // folder.
    while (folder->size() > 3 && (folder->back() == '\\' || folder->back() == '/'))
        folder->pop_back();
    *folder += "\\Orbelune";
    return 1;
}

int ExecutableFolder(std::string* folder) {
    char buffer[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A length equal to the buffer size means the path was cut, so it is refused. FolderOf keeps
    // the last separator, which gives the trailing one callers expect.
    if (length == 0 || length >= sizeof buffer)
        return 0;
    *folder = FolderOf(std::string(buffer, length));
    return 1;
}

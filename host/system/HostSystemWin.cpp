// The host's system services on Windows, through the wide ("W") calls: every name is UTF-8 inside
// the host and UTF-16 at the system, long paths take the "\\?\" form, a replaced file goes
// through ReplaceFileW so that it keeps its security descriptor and attributes.
#include "system/HostSystemWin.h"
#include "system/HostSystem.h"

#include "system/HostSystemParts.h"
#include "system/SystemMessage.h"

#include <cstdlib>
#include <filesystem>
#include <io.h>
#include <vector>

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {
// Beyond this many characters CreateDirectoryW (MAX_PATH less room for an 8.3 name) and the
// other calls need the "\\?\" form.
constexpr size_t kLongestClassicPath = MAX_PATH - 12;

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

std::string LastErrorText() {
    return ErrorText(GetLastError());
}

// The error as a status: kStatusNameTaken for a name that exists already, which a caller tries
// another name for.
HostStatus ErrorStatus(DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return NameTakenStatus(ErrorText(error));
    return FailedStatus(ErrorText(error));
}

HostStatus LastErrorStatus() {
    return ErrorStatus(GetLastError());
}

HANDLE Handle(SystemFile file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

int StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

std::wstring FullPathOf(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return L"";
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size)
        return L"";
    full.resize(length);
    return full;
}

// "\\?\C:\..." for a drive path, "\\?\UNC\server\share\..." for a share.
std::wstring LongFormOf(const std::wstring& full) {
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
        return full;
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Windows' ReplaceFileW carries the replaced file's attributes over; where a system's does not
// (Wine's), they are set again, so a hidden or system file stays one.
void KeepAttributes(const std::wstring& path, DWORD attributes) {
    const DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & carried) == 0)
        return;
    DWORD now = GetFileAttributesW(path.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & carried) != (attributes & carried))
        SetFileAttributesW(path.c_str(),
                           (now & ~carried & ~FILE_ATTRIBUTE_NORMAL) | (attributes & carried));
}

BOOL WINAPI RemovePendingTemporary(DWORD) {
    RemoveWatchedPaths();
    return FALSE;
}

// The UNC root ("\\server\share") or drive ("C:") a path starts with: parts that cannot be
// created and need not be.
size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':')
        return 2;
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        size_t separators = 0;
        for (size_t at = 2; at < path.size(); ++at) {
            if (IsPathSeparator(path[at]) && ++separators == 2)
                return at;
        }
        return path.size();
    }
    return 0;
}
} // namespace

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty())
        return L"";
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8FromWide(const wchar_t* text, size_t length) {
    if (length == 0)
        return "";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                   nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], size, nullptr,
                        nullptr);
    return narrow;
}

std::string Utf8FromWide(const std::wstring& text) {
    return Utf8FromWide(text.data(), text.size());
}

std::wstring WideSystemPath(const std::string& path) {
    std::wstring wide = WideFromUtf8(path);
    if (wide.size() < kLongestClassicPath)
        return wide;
    std::wstring full = FullPathOf(wide);
    return full.empty() ? wide : LongFormOf(full);
}

std::wstring WideFullPath(const std::string& path) {
    std::wstring full = FullPathOf(WideFromUtf8(path));
    if (full.empty() || full.size() < kLongestClassicPath)
        return full;
    return LongFormOf(full);
}

std::string SystemMessageText(DWORD error) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, 512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L'.' || text[length - 1] == L' '))
        --length;
    return Utf8FromWide(text, length);
}

int MakeOwnerOnlySecurity(OwnerOnlySecurity* security) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    security->user.assign(size, 0);
    BOOL known =
        size > 0 && GetTokenInformation(token, TokenUser, security->user.data(), size, &size);
    CloseHandle(token);
    if (!known)
        return 0;
    PSID user = reinterpret_cast<TOKEN_USER*>(security->user.data())->User.Sid;
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
    security->acl.assign(aclSize, 0);
    PACL acl = reinterpret_cast<PACL>(security->acl.data());
    SECURITY_DESCRIPTOR* descriptor = &security->descriptor;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                               FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(descriptor, user, FALSE) ||
        !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return 0;
    security->attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    return 1;
}

HostStatus OpenFileForReading(const std::string& path, SystemFile* file, int64_t* sizeHint) {
    std::wstring name = WideSystemPath(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FailedStatus("is a folder");
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastErrorStatus();
    // A device (NUL, CON) or a pipe is no file to read whole.
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return FailedStatus("not a regular file");
    }
    *sizeHint = size.QuadPart;
    file->handle = reinterpret_cast<intptr_t>(handle);
    return DoneStatus();
}

HostStatus ReadFromFile(SystemFile file, uint8_t* buffer, size_t size, size_t* got) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!ReadFile(Handle(file), buffer, chunk, &count, nullptr))
        return LastErrorStatus();
    *got = count;
    return DoneStatus();
}

HostStatus TargetAcceptsReplacement(const std::string& target) {
    DWORD attributes = GetFileAttributesW(WideSystemPath(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return DoneStatus();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FailedStatus("is a folder");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return FailedStatus("the file is read-only");
    return DoneStatus();
}

HostStatus CreateNewFile(const std::string& path, const std::string&, SystemFile* file) {
    // FILE_SHARE_DELETE: the Ctrl+C handler runs on another thread while this handle is open,
    // and must be able to delete the file (it goes when the handle closes at the exit).
    HANDLE handle = CreateFileW(WideSystemPath(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastErrorStatus();
    file->handle = reinterpret_cast<intptr_t>(handle);
    return DoneStatus();
}

HostStatus WriteToFile(SystemFile file, const uint8_t* bytes, size_t size, size_t* put) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!WriteFile(Handle(file), bytes, chunk, &count, nullptr))
        return LastErrorStatus();
    *put = count;
    return DoneStatus();
}

HostStatus WriteToFileAt(SystemFile file, uint64_t offset, const uint8_t* bytes, size_t size,
                         size_t* put) {
    // A positioned write moves the file's pointer: it goes back to where the appends left it.
    LARGE_INTEGER zero{}, current{}, at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(Handle(file), zero, &current, FILE_CURRENT) ||
        !SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN))
        return LastErrorStatus();
    HostStatus written = WriteToFile(file, bytes, size, put);
    if (!SetFilePointerEx(Handle(file), current, nullptr, FILE_BEGIN) && StatusIsDone(written))
        return LastErrorStatus();
    return written;
}

HostStatus DiskFullStatus() {
    return ErrorStatus(ERROR_DISK_FULL);
}

// A file with a view cannot be cut short (the system refuses it): its pages can always be read.
int MapFileForReading(SystemFile file, size_t size, FileView* view) {
    HANDLE mapping = CreateFileMappingW(Handle(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
        return 0;
    void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    if (bytes == nullptr) {
        CloseHandle(mapping);
        return 0;
    }
    view->bytes = static_cast<const uint8_t*>(bytes);
    view->size = size;
    view->mapping = reinterpret_cast<intptr_t>(mapping);
    view->watch = -1;
    return 1;
}

void ReleaseMappedPages(const FileView& view) {
    // Unlocking pages that are not locked takes them out of the working set.
    VirtualUnlock(const_cast<uint8_t*>(view.bytes), view.size);
}

void ReleaseMappedPagesWithin(const uint8_t* bytes, size_t size) {
    // Taking pages out of the working set keeps their contents, in a view or anywhere else.
    VirtualUnlock(const_cast<uint8_t*>(bytes), size);
}

int MappedFileFailed(const FileView&) {
    return 0;
}

void UnmapFile(FileView* view) {
    UnmapViewOfFile(view->bytes);
    CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
}

// Large pages on Windows need a privilege that users do not hold: the blocks keep the system's
// own pages.
void AdviseLargePages(void*, size_t) {}

HostStatus CloseFile(SystemFile file, int flush) {
    HostStatus status = DoneStatus();
    if (flush && !FlushFileBuffers(Handle(file)))
        status = LastErrorStatus();
    if (!CloseHandle(Handle(file)) && StatusIsDone(status))
        status = LastErrorStatus();
    return status;
}

// Without a backup name, Wine's ReplaceFileW moves the old file aside through a buffer of the
// classic size: a name beyond the classic limit fails with ERROR_INVALID_NAME or overruns that
// buffer. With one, the old file is moved to it instead, so long names get a backup name beside
// the target: named as a temporary file past the attempts temporary files take, and free, so
// that no existing file is replaced by the old one.
HostStatus FindBackupName(const std::string& target, std::string* backup) {
    for (int attempt = 1000; attempt < 1100; ++attempt) {
        std::string name = TemporaryPathFor(target, attempt, CurrentProcessNumber());
        if (GetFileAttributesW(WideSystemPath(name).c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return ErrorStatus(error);
        *backup = name;
        return DoneStatus();
    }
    return FailedStatus("no free name for the previous file");
}

int WidePathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the backup of a finished replacement, if there is one.
void RemoveBackup(const std::string& backup) {
    if (!backup.empty())
        DeleteFileW(WideSystemPath(backup).c_str());
}

HostStatus MoveIntoPlace(const std::string& temporary, const std::string& target,
                         int* temporaryKept) {
    *temporaryKept = 0;
    std::wstring from = WideSystemPath(temporary), to = WideSystemPath(target);
    // A new name is simply moved; MoveFileExW without replacing, so that a file that appeared
    // meanwhile is replaced as any existing one is.
    if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            return DoneStatus();
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return FailedStatus(ErrorText(error));
    }
    // ReplaceFileW keeps the replaced file's security descriptor, attributes and creation time;
    // it takes full paths only. No merge errors are ignored: a file whose permissions cannot be
    // carried over is not replaced.
    std::wstring fullFrom = WideFullPath(temporary), fullTo = WideFullPath(target);
    std::string backup;
    if (fullTo.size() >= kLongestClassicPath) {
        HostStatus found = FindBackupName(target, &backup);
        if (!StatusIsDone(found))
            return found;
    }
    std::wstring fullBackup = backup.empty() ? L"" : WideFullPath(backup);
    DWORD kept = GetFileAttributesW(to.c_str());
    if (ReplaceFileW(fullTo.c_str(), fullFrom.c_str(),
                     backup.empty() ? nullptr : fullBackup.c_str(), 0, nullptr, nullptr)) {
        KeepAttributes(to, kept);
        RemoveBackup(backup);
        return DoneStatus();
    }
    DWORD error = GetLastError();
    // The system may have moved the old file away (to the backup name, if there is one) and
    // not renamed the new one: the temporary file is moved once more.
    int movedAway = (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                     error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
                    !WidePathExists(to);
    if (movedAway) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            RemoveBackup(backup);
            return DoneStatus();
        }
        error = GetLastError();
    }
    // Failing that, the old file goes back from the backup name, so that the target is as it was.
    if (!backup.empty() && !WidePathExists(to))
        MoveFileExW(WideSystemPath(backup).c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    std::string reason = ErrorText(error);
    if (WidePathExists(to)) {
        RemoveBackup(backup);
        return FailedStatus(reason);
    }
    // The target is gone: whatever copies are left are kept and named.
    if (movedAway) {
        *temporaryKept = 1;
        reason += "; the result is kept as " + temporary;
    }
    if (!backup.empty() && WidePathExists(WideSystemPath(backup)))
        reason += "; the previous file is kept as " + backup;
    return FailedStatus(reason);
}

int CurrentProcessNumber() {
    return static_cast<int>(GetCurrentProcessId());
}

void InstallInterruptHandler() {
    // Results of a batch are written from several threads; the first one installs the handler.
    static const int installed = [] {
        SetConsoleCtrlHandler(RemovePendingTemporary, TRUE);
        return 1;
    }();
    (void)installed;
}

void PauseFromHandler() {
    Sleep(1);
}

void KeepInterruptsOffThisThread() {
    // The console's handler runs on a thread of its own; no thread's mask steers it.
}

void RemoveFileFromHandler(const char* path) {
    // The handler runs on a thread of its own, so it may convert and allocate.
    DeleteFileW(WideSystemPath(path).c_str());
}

void RemoveFolderFromHandler(const char* path) {
    // On the handler's own thread, as RemoveFileFromHandler.
    RemoveDirectoryW(WideSystemPath(path).c_str());
}

int PathExists(const std::string& path) {
    return GetFileAttributesW(WideSystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesW(WideSystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HostStatus ListFolder(const std::string& path, std::vector<FolderEntry>* entries) {
    std::string pattern = path;
    if (!pattern.empty() && !IsPathSeparator(pattern.back()) && pattern.back() != ':')
        pattern += '\\';
    WIN32_FIND_DATAW found;
    entries->clear();
    HANDLE search = FindFirstFileW(WideSystemPath(pattern + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root holds no "." or "..": with nothing in it, nothing is found.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && FolderExists(path))
            return DoneStatus();
        return LastErrorStatus();
    }
    do {
        std::string name = Utf8FromWide(found.cFileName, wcslen(found.cFileName));
        if (name == "." || name == "..")
            continue;
        DWORD attributes = found.dwFileAttributes;
        FolderEntryKind kind = kEntryFile;
        // A junction or a link to a folder is not walked into, as a link is not elsewhere.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? kEntryOther : kEntryFolder;
        else if (attributes & FILE_ATTRIBUTE_DEVICE)
            kind = kEntryOther;
        entries->push_back({name, kind});
    } while (FindNextFileW(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        return ErrorStatus(error);
    return DoneStatus();
}

int ProgramExpandsPatterns() {
    return 1;
}

HostStatus CreateFolderPath(const std::string& path) {
    size_t root = RootLength(path);
    for (size_t end = root + 1; end <= path.size(); ++end) {
        if (end != path.size() && !IsPathSeparator(path[end]))
            continue;
        std::string part = path.substr(0, end);
        if (IsPathSeparator(part.back()) || FolderExists(part))
            continue;
        if (!CreateDirectoryW(WideSystemPath(part).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return LastErrorStatus();
    }
    if (!FolderExists(path))
        return FailedStatus("exists and is not a folder");
    return DoneStatus();
}

HostStatus FindTemporaryFolder(std::string* folder) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return FailedStatus("cannot find the temporary folder: " + error.message());
    *folder = base.u8string();
    return DoneStatus();
}

HostStatus CreateOwnerOnlyFolder(const std::string& path) {
    OwnerOnlySecurity security;
    if (!MakeOwnerOnlySecurity(&security))
        return FailedStatus("cannot make an owner-only security descriptor: " + LastErrorText());
    if (CreateDirectoryW(WideSystemPath(path).c_str(), &security.attributes))
        return DoneStatus();
    return LastErrorStatus();
}

int RemoveFilePath(const std::string& path) {
    return DeleteFileW(WideSystemPath(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

int RemoveFolderPath(const std::string& path) {
    return RemoveDirectoryW(WideSystemPath(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

int IsSameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION information[2];
    const std::string* paths[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileW(WideSystemPath(*paths[i]).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        BOOL known = GetFileInformationByHandle(file, &information[i]);
        CloseHandle(file);
        if (!known)
            return 0;
    }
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

void PrintText(std::FILE* stream, const std::string& text) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // What the stream still buffers comes first.
    std::fflush(stream);
    std::wstring wide = WideFromUtf8(text);
    size_t done = 0;
    while (done < wide.size()) {
        DWORD chunk = static_cast<DWORD>(wide.size() - done > 8192 ? 8192 : wide.size() - done);
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

HostStatus DefaultSettingsFolder(std::string* folder) {
    wchar_t* roaming = nullptr;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    if (FAILED(result) || roaming == nullptr) {
        CoTaskMemFree(roaming);
        return FailedStatus("cannot find the roaming application data folder (error " +
                            std::to_string(static_cast<unsigned long>(result)) +
                            "); use --settings-dir");
    }
    *folder = Utf8FromWide(roaming, wcslen(roaming));
    CoTaskMemFree(roaming);
    while (folder->size() > 3 && IsPathSeparator(folder->back()))
        folder->pop_back();
    *folder += "\\Orbelune";
    return DoneStatus();
}

int ExecutableFolder(std::string* folder) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0)
            return 0;
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() > 32768)
            return 0;
        name.resize(name.size() * 2);
    }
    size_t slash = name.find_last_of(L"\\/");
    *folder =
        slash == std::wstring::npos ? std::string(".\\") : Utf8FromWide(name.substr(0, slash + 1));
    return 1;
}

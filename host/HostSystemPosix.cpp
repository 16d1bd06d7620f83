// The host's system services on POSIX systems.
#include "HostSystem.h"

#include "HostMemory.h"
#include "SystemMessage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The temporary file being written, so that an interrupt can remove it before the process ends.
char g_pendingTemporary[4096];
volatile sig_atomic_t g_pendingActive = 0;

// As a signal handler it keeps to unlink, signal and raise, which POSIX allows there; anything
// that allocates or prints could deadlock.
void RemovePendingTemporary(int signalNumber) {
    if (g_pendingActive)
        unlink(g_pendingTemporary);
    // The default action is put back and the signal sent again, so the process still ends by that
    // signal and its parent sees this in the exit status.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void WatchTemporary(const std::string& path) {
    static int installed = 0;
    if (!installed) {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            signal(signalNumber, RemovePendingTemporary);
        installed = 1;
    }
    // The flag is down while the name is copied, so a signal in between does not act on a
    // half-written name.
    g_pendingActive = 0;
    std::snprintf(g_pendingTemporary, sizeof g_pendingTemporary, "%s", path.c_str());
    // A path of 4096 bytes or more was cut to a different name, so the flag stays 0 and the
    // handler deletes nothing.
    g_pendingActive = path.size() < sizeof g_pendingTemporary;
}

void ForgetTemporary() {
    g_pendingActive = 0;
}

std::string ErrorText(int error) {
    switch (error) {
    case ENOENT:
        return "no such file or folder";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "is a folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    default:
        return SystemMessageInHostStyle(std::strerror(error));
    }
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO without a writer from holding the
// open; a regular file ignores it.
int OpenRegularFile(const std::string& path, int* file, int64_t* size, std::string* reason) {
    int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        *reason = ErrorText(errno);
        return 0;
    }
    // fstat asks about the descriptor, not the path, so type and size belong to the file actually
    // opened. Opening a folder read-only succeeds on POSIX, which is why folders are turned away
    // below and not by open.
    struct stat status;
    if (fstat(opened, &status) != 0) {
        *reason = ErrorText(errno);
        close(opened);
        return 0;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? "is a folder" : "not a regular file";
        close(opened);
        return 0;
    }
    *file = opened;
    *size = static_cast<int64_t>(status.st_size);
    return 1;
}

// Reads at most `count` bytes into buffer; fewer when the file ends sooner (it may have shrunk).
// The count read, or -1 on a failed read.
int64_t ReadUpTo(int file, uint8_t* buffer, size_t count) {
    size_t done = 0;
    // A read may give less than asked, so the loop runs until `count` is reached or 0 marks the
    // end of the file; EINTR just repeats the call.
    while (done < count) {
        ssize_t got = read(file, buffer + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

// A write stops short here only when a test limits it, as a full disk would.
size_t AllowedWriteSize(size_t size) {
    // A negative limit means none. With a limit of 10, a size of 25 gives 10; WriteAll then writes
    // 10 bytes and fails with ENOSPC.
    int64_t limit = HostWriteByteLimit();
    return limit >= 0 && size > static_cast<uint64_t>(limit) ? static_cast<size_t>(limit) : size;
}

// "x/a.cfg" gives "x", "/a.cfg" gives "/" and a bare "a.cfg" gives ".", so the result can be
// followed by a slash and a name.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteAll(int file, const std::vector<uint8_t>& bytes) {
    size_t allowed = AllowedWriteSize(bytes.size());
    size_t done = 0;
    while (done < allowed) {
        ssize_t put = write(file, bytes.data() + done, allowed - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller's reason text.
            if (put == 0)
                errno = ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    if (allowed < bytes.size()) {
        errno = ENOSPC;
        return 0;
    }
    return 1;
}
} // namespace

char PathSeparator() {
    return '/';
}

int IsPathSeparator(char c) {
    return c == '/';
}

std::string FileNameOfPath(const std::string& path) {
    return NameOf(path);
}

int PathNamesEqual(const std::string& first, const std::string& second) {
    return first == second;
}

std::string PathNameKey(const std::string& path) {
    return path;
}

int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                  std::string* reason) {
    int file = -1;
    int64_t size = 0;
    if (!OpenRegularFile(path, &file, &size, reason))
        return 0;
    int read = 0;
    if (static_cast<uint64_t>(size) > limit) {
        *reason = FileTooLargeText(size, limit);
    } else if (!ResizeBytes(bytes, static_cast<size_t>(size))) {
        *reason = "out of memory";
    } else {
        // The buffer has the length found at opening, so bytes appended later are not read and a
        // shrunken file gives a shorter result. An empty file reads 0 bytes and still succeeds.
        int64_t got = ReadUpTo(file, bytes->data(), bytes->size());
        if (got < 0)
            *reason = ErrorText(errno);
        else
            bytes->resize(static_cast<size_t>(got));
        read = got >= 0;
    }
    close(file);
    return read;
}

int ReadFileStart(const std::string& path, size_t most, std::vector<uint8_t>* bytes, int64_t* size,
                  std::string* reason) {
    int file = -1;
    if (!OpenRegularFile(path, &file, size, reason))
        return 0;
    bytes->assign(most, 0);
    // As in the plug-in, a read that fails after the open only gives no bytes.
    int64_t got = ReadUpTo(file, bytes->data(), most);
    bytes->resize(got > 0 ? static_cast<size_t>(got) : 0);
    close(file);
    return 1;
}

int ReplaceFileContents(const std::string& target, const std::vector<uint8_t>& bytes,
                        std::string* reason) {
    // Beside the target, so that the final rename stays on one file system and is atomic.
    std::string folder = FolderOf(target);
    std::string temporary;
    int file = -1;
    // For "/d/a.cfg" in process 812 the first try is "/d/.a.cfg.orbelune-812-0.tmp". O_EXCL
    // refuses a name in use, and only that error moves on to the next number.
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
        temporary = folder + "/." + NameOf(target) + ".orbelune-" + std::to_string(getpid()) + "-" +
                    std::to_string(attempt) + ".tmp";
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0) {
        *reason = ErrorText(errno);
        return 0;
    }
    // Registered after the exclusive open succeeded, so the handler is not given a file that this
    // call did not create.
    WatchTemporary(temporary);
    // A replaced file keeps its permissions; a new one gets the usual ones from the umask.
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(file, existing.st_mode & 07777);
    // Flushed before the rename, so that target's name does not come to stand for data still
    // waiting in memory.
    int written = WriteAll(file, bytes) && fsync(file) == 0;
    // Kept at once, because close and unlink may overwrite errno.
    int error = errno;
    // close can report a late write error. It is taken over only when writing had succeeded;
    // otherwise the earlier error is the one to report.
    if (close(file) != 0 && written) {
        written = 0;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) == 0) {
        ForgetTemporary();
        return 1;
    }
    // With `written` still set it was the rename that failed, so its errno replaces the saved one.
    if (written)
        error = errno;
    unlink(temporary.c_str());
    ForgetTemporary();
    *reason = ErrorText(error);
    return 0;
}

int PathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

int FolderExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int CreateFolderPath(const std::string& path, std::string* reason) {
    // "/a/b" is made as "/a", then "/a/b"; starting at 1 keeps the leading slash from giving an
    // empty part.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end != path.size() && path[end] != '/')
            continue;
        std::string part = path.substr(0, end);
        // EEXIST also comes for a plain file. In mid-path the next mkdir then fails with ENOTDIR;
        // at the end FolderExists catches it.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *reason = ErrorText(errno);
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
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp");
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/orbelune-XXXXXX";
    // mkdtemp writes the chosen letters over XXXXXX in place, so it needs a writable,
    // zero-terminated copy. It creates the folder with mode 0700.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        *reason = ErrorText(errno);
        return 0;
    }
    *path = buffer.data();
    return 1;
}

int RemoveFilePath(const std::string& path) {
    // A file that is already missing counts as removed.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

int RemoveFolderPath(const std::string& path) {
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
}

int IsSameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    // stat follows symbolic links, so a link matches its target, and hard links match each other.
    // A missing file gives 0 even for equal strings.
    if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) ? 1 : 0;
}

int DefaultSettingsFolder(std::string* folder, std::string* reason) {
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    const char* configuration = std::getenv("XDG_CONFIG_HOME");
    if (configuration != nullptr && configuration[0] == '/') {
        *folder = configuration;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            *reason = "cannot find the configuration folder (HOME is not set); use --settings-dir";
            return 0;
        }
        *folder = std::string(home) + "/.config";
    }
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    *folder += "/orbelune";
    return 1;
}

int ExecutableFolder(std::string* folder) {
    char buffer[4096];
    // readlink does not terminate its result, so one byte is kept for the zero below. Without
    // /proc it fails and the folder is unknown.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return 0;
    buffer[length] = '\0';
    *folder = FolderOf(buffer) + "/";
    return 1;
}

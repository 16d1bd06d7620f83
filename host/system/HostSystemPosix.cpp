// The host's system services on POSIX systems: std::filesystem for folders and names, and the
// calls it has no word for (descriptors flushed to the disk, rename, signals, the terminal).
#include "system/HostSystem.h"

#include "system/HostSystemParts.h"
#include "system/SystemMessage.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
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

// The error as a status: kStatusNameTaken for a name that exists already, which a caller tries
// another name for.
HostStatus ErrorStatus(int error) {
    if (error == EEXIST)
        return NameTakenStatus(ErrorText(error));
    return FailedStatus(ErrorText(error));
}

void RemovePendingTemporary(int signalNumber) {
    RemoveWatchedPaths();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

int Descriptor(SystemFile file) {
    return static_cast<int>(file.handle);
}
} // namespace

namespace {
// The mapped inputs, watched for pages the file cannot give: a file cut short while it is mapped
// (or a disk that fails) raises SIGBUS on the next read of a page past its end. The handler puts
// a page of zeros there and marks the view failed, so that the read goes on and the caller can
// tell, instead of the process ending.
struct MappedRange {
    std::atomic<uintptr_t> start;
    std::atomic<uintptr_t> end;
    std::atomic<int> failed;
};
constexpr int kMostMappedRanges = 256;
MappedRange g_mappedRanges[kMostMappedRanges];
std::atomic<uintptr_t> g_mappedPageSize{0};
struct sigaction g_formerBusHandler;

void HandleBusError(int signalNumber, siginfo_t* info, void* context) {
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    uintptr_t page = g_mappedPageSize.load();
    for (MappedRange& range : g_mappedRanges) {
        if (address >= range.start.load() && address < range.end.load()) {
            void* at = reinterpret_cast<void*>(address / page * page);
            if (mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                range.failed.store(1);
                return;
            }
        }
    }
    // Not a page of ours: what the program did before, which for the default ends it.
    if ((g_formerBusHandler.sa_flags & SA_SIGINFO) != 0 &&
        g_formerBusHandler.sa_sigaction != nullptr) {
        g_formerBusHandler.sa_sigaction(signalNumber, info, context);
        return;
    }
    sigaction(SIGBUS, &g_formerBusHandler, nullptr);
}

void InstallBusErrorHandler() {
    static const int installed = [] {
        g_mappedPageSize.store(uintptr_t(sysconf(_SC_PAGESIZE)));
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = HandleBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, &g_formerBusHandler) == 0;
    }();
    (void)installed;
}

// A free slot of the watch, taken; -1 when all are in use.
int TakeMappedRange(uintptr_t start, uintptr_t end) {
    for (int slot = 0; slot < kMostMappedRanges; ++slot) {
        uintptr_t none = 0;
        if (g_mappedRanges[slot].end.compare_exchange_strong(none, end)) {
            g_mappedRanges[slot].failed.store(0);
            g_mappedRanges[slot].start.store(start);
            return slot;
        }
    }
    return -1;
}
} // namespace

int MapFileForReading(SystemFile file, size_t size, FileView* view) {
    InstallBusErrorHandler();
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, Descriptor(file), 0);
    if (bytes == MAP_FAILED)
        return 0;
    uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    // Until the slot's start is stored it is past every address, so no fault is taken for ours.
    int slot = TakeMappedRange(UINTPTR_MAX, UINTPTR_MAX);
    if (slot < 0) {
        munmap(bytes, size);
        return 0;
    }
    g_mappedRanges[slot].end.store(start + size);
    g_mappedRanges[slot].start.store(start);
    madvise(bytes, size, MADV_SEQUENTIAL);
    view->bytes = static_cast<const uint8_t*>(bytes);
    view->size = size;
    view->mapping = intptr_t(start);
    view->watch = slot;
    return 1;
}

void ReleaseMappedPages(const FileView& view) {
    madvise(const_cast<uint8_t*>(view.bytes), view.size, MADV_DONTNEED);
}

void ReleaseMappedPagesWithin(const uint8_t* bytes, size_t size) {
    // Only the whole pages of a view that holds the bytes: anywhere else the system would clear
    // memory that is still in use.
    uintptr_t start = reinterpret_cast<uintptr_t>(bytes), end = start + size;
    uintptr_t page = g_mappedPageSize.load();
    for (MappedRange& range : g_mappedRanges) {
        uintptr_t from = range.start.load(), to = range.end.load();
        if (page == 0 || start < from || start >= to)
            continue;
        uintptr_t first = (start + page - 1) / page * page;
        uintptr_t last = (end < to ? end : to) / page * page;
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        return;
    }
}

int MappedFileFailed(const FileView& view) {
    return g_mappedRanges[view.watch].failed.load();
}

void UnmapFile(FileView* view) {
    MappedRange& range = g_mappedRanges[view->watch];
    range.start.store(UINTPTR_MAX);
    munmap(const_cast<uint8_t*>(view->bytes), view->size);
    range.end.store(0);
}

HostStatus OpenFileForReading(const std::string& path, SystemFile* file, int64_t* sizeHint) {
    // O_NONBLOCK keeps a FIFO without a writer from holding the open; a regular file ignores it.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return ErrorStatus(errno);
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        HostStatus failed = ErrorStatus(errno);
        close(descriptor);
        return failed;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        return FailedStatus(S_ISDIR(status.st_mode) ? "is a folder" : "not a regular file");
    }
    *sizeHint = static_cast<int64_t>(status.st_size);
    file->handle = descriptor;
    return DoneStatus();
}

HostStatus ReadFromFile(SystemFile file, uint8_t* buffer, size_t size, size_t* got) {
    for (;;) {
        ssize_t count = read(Descriptor(file), buffer, size);
        if (count >= 0) {
            *got = static_cast<size_t>(count);
            return DoneStatus();
        }
        if (errno != EINTR)
            return ErrorStatus(errno);
    }
}

HostStatus TargetAcceptsReplacement(const std::string&) {
    return DoneStatus();
}

HostStatus CreateNewFile(const std::string& path, const std::string& target, SystemFile* file) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return ErrorStatus(errno);
    // A replaced file keeps its permissions; a new one gets the usual ones from the umask.
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(descriptor, existing.st_mode & 07777);
    file->handle = descriptor;
    return DoneStatus();
}

HostStatus WriteToFile(SystemFile file, const uint8_t* bytes, size_t size, size_t* put) {
    for (;;) {
        ssize_t written = write(Descriptor(file), bytes, size);
        if (written >= 0) {
            *put = static_cast<size_t>(written);
            return DoneStatus();
        }
        if (errno != EINTR)
            return ErrorStatus(errno);
    }
}

HostStatus WriteToFileAt(SystemFile file, uint64_t offset, const uint8_t* bytes, size_t size,
                         size_t* put) {
    for (;;) {
        ssize_t written = pwrite(Descriptor(file), bytes, size, static_cast<off_t>(offset));
        if (written >= 0) {
            *put = static_cast<size_t>(written);
            return DoneStatus();
        }
        if (errno != EINTR)
            return ErrorStatus(errno);
    }
}

HostStatus DiskFullStatus() {
    return ErrorStatus(ENOSPC);
}

void AdviseLargePages(void* block, size_t size) {
#if defined(MADV_HUGEPAGE)
    // Whole pages only: the first and last pages of the block may hold other data.
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

HostStatus CloseFile(SystemFile file, int flush) {
    HostStatus status = DoneStatus();
    if (flush && fsync(Descriptor(file)) != 0)
        status = ErrorStatus(errno);
    if (close(Descriptor(file)) != 0 && StatusIsDone(status))
        status = ErrorStatus(errno);
    return status;
}

HostStatus MoveIntoPlace(const std::string& temporary, const std::string& target,
                         int* temporaryKept) {
    *temporaryKept = 0;
    if (rename(temporary.c_str(), target.c_str()) == 0)
        return DoneStatus();
    // EEXIST here is a folder in the way, not a name to try again.
    return FailedStatus(ErrorText(errno));
}

int CurrentProcessNumber() {
    return static_cast<int>(getpid());
}

void InstallInterruptHandler() {
    // Results of a batch are written from several threads; the first one installs the handler.
    static const int installed = [] {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            signal(signalNumber, RemovePendingTemporary);
        return 1;
    }();
    (void)installed;
}

void PauseFromHandler() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

void KeepInterruptsOffThisThread() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signalNumber);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
}

void RemoveFileFromHandler(const char* path) {
    unlink(path);
}

void RemoveFolderFromHandler(const char* path) {
    rmdir(path);
}

int PathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) ? 1 : 0;
}

int FolderExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error) ? 1 : 0;
}

HostStatus ListFolder(const std::string& path, std::vector<FolderEntry>* entries) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return ErrorStatus(errno);
    entries->clear();
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat linked, followed;
        FolderEntryKind kind = kEntryOther;
        std::string full = prefix + name;
        if (lstat(full.c_str(), &linked) == 0) {
            if (S_ISDIR(linked.st_mode))
                kind = kEntryFolder;
            else if (stat(full.c_str(), &followed) == 0 && S_ISREG(followed.st_mode))
                kind = kEntryFile;
        }
        entries->push_back({name, kind});
    }
    closedir(folder);
    return DoneStatus();
}

int ProgramExpandsPatterns() {
    return 0;
}

HostStatus CreateFolderPath(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (FolderExists(path))
        return DoneStatus();
    return FailedStatus(PathExists(path) ? "exists and is not a folder" : ErrorText(error.value()));
}

HostStatus FindTemporaryFolder(std::string* folder) {
    // An empty or stale TMPDIR is a setting nobody meant: the system's folder serves instead.
    const char* named = std::getenv("TMPDIR");
    struct stat status;
    if (named != nullptr && named[0] != '\0' && stat(named, &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        *folder = named;
        return DoneStatus();
    }
    if (stat(P_tmpdir, &status) != 0 || !S_ISDIR(status.st_mode))
        return FailedStatus(
            std::string("cannot find the temporary folder: TMPDIR names none and ") + P_tmpdir +
            " is not a folder");
    *folder = P_tmpdir;
    return DoneStatus();
}

HostStatus CreateOwnerOnlyFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0)
        return DoneStatus();
    return ErrorStatus(errno);
}

int RemoveFilePath(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status))
        return 1;
    return !fs::is_directory(status) && fs::remove(path, error);
}

int RemoveFolderPath(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status))
        return 1;
    return fs::is_directory(status) && fs::remove(path, error);
}

int IsSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) ? 1 : 0;
}

int StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) ? 1 : 0;
}

void PrintText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

HostStatus DefaultSettingsFolder(std::string* folder) {
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    const char* configuration = std::getenv("XDG_CONFIG_HOME");
    if (configuration != nullptr && configuration[0] == '/') {
        *folder = configuration;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return FailedStatus(
                "cannot find the configuration folder (HOME is not set); use --settings-dir");
        *folder = std::string(home) + "/.config";
    }
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    *folder += "/orbelune";
    return DoneStatus();
}

int ExecutableFolder(std::string* folder) {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return 0;
    *folder = program.parent_path().string();
    if (folder->empty() || folder->back() != '/')
        *folder += '/';
    return 1;
}

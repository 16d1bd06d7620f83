// The host's system services that both builds share: path names through std::filesystem, the
// read and write loops, replacing a file through a temporary one, and the watch that lets an
// interrupt remove that temporary file.
#include "system/HostSystem.h"

#include "system/HostMemory.h"
#include "system/HostSystemParts.h"
#include "system/SystemMessage.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>

namespace {
// Every temporary file being written (several at once when files are written side by side), so
// that an interrupt can remove them all before the process ends. The handler may neither lock
// nor allocate: each slot has a buffer of its own, which is never freed (a longer path gets a
// new one and the old one is left), and an atomic state the handler reads first.
constexpr int kWatchSlots = kMostWatchedReplacements;
constexpr size_t kWatchBufferSize = 4096;
enum WatchState { kWatchFree, kWatchFilling, kWatchActive };
struct WatchSlot {
    std::atomic<int> state;
    std::atomic<char*> path;
    size_t capacity;
    char buffer[kWatchBufferSize];
};
WatchSlot g_watch[kWatchSlots];

// An interrupt cannot stop the other threads: one may be creating a temporary file just as the
// handler looks. So a thread counts itself in while it creates and watches one, and does not
// start once the handler has begun; the handler waits (a short, bounded while) for those
// counted in before it removes what is watched.
std::atomic<int> g_interrupted{0};
std::atomic<int> g_creating{0};

// One run's private settings folder and its file. Set on the main thread before any worker
// starts, so a fixed buffer and a flag the handler reads first do.
struct WatchedPath {
    std::atomic<int> active;
    char path[kWatchBufferSize];
};
WatchedPath g_privateFile, g_privateFolder;

void WatchPath(WatchedPath* watched, const std::string& path) {
    watched->active = 0;
    if (path.size() >= sizeof watched->path)
        return;
    std::memcpy(watched->path, path.c_str(), path.size() + 1);
    watched->active = 1;
}

// The longest file name the common file systems take, in bytes of UTF-8 (ext4, XFS, Btrfs; NTFS
// counts 255 UTF-16 units, never fewer than the bytes).
constexpr size_t kLongestFileName = 255;

// The slot now watching path, or -1 when every slot is taken (the file is then not watched).
int WatchTemporary(const std::string& path) {
    InstallInterruptHandler();
    for (int index = 0; index < kWatchSlots; ++index) {
        WatchSlot& slot = g_watch[index];
        int expected = kWatchFree;
        if (!slot.state.compare_exchange_strong(expected, kWatchFilling))
            continue;
        if (slot.path.load() == nullptr) {
            slot.path = slot.buffer;
            slot.capacity = kWatchBufferSize;
        }
        if (path.size() >= slot.capacity) {
            char* larger = new (std::nothrow) char[path.size() + 1];
            if (larger == nullptr) {
                slot.state = kWatchFree;
                return -1;
            }
            slot.path = larger;
            slot.capacity = path.size() + 1;
        }
        std::memcpy(slot.path.load(), path.c_str(), path.size() + 1);
        slot.state = kWatchActive;
        return index;
    }
    return -1;
}

void ForgetTemporary(int index) {
    if (index >= 0)
        g_watch[index].state = kWatchFree;
}

// A write stops short here only when a test limits it, as a full disk would: how many of `size`
// bytes may follow the `before` already written.
size_t AllowedWriteSize(size_t size, uint64_t before) {
    int64_t limit = HostWriteByteLimit();
    if (limit < 0)
        return size;
    uint64_t room =
        before >= static_cast<uint64_t>(limit) ? 0 : static_cast<uint64_t>(limit) - before;
    return room < size ? static_cast<size_t>(room) : size;
}

HostStatus WriteAll(SystemFile file, const uint8_t* bytes, size_t size, uint64_t before) {
    size_t allowed = AllowedWriteSize(size, before);
    size_t done = 0;
    while (done < allowed) {
        size_t put = 0;
        HostStatus written = WriteToFile(file, bytes + done, allowed - done, &put);
        if (!StatusIsDone(written))
            return written;
        if (put == 0)
            break;
        done += put;
    }
    if (done < size)
        return DiskFullStatus();
    return DoneStatus();
}

// Reads at most `count` bytes into buffer; fewer when the file ends sooner (it may have shrunk).
// `done` receives the count read.
HostStatus ReadUpTo(SystemFile file, uint8_t* buffer, size_t count, size_t* done) {
    *done = 0;
    while (*done < count) {
        size_t got = 0;
        HostStatus read = ReadFromFile(file, buffer + *done, count - *done, &got);
        if (!StatusIsDone(read))
            return read;
        if (got == 0)
            break;
        *done += got;
    }
    return DoneStatus();
}

std::filesystem::path PathOf(const std::string& path) {
    return std::filesystem::u8path(path);
}

// The folder part of a path as written, with its trailing separator ("" for a bare name), so
// that a temporary file beside target is named the way target is.
std::string FolderPrefixOf(const std::string& path) {
    std::string name = FileNameOfPath(path);
    return path.substr(0, path.size() - name.size());
}

} // namespace

std::string TemporaryPathFor(const std::string& target, int attempt, int processNumber) {
    // Beside target, so that the final move stays on one file system.
    std::string tag =
        ".orbelune-" + std::to_string(processNumber) + "-" + std::to_string(attempt) + ".tmp";
    std::string name = FileNameOfPath(target);
    size_t room = kLongestFileName - 1 - tag.size();
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return FolderPrefixOf(target) + "." + name + tag;
}

void PrepareForInterrupts() {
    InstallInterruptHandler();
}

void WatchPrivateFolder(const std::string& folder, const std::string& file) {
    InstallInterruptHandler();
    WatchPath(&g_privateFile, file);
    // CreatePrivateFolder watches the folder before it exists; watching it again would leave a
    // moment in which an interrupt sees it unwatched.
    if (!g_privateFolder.active || folder != g_privateFolder.path)
        WatchPath(&g_privateFolder, folder);
}

void ForgetPrivateFolder() {
    g_privateFolder.active = 0;
    g_privateFile.active = 0;
}

char PathSeparator() {
    return static_cast<char>(std::filesystem::path::preferred_separator);
}

int IsPathSeparator(char c) {
    return c == '/' || c == PathSeparator();
}

std::string FileNameOfPath(const std::string& path) {
    return PathOf(path).filename().u8string();
}

int PathNamesEqual(const std::string& first, const std::string& second) {
    return PathNameKey(first) == PathNameKey(second);
}

std::string PathNameKey(const std::string& path) {
    // Windows compares names without case and takes either separator; POSIX byte by byte.
    if (PathSeparator() != '\\')
        return path;
    std::string key = path;
    for (char& c : key)
        c = IsPathSeparator(c) ? '\\'
                               : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

namespace {
// The length of the UTF-8 character that starts at `at` (1 for a stray byte).
size_t CharacterLength(const std::string& text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

// The plain backtracking match: at each "*" the rest of the pattern is tried after every
// character count. Names are short, so the cost stays small.
int MatchFrom(const std::string& name, size_t at, const std::string& pattern, size_t from) {
    while (from < pattern.size()) {
        if (pattern[from] == '*') {
            while (from < pattern.size() && pattern[from] == '*')
                ++from;
            if (from == pattern.size())
                return 1;
            for (size_t rest = at; rest < name.size(); rest += CharacterLength(name, rest))
                if (MatchFrom(name, rest, pattern, from))
                    return 1;
            return 0;
        }
        if (at == name.size())
            return 0;
        size_t length = CharacterLength(name, at);
        if (pattern[from] == '?') {
            at += length;
            from += 1;
            continue;
        }
        size_t patternLength = CharacterLength(pattern, from);
        if (name.compare(at, length, pattern, from, patternLength) != 0)
            return 0;
        at += length;
        from += patternLength;
    }
    return at == name.size();
}
} // namespace

int NameMatchesPattern(const std::string& name, const std::string& pattern) {
    return MatchFrom(PathNameKey(name), 0, PathNameKey(pattern), 0);
}

HostStatus ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes) {
    SystemFile file;
    int64_t size = 0;
    HostStatus opened = OpenFileForReading(path, &file, &size);
    if (!StatusIsDone(opened))
        return opened;
    HostStatus status = DoneStatus();
    if (static_cast<uint64_t>(size) > limit) {
        status = FailedStatus(FileTooLargeText(size, limit));
    } else if (!ResizeBytes(bytes, static_cast<size_t>(size))) {
        status = OutOfMemoryStatus();
    } else {
        // Never more than the length the file had when opened: a file that grows meanwhile
        // cannot make the read go on.
        size_t got = 0;
        status = ReadUpTo(file, bytes->data(), bytes->size(), &got);
        if (StatusIsDone(status))
            bytes->resize(got);
    }
    CloseFile(file, 0);
    return status;
}

HostStatus OpenFileView(const std::string& path, uint64_t limit, FileView* view) {
    view->bytes = nullptr;
    view->size = 0;
    view->mapping = 0;
    view->watch = -1;
    std::vector<uint8_t>().swap(view->copy);
    SystemFile file;
    int64_t size = 0;
    HostStatus opened = OpenFileForReading(path, &file, &size);
    if (!StatusIsDone(opened))
        return opened;
    if (static_cast<uint64_t>(size) > limit) {
        CloseFile(file, 0);
        return FailedStatus(FileTooLargeText(size, limit));
    }
    if (size > 0 && MapFileForReading(file, static_cast<size_t>(size), view)) {
        CloseFile(file, 0);
        return DoneStatus();
    }
    CloseFile(file, 0);
    HostStatus status = ReadWholeFile(path, limit, &view->copy);
    if (!StatusIsDone(status))
        return status;
    view->bytes = view->copy.data();
    view->size = view->copy.size();
    return DoneStatus();
}

void ReleaseFileViewPages(const FileView& view) {
    if (view.mapping != 0)
        ReleaseMappedPages(view);
}

void ReleaseViewPagesWithin(const uint8_t* bytes, size_t size) {
    ReleaseMappedPagesWithin(bytes, size);
}

int FileViewFailed(const FileView& view) {
    return view.mapping != 0 && MappedFileFailed(view);
}

void CloseFileView(FileView* view) {
    if (view->mapping != 0)
        UnmapFile(view);
    view->mapping = 0;
    view->watch = -1;
    view->bytes = nullptr;
    view->size = 0;
    std::vector<uint8_t>().swap(view->copy);
}

HostStatus ReadFileStart(const std::string& path, size_t most, std::vector<uint8_t>* bytes,
                         int64_t* size) {
    SystemFile file;
    HostStatus opened = OpenFileForReading(path, &file, size);
    if (!StatusIsDone(opened))
        return opened;
    bytes->assign(most, 0);
    // As in the plug-in, a read that fails after the open only gives no bytes.
    size_t got = 0;
    if (!StatusIsDone(ReadUpTo(file, bytes->data(), most, &got)))
        got = 0;
    bytes->resize(got);
    CloseFile(file, 0);
    return DoneStatus();
}

HostStatus StartFileReplacement(const std::string& target, FileReplacement* replacement) {
    HostStatus accepted = TargetAcceptsReplacement(target);
    if (!StatusIsDone(accepted))
        return accepted;
    std::string temporary;
    SystemFile file;
    HostStatus created = DoneStatus();
    int watch = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryPathFor(target, attempt, CurrentProcessNumber());
        // Watched before it exists, so that no interrupt can come between the two.
        g_creating += 1;
        if (g_interrupted) {
            g_creating -= 1;
            return FailedStatus("interrupted");
        }
        watch = WatchTemporary(temporary);
        created = CreateNewFile(temporary, target, &file);
        if (!StatusIsDone(created))
            ForgetTemporary(watch);
        g_creating -= 1;
        if (created.kind != kStatusNameTaken)
            break;
    }
    // A name still taken after every attempt is a failure like any other.
    if (created.kind == kStatusNameTaken)
        return FailedStatus(created.reason);
    if (!StatusIsDone(created))
        return created;
    replacement->target = target;
    replacement->temporary = temporary;
    replacement->handle = file.handle;
    replacement->watch = watch;
    replacement->written = 0;
    HostWriteStarted(temporary.c_str());
    return DoneStatus();
}

HostStatus WriteFileReplacement(FileReplacement* replacement, const uint8_t* bytes, size_t size) {
    HostStatus written =
        WriteAll(SystemFile{replacement->handle}, bytes, size, replacement->written);
    if (StatusIsDone(written))
        replacement->written += size;
    return written;
}

HostStatus RewriteFileReplacement(FileReplacement* replacement, uint64_t offset,
                                  const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        size_t put = 0;
        HostStatus written = WriteToFileAt(SystemFile{replacement->handle}, offset + done,
                                           bytes + done, size - done, &put);
        if (!StatusIsDone(written))
            return written;
        if (put == 0)
            return DiskFullStatus();
        done += put;
    }
    return DoneStatus();
}

HostStatus CloseFileReplacement(FileReplacement* replacement) {
    HostStatus closed = CloseFile(SystemFile{replacement->handle}, 1);
    if (!StatusIsDone(closed))
        DropClosedFileReplacement(replacement);
    return closed;
}

HostStatus PutFileReplacementInPlace(FileReplacement* replacement) {
    int temporaryKept = 0;
    HostStatus moved = MoveIntoPlace(replacement->temporary, replacement->target, &temporaryKept);
    if (!StatusIsDone(moved) && !temporaryKept)
        RemoveFilePath(replacement->temporary);
    ForgetTemporary(replacement->watch);
    return moved;
}

void DropClosedFileReplacement(FileReplacement* replacement) {
    RemoveFilePath(replacement->temporary);
    ForgetTemporary(replacement->watch);
}

HostStatus FinishFileReplacement(FileReplacement* replacement) {
    HostStatus closed = CloseFileReplacement(replacement);
    if (!StatusIsDone(closed))
        return closed;
    return PutFileReplacementInPlace(replacement);
}

void AbandonFileReplacement(FileReplacement* replacement) {
    CloseFile(SystemFile{replacement->handle}, 0);
    RemoveFilePath(replacement->temporary);
    ForgetTemporary(replacement->watch);
}

HostStatus ReplaceFileContents(const std::string& target, const std::vector<uint8_t>& bytes) {
    FileReplacement replacement;
    HostStatus started = StartFileReplacement(target, &replacement);
    if (!StatusIsDone(started))
        return started;
    HostStatus written = WriteFileReplacement(&replacement, bytes.data(), bytes.size());
    if (!StatusIsDone(written)) {
        AbandonFileReplacement(&replacement);
        return written;
    }
    return FinishFileReplacement(&replacement);
}

HostStatus CreatePrivateFolder(std::string* path) {
    std::string folder;
    HostStatus found = FindTemporaryFolder(&folder);
    if (!StatusIsDone(found))
        return found;
    std::filesystem::path base = std::filesystem::u8path(folder);
    // Names no one can foresee, so that nobody can take them first.
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = (base / ("orbelune-" + std::to_string(CurrentProcessNumber()) +
                                         "-" + std::to_string(seed() % 1000000000u)))
                                    .u8string();
        // Watched before it exists, so that no interrupt can come between the two.
        g_creating += 1;
        if (g_interrupted) {
            g_creating -= 1;
            return FailedStatus("interrupted");
        }
        WatchPath(&g_privateFolder, candidate);
        HostStatus created = CreateOwnerOnlyFolder(candidate);
        if (!StatusIsDone(created))
            g_privateFolder.active = 0;
        g_creating -= 1;
        if (StatusIsDone(created)) {
            *path = candidate;
            return created;
        }
        if (created.kind != kStatusNameTaken)
            return created;
    }
    return FailedStatus("no free name");
}

void RemoveWatchedPaths() {
    g_interrupted = 1;
    // At most about a fifth of a second: the handler may run on a thread that is counted in.
    for (int pause = 0; pause < 200 && g_creating.load() > 0; ++pause)
        PauseFromHandler();
    for (WatchSlot& slot : g_watch) {
        if (slot.state.load() == kWatchActive)
            RemoveFileFromHandler(slot.path.load());
    }
    // The folder last: it can go only once it is empty.
    if (g_privateFile.active)
        RemoveFileFromHandler(g_privateFile.path);
    if (g_privateFolder.active)
        RemoveFolderFromHandler(g_privateFolder.path);
}

void PrintFormatted(std::FILE* stream, const char* format, ...) {
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    if (static_cast<size_t>(length) < sizeof small) {
        PrintText(stream, std::string(small, static_cast<size_t>(length)));
        return;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(arguments, format);
    std::vsnprintf(&text[0], text.size(), format, arguments);
    va_end(arguments);
    text.resize(static_cast<size_t>(length));
    PrintText(stream, text);
}

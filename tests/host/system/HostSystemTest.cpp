// The host's system layer on names a user may give it: letters outside ASCII, characters outside
// the basic plane, paths beyond the classic 260-character limit, in both builds.
#include "system/HostMemory.h"
#include "system/HostSystem.h"
#include "system/HostSystemParts.h"
#include "HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {
// UTF-8: "Café ☕", "日本", an emoji outside the basic plane (U+1F600).
const std::string kCafe = "Caf\xc3\xa9 \xe2\x98\x95";
const std::string kJapan = "\xe6\x97\xa5\xe6\x9c\xac";
const std::string kEmoji = "\xf0\x9f\x98\x80";

// The names in a folder as the file system lists them, in UTF-8, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
#if defined(_WIN32)
    // std::filesystem's listing goes through the C runtime, which on Windows is bound by the
    // classic limit; FindFirstFileW takes the "\\?\" form.
    std::wstring pattern =
        L"\\\\?\\" + std::filesystem::absolute(std::filesystem::u8path(folder)).wstring() + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(std::filesystem::path(name).u8string());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
#else
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(folder), ignored))
        names.push_back(entry.path().filename().u8string());
#endif
    std::sort(names.begin(), names.end());
    return names;
}

// Every operation of the layer on a file in `folder`, which must not exist yet.
void ExpectFileOperationsWork(const std::string& folder, const std::string& name) {
    ASSERT_TRUE(IsDone(CreateFolderPath(folder)));
    EXPECT_TRUE(FolderExists(folder));
    std::string file = folder + PathSeparator() + name;
    EXPECT_FALSE(PathExists(file));
    const std::vector<uint8_t> first = {1, 2, 3}, second = {4, 5, 6, 7};
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, first)));
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{name});
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, second)));
    std::vector<uint8_t> read;
    ASSERT_TRUE(StatusIsDone(ReadWholeFile(file, UINT64_MAX, &read)));
    EXPECT_EQ(read, second);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{name}) << "no temporary file left";
    EXPECT_TRUE(IsSameFile(file, file));
    std::string other = folder + PathSeparator() + "other " + name;
    ASSERT_TRUE(IsDone(ReplaceFileContents(other, first)));
    EXPECT_FALSE(IsSameFile(file, other));
    EXPECT_EQ(FileNameOfPath(file), name);
    EXPECT_TRUE(RemoveFilePath(file));
    EXPECT_TRUE(RemoveFilePath(other));
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(NamesIn(folder).empty());
}

// Removes the folders `levels` deep below base, innermost first.
void RemoveFolders(std::string path, const std::string& base) {
    while (path.size() > base.size()) {
        EXPECT_TRUE(RemoveFolderPath(path)) << path;
        path = path.substr(0, path.find_last_of(PathSeparator()));
    }
}
} // namespace

TEST(HostSystemTest, NamesOutsideAsciiWork) {
    TemporaryFolder base;
    std::string root = base.directory + kCafe;
    std::string folder = root + PathSeparator() + kJapan + " " + kEmoji;
    ExpectFileOperationsWork(folder, "\xc3\xa9t\xc3\xa9 " + kJapan + " " + kEmoji + ".png");
    EXPECT_EQ(NamesIn(root), std::vector<std::string>{kJapan + " " + kEmoji});
    RemoveFolders(folder, base.directory + ".");
}

TEST(HostSystemTest, PathsLongerThanTheClassicLimitWork) {
    TemporaryFolder base;
    std::string folder = base.directory + kCafe;
    for (char letter = 'a'; letter < 'f'; ++letter)
        folder += PathSeparator() + std::string(50, letter);
    ASSERT_GT(folder.size(), 260u);
    ExpectFileOperationsWork(folder, kJapan + std::string(40, 'x') + ".png");
    RemoveFolders(folder, base.directory + ".");
    EXPECT_TRUE(NamesIn(base.directory).empty());
}

// Replacing a file moves the old one aside; whatever room that takes must hold for a folder of
// any length around the classic limit, where one extra character decides the form of a name:
// the files replaced here lie on both sides of it.
TEST(HostSystemTest, FilesAreReplacedInFoldersOfEveryLengthAroundTheClassicLimit) {
    TemporaryFolder base;
    const std::vector<uint8_t> first = {1, 2, 3}, second = {4, 5, 6, 7};
    for (size_t length = 190; length < 285; ++length) {
        SCOPED_TRACE(length);
        ASSERT_LT(base.directory.size(), length - 1);
        std::string folder = base.directory + std::string(length - base.directory.size(), 'p');
        ASSERT_TRUE(IsDone(CreateFolderPath(folder)));
        std::string file = folder + PathSeparator() + std::string(40, 'n') + ".png";
        ASSERT_TRUE(IsDone(ReplaceFileContents(file, first)));
        ASSERT_TRUE(IsDone(ReplaceFileContents(file, second)));
        std::vector<uint8_t> read;
        ASSERT_TRUE(StatusIsDone(ReadWholeFile(file, UINT64_MAX, &read)));
        EXPECT_EQ(read, second);
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{FileNameOfPath(file)})
            << "nothing left beside the file";
        EXPECT_TRUE(RemoveFilePath(file));
        EXPECT_TRUE(RemoveFolderPath(folder));
    }
    EXPECT_TRUE(NamesIn(base.directory).empty()) << "nothing left in the folders above";
}

// Files that already bear the names a replacement would take beside its target (the first
// temporary name, and the one after every attempt temporary files take) are left alone, for a
// short target and for one beyond the classic limit.
TEST(HostSystemTest, NamesTakenBesideTheTargetAreLeftAlone) {
    TemporaryFolder base;
    const std::vector<uint8_t> other = {9, 9}, first = {1, 2, 3}, second = {4, 5, 6, 7};
    for (size_t extra : {size_t{0}, size_t{300}}) {
        SCOPED_TRACE(extra);
        std::string folder = base.directory + "f" + std::string(extra / 2, 'p') + PathSeparator() +
                             "g" + std::string(extra - extra / 2, 'q');
        ASSERT_TRUE(IsDone(CreateFolderPath(folder)));
        std::string file = folder + PathSeparator() + "result.png";
        std::vector<std::string> taken = {TemporaryPathFor(file, 0, CurrentProcessNumber()),
                                          TemporaryPathFor(file, 1000, CurrentProcessNumber())};
        for (const std::string& name : taken)
            ASSERT_TRUE(IsDone(ReplaceFileContents(name, other)));
        ASSERT_TRUE(IsDone(ReplaceFileContents(file, first)));
        ASSERT_TRUE(IsDone(ReplaceFileContents(file, second)));
        std::vector<uint8_t> read;
        ASSERT_TRUE(StatusIsDone(ReadWholeFile(file, UINT64_MAX, &read)));
        EXPECT_EQ(read, second);
        for (const std::string& name : taken) {
            ASSERT_TRUE(StatusIsDone(ReadWholeFile(name, UINT64_MAX, &read))) << name;
            EXPECT_EQ(read, other) << name;
        }
        EXPECT_EQ(NamesIn(folder).size(), 3u) << "nothing else left beside the file";
    }
}

TEST(HostSystemTest, PrintedTextKeepsItsBytesOffTheConsole) {
    TemporaryFolder folder;
    std::string path = folder.directory + "printed.txt";
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    PrintText(stream, kCafe + " ");
    PrintFormatted(stream, "%s %d %s", kJapan.c_str(), 7, std::string(600, 'z').c_str());
    std::fclose(stream);
    std::vector<uint8_t> bytes = ReadFileBytesAt(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              kCafe + " " + kJapan + " 7 " + std::string(600, 'z'));
}

TEST(HostSystemTest, EachPrivateFolderIsNewAndUnderTheTemporaryFolder) {
    std::string first, second;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&first)));
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&second)));
    EXPECT_NE(first, second);
    EXPECT_TRUE(FolderExists(first));
    EXPECT_EQ(FileNameOfPath(first).rfind("orbelune-", 0), 0u) << first;
    EXPECT_TRUE(IsSameFile(std::filesystem::u8path(first).parent_path().u8string(),
                           std::filesystem::temp_directory_path().u8string()));
#if !defined(_WIN32)
    // Only the owner may enter (the Windows test reads the security descriptor instead).
    using std::filesystem::perms;
    perms mode = std::filesystem::status(first).permissions();
    EXPECT_EQ(mode & (perms::group_all | perms::others_all), perms::none);
    EXPECT_EQ(mode & perms::owner_all, perms::owner_all);
#endif
    EXPECT_TRUE(RemoveFolderPath(first));
    EXPECT_TRUE(RemoveFolderPath(second));
}

#if !defined(_WIN32)
// An empty TMPDIR, or one naming nothing, is no reason to fail: the system's folder serves.
TEST(HostSystemTest, AnEmptyOrStaleTmpdirFallsBackToTheSystemsFolder) {
    const char* before = std::getenv("TMPDIR");
    std::string kept = before != nullptr ? before : "";
    for (const char* value : {"", "/nonexistent/orbelune-tmp"}) {
        SetEnvironmentValue("TMPDIR", value);
        std::string folder;
        HostStatus created = CreatePrivateFolder(&folder);
        EXPECT_TRUE(IsDone(created)) << "TMPDIR=" << value;
        if (StatusIsDone(created)) {
            EXPECT_TRUE(
                IsSameFile(std::filesystem::u8path(folder).parent_path().u8string(), P_tmpdir))
                << folder;
            EXPECT_TRUE(RemoveFolderPath(folder));
        }
    }
    SetEnvironmentValue("TMPDIR", before != nullptr ? kept.c_str() : nullptr);
}
#endif

// The temporary file beside an output keeps within the 255 bytes a name may have, however long
// the output's own name is, and is cut between characters.
TEST(HostSystemTest, TemporaryNamesFitWhereTheirOutputsFit) {
    const std::string japanese = "\xE6\x97\xA5"; // one character, 3 bytes
    auto repeated = [](const std::string& text, size_t count) {
        std::string all;
        for (size_t i = 0; i < count; ++i)
            all += text;
        return all;
    };
    std::string folder = std::string("out") + PathSeparator();
    const struct {
        std::string name;
        std::string kept; // the part of the name the temporary file keeps
    } cases[] = {
        {"a.png", "a.png"},
        {repeated("x", 230) + ".png", repeated("x", 230) + ".png"},
        // ".orbelune-4242-7.tmp" takes 20 bytes and the dot before the name one: 234 remain.
        {repeated("x", 234), repeated("x", 234)},
        {repeated("x", 240) + ".png", repeated("x", 234)},
        {repeated("y", 251) + ".png", repeated("y", 234)},
        {repeated(japanese, 85), repeated(japanese, 78)},
        {"z" + repeated(japanese, 84), "z" + repeated(japanese, 77) + ""},
    };
    for (const auto& c : cases) {
        std::string temporary = TemporaryPathFor(folder + c.name, 7, 4242);
        EXPECT_EQ(temporary, folder + "." + c.kept + ".orbelune-4242-7.tmp") << c.name.size();
        EXPECT_LE(FileNameOfPath(temporary).size(), 255u) << c.name.size();
    }
    EXPECT_EQ(TemporaryPathFor("b.tga", 0, 1), ".b.tga.orbelune-1-0.tmp");
}

// A view gives the file's bytes, the same again after its pages are let go, the limit's and the
// open's reasons as a whole read does, and an empty file as no bytes.
TEST(HostSystemTest, FileViewGivesTheFilesBytes) {
    std::string folder;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&folder)));
    std::string file = folder + PathSeparator() + "view.bin";
    std::vector<uint8_t> bytes(3 * 65536 + 17);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, bytes)));
    FileView view{};
    ASSERT_TRUE(StatusIsDone(OpenFileView(file, UINT64_MAX, &view)));
    ASSERT_EQ(std::vector<uint8_t>(view.bytes, view.bytes + view.size), bytes);
    ReleaseFileViewPages(view);
    EXPECT_EQ(std::vector<uint8_t>(view.bytes, view.bytes + view.size), bytes);
    EXPECT_FALSE(FileViewFailed(view));
    CloseFileView(&view);

    std::vector<uint8_t> read;
    for (const std::string& path : {file, folder}) {
        HostStatus whole = ReadWholeFile(path, path == file ? 100 : UINT64_MAX, &read);
        HostStatus viewed = OpenFileView(path, path == file ? 100 : UINT64_MAX, &view);
        EXPECT_EQ(whole.kind, kStatusFailed) << path;
        EXPECT_EQ(viewed.kind, whole.kind) << path;
        EXPECT_EQ(viewed.reason, whole.reason) << path;
    }

    ASSERT_TRUE(IsDone(ReplaceFileContents(file, {})));
    ASSERT_TRUE(StatusIsDone(OpenFileView(file, UINT64_MAX, &view)));
    EXPECT_EQ(view.size, 0u);
    CloseFileView(&view);
    EXPECT_TRUE(RemoveFilePath(file));
    EXPECT_TRUE(RemoveFolderPath(folder));
    ForgetPrivateFolder();
}

// A file that memory cannot hold is its own kind of failure, which apply reports as it is, not
// as a file it cannot read.
TEST(HostSystemTest, AFileMemoryCannotHoldIsOutOfMemory) {
    std::string folder;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&folder)));
    std::string file = folder + PathSeparator() + "held.bin";
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, std::vector<uint8_t>(5000, 7))));
    std::vector<uint8_t> read;
    ResetHostHooks();
    g_hostHooks.failAllocationNumber = 1;
    HostStatus status = ReadWholeFile(file, UINT64_MAX, &read);
    ResetHostHooks();
    EXPECT_EQ(status.kind, kStatusOutOfMemory);
    EXPECT_EQ(status.reason, "out of memory");
    EXPECT_TRUE(StatusIsDone(ReadWholeFile(file, UINT64_MAX, &read)));
    EXPECT_EQ(read, std::vector<uint8_t>(5000, 7));
    EXPECT_TRUE(RemoveFilePath(file));
    EXPECT_TRUE(RemoveFolderPath(folder));
    ForgetPrivateFolder();
}

#if !defined(_WIN32)
// A file cut short under its view reads as zeros past its new end, and the view says it failed,
// instead of the process ending.
TEST(HostSystemTest, FileCutShortUnderItsViewFailsTheView) {
    std::string folder;
    ASSERT_TRUE(IsDone(CreatePrivateFolder(&folder)));
    std::string file = folder + PathSeparator() + "cut.bin";
    std::vector<uint8_t> bytes(4 * 65536, 0x5a);
    ASSERT_TRUE(IsDone(ReplaceFileContents(file, bytes)));
    FileView view{};
    ASSERT_TRUE(StatusIsDone(OpenFileView(file, UINT64_MAX, &view)));
    EXPECT_EQ(view.bytes[0], 0x5a);
    ReleaseFileViewPages(view);
    std::filesystem::resize_file(file, 100);
    EXPECT_EQ(view.bytes[50], 0x5a);
    EXPECT_EQ(view.bytes[view.size - 1], 0);
    EXPECT_TRUE(FileViewFailed(view));
    CloseFileView(&view);
    EXPECT_TRUE(RemoveFilePath(file));
    EXPECT_TRUE(RemoveFolderPath(folder));
    ForgetPrivateFolder();
}
#endif

TEST(HostSystemTest, NamesMatchPatternsOfStarsAndQuestionMarks) {
    const bool foldsCase = PathSeparator() == '\\';
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"photo.jpg", "*.jpg", true},
        {"photo.jpg", "*.png", false},
        {"photo.jpg", "*", true},
        {"", "*", true},
        {"photo.jpg", "p?oto.jpg", true},
        {"photo.jpg", "p???to.jpg", false},
        {"photo.jpg", "photo.jpg?", false},
        {"a.b.c", "*.c", true},
        {"a.b.c", "*.b", false},
        {"abcabc", "*bc*bc", true},
        {"abcab", "*bc*bc", false},
        {"aaa", "**a", true},
        // "?" is one character, however many bytes it takes in UTF-8.
        {"\xc3\xa9t\xc3\xa9.png", "?t?.png", true},
        {"\xc3\xa9t\xc3\xa9.png", "??t??.png", false},
        {"IMG_1.JPG", "*.jpg", foldsCase},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatchesPattern(c.name, c.pattern) == 1, c.matches)
            << c.name << " " << c.pattern;
}

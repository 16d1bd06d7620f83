// The settings file: load cases, partial replacement, and saves that never lose a good file.
#include "settings/ReliefSettings.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {
bool SameSettings(const ReliefSettings& a, const ReliefSettings& b) {
    return EncodeSettings(a) == EncodeSettings(b);
}

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
        path = folder.directory + "tuvanel.dat";
    }
    void TearDown() override {
        ResetPlatformHooks();
    }
    TemporaryFolder folder;
    std::string path;
};
} // namespace

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
    g_settings = {-5, -5, -5, -5, -5};
    EXPECT_EQ(LoadSettings(folder.directory.c_str()), 1);
    EXPECT_TRUE(SameSettings(g_settings, ReliefSettings{36, 12, 80, 1, 60}));
}

TEST_F(SettingsFileTest, LoadReplacesOnlyTheBytesTheFileHolds) {
    const ReliefSettings previous = {7, 7, 7, 7, 7};
    const std::vector<uint8_t> full = EncodeSettings({10, 0, 50, 3, 270});
    std::vector<uint8_t> megabyte(1 << 20, 0xEE);
    std::copy(full.begin(), full.end(), megabyte.begin());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ReliefSettings expected;
    } cases[] = {
        {"twenty bytes", full, {10, 0, 50, 3, 270}},
        {"eight bytes", {full.begin(), full.begin() + 8}, {10, 0, 7, 7, 7}},
        {"one byte", {0x01}, {1, 7, 7, 7, 7}},
        {"empty", {}, previous},
        {"a megabyte", megabyte, {10, 0, 50, 3, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytesAt(path, c.bytes);
        g_settings = previous;
        ResetPlatformHooks();
        EXPECT_EQ(LoadSettings(folder.directory.c_str()), 1);
        EXPECT_TRUE(SameSettings(g_settings, c.expected));
        EXPECT_EQ(size_t(g_platformHooks.bytesRead), std::min<size_t>(c.bytes.size(), 20));
    }
}

TEST_F(SettingsFileTest, ShortFileAfterFreshModuleKeepsZeroes) {
    WriteFileBytesAt(path, {0x05, 0, 0, 0, 0x09, 0, 0, 0});
    g_settings = {0, 0, 0, 0, 0};
    LoadSettings(folder.directory.c_str());
    EXPECT_TRUE(SameSettings(g_settings, ReliefSettings{5, 9, 0, 0, 0}));
}

TEST_F(SettingsFileTest, ValuesAreUsedAsStored) {
    const ReliefSettings wild = {INT32_MIN, -1, INT32_MAX, -7, 5000000};
    WriteFileBytesAt(path, EncodeSettings(wild));
    LoadSettings(folder.directory.c_str());
    EXPECT_TRUE(SameSettings(g_settings, wild));
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileCountsAsMissing) {
    std::filesystem::create_directory(path);
    g_settings = {1, 2, 3, 4, 5};
    LoadSettings(folder.directory.c_str());
    EXPECT_TRUE(SameSettings(g_settings, kDefaultSettings));
}

TEST_F(SettingsFileTest, NameIsAppendedToTheDirectoryWithoutSeparator) {
    // "plugins" names no folder of its own here: the file is "pluginstuvanel.dat" beside it.
    std::filesystem::create_directory(folder.directory + "plugins");
    std::string joined = folder.directory + "plugins";
    g_settings = {10, 0, 50, 3, 270};
    ASSERT_EQ(SaveSettings(joined.c_str()), 1);
    EXPECT_TRUE(FileExistsAt(folder.directory + "pluginstuvanel.dat"));
    EXPECT_FALSE(FileExistsAt(folder.directory + "plugins/tuvanel.dat"));
    g_settings = {};
    LoadSettings(joined.c_str());
    EXPECT_TRUE(SameSettings(g_settings, ReliefSettings{10, 0, 50, 3, 270}));
}

TEST_F(SettingsFileTest, SaveWritesExactlyTheTwentyBytes) {
    LoadSettings(folder.directory.c_str()); // missing: defaults, reserved 12
    g_settings.tone = -3;
    ASSERT_EQ(SaveSettings(folder.directory.c_str()), 1);
    EXPECT_EQ(ReadFileBytesAt(path), EncodeSettings({36, 12, -3, 1, 60}));
    EXPECT_FALSE(FileExistsAt(path + ".tmp"));

    g_settings = {1, 2, 3, 4, 5};
    ASSERT_EQ(SaveSettings(folder.directory.c_str()), 1);
    EXPECT_EQ(ReadFileBytesAt(path), EncodeSettings({1, 2, 3, 4, 5}));
}

TEST_F(SettingsFileTest, FailedSaveLeavesThePreviousFileWhole) {
    const std::vector<uint8_t> good = EncodeSettings({10, 0, 50, 3, 270});
    struct Case {
        const char* name;
        int32_t writeByteLimit;
        int32_t failReplace;
    } cases[] = {
        {"full disk after 10 bytes", 10, 0},
        {"full disk at once", 0, 0},
        {"replace refused", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytesAt(path, good);
        g_platformHooks.writeByteLimit = c.writeByteLimit;
        g_platformHooks.failReplace = c.failReplace;
        g_settings = {1, 2, 3, 4, 5};
        EXPECT_EQ(SaveSettings(folder.directory.c_str()), 0);
        EXPECT_EQ(ReadFileBytesAt(path), good);
        EXPECT_FALSE(FileExistsAt(path + ".tmp"));
        ResetPlatformHooks();
    }
}

namespace {
// Permission bits stop nobody on Windows, nor the superuser elsewhere (CI may run as root).
bool PermissionsApply() {
#if defined(_WIN32)
    return false;
#else
    return geteuid() != 0;
#endif
}
} // namespace

TEST_F(SettingsFileTest, UnreadableFileGivesTheDefaults) {
    if (!PermissionsApply())
        GTEST_SKIP() << "permission bits do not apply here";
    WriteFileBytesAt(path, EncodeSettings({10, 0, 50, 3, 270}));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    g_settings = {1, 2, 3, 4, 5};
    EXPECT_EQ(LoadSettings(folder.directory.c_str()), 1);
    EXPECT_TRUE(SameSettings(g_settings, kDefaultSettings));
}

TEST_F(SettingsFileTest, SaveIntoReadOnlyFolderKeepsThePreviousFile) {
    if (!PermissionsApply())
        GTEST_SKIP() << "permission bits do not apply here";
    const std::vector<uint8_t> good = EncodeSettings({10, 0, 50, 3, 270});
    WriteFileBytesAt(path, good);
    std::filesystem::permissions(folder.directory, std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
    g_settings = {1, 2, 3, 4, 5};
    int result = SaveSettings(folder.directory.c_str());
    std::filesystem::permissions(folder.directory, std::filesystem::perms::owner_all);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytesAt(path), good);
    EXPECT_FALSE(FileExistsAt(path + ".tmp"));
}

TEST_F(SettingsFileTest, FailedFirstSaveLeavesNoFileAtAll) {
    // With no earlier file a failed save must not leave a short one behind.
    for (int32_t limit : {0, 1, 19}) {
        SCOPED_TRACE(testing::Message() << "disk full after " << limit << " bytes");
        g_platformHooks.writeByteLimit = limit;
        g_settings = {1, 2, 3, 4, 5};
        EXPECT_EQ(SaveSettings(folder.directory.c_str()), 0);
        EXPECT_FALSE(FileExistsAt(path));
        EXPECT_FALSE(FileExistsAt(path + ".tmp"));
    }
}

TEST_F(SettingsFileTest, SaveIntoMissingFolderFails) {
    std::string missing = folder.directory + "absent/";
    EXPECT_EQ(SaveSettings(missing.c_str()), 0);
    EXPECT_FALSE(FileExistsAt(missing));
}

namespace {
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// A folder path of exactly `length` characters, ending in the separator, made of folders created
// under `base` (which ends in the separator too); no folder name is longer than 200 characters.
std::string MakeFolderOfLength(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() < length) {
        size_t name = std::min<size_t>(200, length - path.size() - 1);
        if (name == 0) {
            // One character short: lengthen the last folder name by one instead.
            path.insert(path.size() - 1, "e");
            continue;
        }
        path += std::string(name, 'd') + kSeparator;
    }
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

void EmptyFolder(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// Every regular file anywhere under the folder.
std::vector<std::string> FilesUnder(const std::string& folder) {
    // Paths past what the system can open cannot hold a file either, so listing stops there.
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file(error))
            files.push_back(entry->path().string());
    return files;
}
} // namespace

TEST_F(SettingsFileTest, DirectoryStringsOfAnyLengthStayInTheirFolder) {
    // 244 characters fill a 256-byte path exactly; one more would have overflowed one. The path
    // is built on the heap, so the only limit is the file system's: a save it refuses returns 0
    // and writes nothing, and the load then gives the defaults.
    const ReliefSettings saved = {10, 0, 50, 3, 270};
    for (size_t length : {size_t(244), size_t(245), size_t(300), size_t(1000)}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        std::string directory = MakeFolderOfLength(folder.directory, length);
        ASSERT_EQ(directory.size(), length);
        g_settings = saved;
        int result = SaveSettings(directory.c_str());
        std::vector<std::string> files = FilesUnder(folder.directory);
        g_settings = {};
        EXPECT_EQ(LoadSettings(directory.c_str()), 1);
        if (result == 1) {
            EXPECT_EQ(files, std::vector<std::string>{directory + "tuvanel.dat"});
            EXPECT_TRUE(SameSettings(g_settings, saved));
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_TRUE(SameSettings(g_settings, kDefaultSettings));
        }
#if defined(_WIN32)
        // Within the 260 characters of a Windows path, the file must be there.
        if (length + 11 < 260)
            EXPECT_EQ(result, 1);
#else
        EXPECT_EQ(result, 1);
#endif
        EmptyFolder(folder.directory);
    }
    std::string endless(5000, 'x');
    EXPECT_EQ(LoadSettings(endless.c_str()), 1);
    EXPECT_EQ(SaveSettings(endless.c_str()), 0);
    EXPECT_TRUE(FilesUnder(folder.directory).empty());
}

TEST_F(SettingsFileTest, EmptyDirectoryStringMeansTheCurrentFolder) {
    // The name is appended to nothing: the file is "tuvanel.dat" in the current folder.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.directory);
    g_settings = {10, 0, 50, 3, 270};
    int result = SaveSettings("");
    g_settings = {};
    LoadSettings("");
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FilesUnder(folder.directory), std::vector<std::string>{path});
    EXPECT_TRUE(SameSettings(g_settings, ReliefSettings{10, 0, 50, 3, 270}));
}

// The settings file: load cases, partial replacement, and saves that never lose a good file.
#include "platform/Platform.h"
#include "settings/ReliefSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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
        EXPECT_EQ(LoadSettings(folder.directory.c_str()), 1);
        EXPECT_TRUE(SameSettings(g_settings, c.expected));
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

TEST_F(SettingsFileTest, SaveIntoMissingFolderFails) {
    std::string missing = folder.directory + "absent/";
    EXPECT_EQ(SaveSettings(missing.c_str()), 0);
    EXPECT_FALSE(FileExistsAt(missing));
}

TEST_F(SettingsFileTest, LongDirectoryStringsNeverOverflow) {
    // Well past the 244 characters a fixed 256-byte path would hold.
    std::string deep = folder.directory;
    while (deep.size() < 300)
        deep += std::string(40, 'd') + static_cast<char>(std::filesystem::path::preferred_separator);
    std::error_code error;
    std::filesystem::create_directories(deep, error);
    g_settings = {10, 0, 50, 3, 270};
    int saved = SaveSettings(deep.c_str());
    g_settings = {};
    LoadSettings(deep.c_str());
    if (saved) {
        EXPECT_TRUE(SameSettings(g_settings, ReliefSettings{10, 0, 50, 3, 270}));
    } else {
        // A file system that refuses long paths: the save fails cleanly, the load defaults.
        EXPECT_TRUE(SameSettings(g_settings, kDefaultSettings));
    }
#if !defined(_WIN32)
    EXPECT_EQ(saved, 1);
#endif
    std::string endless(5000, 'x');
    EXPECT_EQ(LoadSettings(endless.c_str()), 1);
    EXPECT_EQ(SaveSettings(endless.c_str()), 0);
}

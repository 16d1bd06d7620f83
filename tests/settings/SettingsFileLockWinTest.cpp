// The settings file while another process holds it open without sharing: a load falls back to
// the defaults, a save fails and leaves the file as it was.
#include "platform/Platform.h"
#include "settings/ReliefSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
class SettingsFileLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPlatformHooks();
        path = folder.directory + "tuvanel.dat";
        WriteFileBytesAt(path, good);
    }
    // Opens the file as another process would: reading, and sharing nothing.
    HANDLE Lock() {
        return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    TemporaryFolder folder;
    std::string path;
    const std::vector<uint8_t> good = EncodeSettings({10, 0, 50, 3, 270});
};
} // namespace

TEST_F(SettingsFileLockTest, LockedFileLoadsAsTheDefaults) {
    HANDLE locked = Lock();
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    g_settings = {1, 2, 3, 4, 5};
    EXPECT_EQ(LoadSettings(folder.directory.c_str()), 1);
    CloseHandle(locked);
    EXPECT_EQ(EncodeSettings(g_settings), EncodeSettings(kDefaultSettings));
}

TEST_F(SettingsFileLockTest, SaveOverALockedFileFailsAndKeepsIt) {
    HANDLE locked = Lock();
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    g_settings = {1, 2, 3, 4, 5};
    int result = SaveSettings(folder.directory.c_str());
    CloseHandle(locked);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytesAt(path), good);
    EXPECT_FALSE(FileExistsAt(path + ".tmp"));
}

// The settings folder from the host's side: reading as the plug-in reads, writing whole files
// only, the folder in force, and one run's private copy.
#include "plugin/SettingsFolder.h"
#include "system/HostMemory.h"
#include "system/HostSystem.h"
#include "HostTestSupport.h"
#include "plugin/Plugin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
ReliefSettings Read(const std::string& directory, SettingsFileState* state) {
    ReadSettingsFile(directory, state);
    return state->values;
}

void ExpectSettings(const ReliefSettings& actual, const ReliefSettings& expected) {
    EXPECT_EQ(EncodeSettings(actual), EncodeSettings(expected));
}

// Restores an environment variable when the test ends.
struct SavedVariable {
    explicit SavedVariable(const char* variable) : name(variable) {
        const char* value = std::getenv(variable);
        present = value != nullptr;
        if (present)
            saved = value;
    }
    ~SavedVariable() {
        SetEnvironmentValue(name, present ? saved.c_str() : nullptr);
    }
    const char* name;
    bool present;
    std::string saved;
};
} // namespace

TEST(SettingsFolderTest, ReadsAsThePluginReads) {
    TemporaryFolder folder;
    SettingsFileState state;
    ExpectSettings(Read(folder.directory, &state), kDefaultSettings);
    EXPECT_EQ(state.present, 0);

    std::string file = folder.directory + "tuvanel.dat";
    WriteFileBytesAt(file, EncodeSettings({10, 0, 50, 3, 270}));
    ExpectSettings(Read(folder.directory, &state), {10, 0, 50, 3, 270});
    EXPECT_EQ(state.present, 1);
    EXPECT_EQ(state.size, 20);

    // A short file replaces only the leading bytes of the plug-in's zeroed record; a long one is
    // read for 20 bytes.
    WriteFileBytesAt(file, {5, 0, 0, 0, 1, 0, 0, 0, 0x2C});
    ExpectSettings(Read(folder.directory, &state), {5, 1, 44, 0, 0});
    EXPECT_EQ(state.size, 9);
    std::vector<uint8_t> longer = EncodeSettings({-1, 2, 300, -4, 100000});
    longer.insert(longer.end(), {9, 9, 9});
    WriteFileBytesAt(file, longer);
    ExpectSettings(Read(folder.directory, &state), {-1, 2, 300, -4, 100000});
    EXPECT_EQ(state.size, 23);
}

TEST(SettingsFolderTest, WritesTwentyBytesOrNothing) {
    TemporaryFolder folder;
    HostStatus written = WriteSettingsFile(folder.directory, {100, -7, 0, 10, 359});
    ASSERT_EQ(StatusIsDone(written), 1) << written.reason;
    EXPECT_EQ(ReadFileBytesAt(folder.directory + "tuvanel.dat"),
              (std::vector<uint8_t>{100, 0, 0,  0, 0xF9, 0xFF, 0xFF, 0xFF, 0, 0,
                                    0,   0, 10, 0, 0,    0,    0x67, 1,    0, 0}));
    // A disk that fills up half-way leaves the old file whole and no temporary file behind.
    for (int64_t limit : {0, 7, 19}) {
        ResetHostHooks();
        g_hostHooks.writeByteLimit = limit;
        EXPECT_EQ(StatusIsDone(WriteSettingsFile(folder.directory, {1, 2, 3, 4, 5})), 0);
        ResetHostHooks();
        SettingsFileState state;
        ExpectSettings(Read(folder.directory, &state), {100, -7, 0, 10, 359});
        EXPECT_EQ(ListFolder(folder.directory), std::vector<std::string>{"tuvanel.dat"});
    }
    written = WriteSettingsFile(folder.directory + "missing" + PathSeparator(), {1, 2, 3, 4, 5});
    EXPECT_EQ(StatusIsDone(written), 0);
    EXPECT_EQ(written.reason, "no such file or folder");
}

TEST(SettingsFolderTest, DirectoryStringsEndInASeparatorAndFitThePlugin) {
    std::string directory;
    ASSERT_EQ(StatusIsDone(MakeSettingsDirectory("abc", &directory)), 1);
    EXPECT_EQ(directory, std::string("abc") + PathSeparator());
    ASSERT_EQ(StatusIsDone(MakeSettingsDirectory("abc/", &directory)), 1);
    EXPECT_EQ(directory, "abc/");
    ASSERT_EQ(StatusIsDone(MakeSettingsDirectory(std::string(243, 'd'), &directory)), 1);
    EXPECT_EQ(directory.size(), 244u);
    HostStatus made = MakeSettingsDirectory(std::string(244, 'd'), &directory);
    EXPECT_EQ(StatusIsDone(made), 0);
    EXPECT_EQ(made.reason,
              "the settings folder's path has 245 characters; a plug-in takes at most 244");
}

TEST(SettingsFolderTest, TheUsersFolderComesFromTheEnvironment) {
    std::string folder;
    HostStatus resolved = ResolveSettingsFolder("given", &folder);
    ASSERT_EQ(StatusIsDone(resolved), 1);
    EXPECT_EQ(folder, "given");
    if (PluginIsBuiltIn()) {
        SavedVariable home("HOME"), configuration("XDG_CONFIG_HOME");
        SetEnvironmentValue("XDG_CONFIG_HOME", "/x/config/");
        SetEnvironmentValue("HOME", "/home/someone");
        ASSERT_EQ(StatusIsDone(ResolveSettingsFolder("", &folder)), 1);
        EXPECT_EQ(folder, "/x/config/orbelune");
        SetEnvironmentValue("XDG_CONFIG_HOME", "relative/config");
        ASSERT_EQ(StatusIsDone(ResolveSettingsFolder("", &folder)), 1);
        EXPECT_EQ(folder, "/home/someone/.config/orbelune");
        SetEnvironmentValue("XDG_CONFIG_HOME", nullptr);
        SetEnvironmentValue("HOME", nullptr);
        resolved = ResolveSettingsFolder("", &folder);
        EXPECT_EQ(StatusIsDone(resolved), 0);
        EXPECT_EQ(resolved.reason,
                  "cannot find the configuration folder (HOME is not set); use --settings-dir");
    } else {
        // The known folder, not the APPDATA variable, which any process may have changed.
        SavedVariable appData("APPDATA");
        for (const char* value : {"C:\\Users\\someone\\AppData\\Roaming\\", (const char*)nullptr}) {
            SetEnvironmentValue("APPDATA", value);
            resolved = ResolveSettingsFolder("", &folder);
            ASSERT_EQ(StatusIsDone(resolved), 1) << resolved.reason;
            EXPECT_EQ(folder, RoamingApplicationDataFolder() + "\\Orbelune");
        }
    }
}

TEST(SettingsFolderTest, RunSettingsLiveInAPrivateFolderUntilRemoved) {
    TemporaryFolder base;
    std::string baseFolder = base.directory.substr(0, base.directory.size() - 1);
    SavedVariable tmpdir("TMPDIR"), tmp("TMP"), temp("TEMP");
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        SetEnvironmentValue(name, baseFolder.c_str());
    RunSettings run;
    HostStatus created = CreateRunSettings({9, 8, 7, 6, 5}, &run);
    ASSERT_EQ(StatusIsDone(created), 1) << created.reason;
    std::vector<std::string> names = ListFolder(base.directory);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("orbelune-", 0), 0u) << names[0];
    EXPECT_EQ(run.directory.back(), PathSeparator());
    EXPECT_EQ(ReadFileBytesAt(run.directory + "tuvanel.dat"), EncodeSettings({9, 8, 7, 6, 5}));
    RemoveRunSettings(&run);
    EXPECT_TRUE(ListFolder(base.directory).empty());
}

// The title and options exports as a host calls them: the title through FilterGetTitle, the
// export table by ordinal, and a module without resources, whose title and dialog are missing.
#include "support/ModalDriverWin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {
std::vector<uint8_t> Filled(size_t size) {
    return std::vector<uint8_t>(size, 0xCC);
}
} // namespace

TEST(TitleExportTest, GivesTheTitleAndTheTwoIntegersOnEveryCall) {
    PluginModule plugin = LoadPluginModule("TUVANEL.dll");
    ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
    ASSERT_NE(plugin.getTitle, nullptr);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        std::vector<uint8_t> buffer = Filled(300);
        int32_t first = -7, second = -7;
        EXPECT_EQ(plugin.getTitle(0x5A5A, reinterpret_cast<char*>(buffer.data()), &first, &second),
                  1);
        std::vector<uint8_t> expected = Filled(300);
        std::memcpy(expected.data(), "Orbelune", 9);
        EXPECT_EQ(buffer, expected) << "the title and its zero, and not a byte more";
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 10);
    }
    FreeLibrary(plugin.module);
}

TEST(TitleExportTest, OrdinalsReachTheSameFunctionsAsNames) {
    HMODULE module = LoadLibraryA("TUVANEL.dll");
    ASSERT_NE(module, nullptr);
    const struct {
        int ordinal;
        const char* name;
    } named[] = {
        {1, "FilterGetTitle"}, {2, "FilterProc"}, {3, "FilterOption"}, {10, "_DllMainCRTStartup"}};
    for (const auto& export_ : named) {
        SCOPED_TRACE(export_.name);
        FARPROC byName = GetProcAddress(module, export_.name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(export_.ordinal)), byName);
    }
    for (int ordinal = 4; ordinal <= 9; ++ordinal)
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(11)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    FreeLibrary(module);
}

TEST(TitleExportTest, AMissingTitleSaysSoInAMessageBoxEachTime) {
    PluginModule plugin = LoadPluginModule("TUVANEL_BARE.dll");
    ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
    ASSERT_NE(plugin.getTitle, nullptr);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        std::vector<uint8_t> buffer = Filled(64);
        int32_t first = -7, second = -7;
        MessageBoxSeen seen;
        ModalRun run = RunModalWindow(
            "#32770", "error",
            [&] {
                return plugin.getTitle(0, reinterpret_cast<char*>(buffer.data()), &first, &second);
            },
            [&](HWND box) {
                seen = ReadMessageBox(box);
                SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            });
        ASSERT_TRUE(run.found) << "no message box";
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(seen.caption, "error");
        EXPECT_EQ(seen.texts, std::vector<std::string>{"id[100]LoadString error"});
        EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(seen.informationIcon);
        EXPECT_EQ(seen.owner, nullptr);
        // Nothing was ever loaded, so the host gets an empty title and nothing after it.
        std::vector<uint8_t> expected = Filled(64);
        expected[0] = 0;
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 10);
    }
    FreeLibrary(plugin.module);
}

TEST(OptionExportTest, ADialogThatCannotBeCreatedChangesNothingOnDisk) {
    PluginModule plugin = LoadPluginModule("TUVANEL_BARE.dll");
    ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
    ASSERT_NE(plugin.option, nullptr);
    TemporaryFolder folder;
    const std::string path = folder.directory + "tuvanel.dat";
    // The module has no dialog template, so the dialog fails at once and nothing waits.
    EXPECT_EQ(plugin.option(nullptr, folder.directory.c_str()), 1);
    EXPECT_FALSE(FileExistsAt(path)) << "a failed dialog created the file";
    const std::vector<uint8_t> odd = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1};
    WriteFileBytesAt(path, odd);
    EXPECT_EQ(plugin.option(nullptr, folder.directory.c_str()), 1);
    EXPECT_EQ(ReadFileBytesAt(path), odd) << "a failed dialog overwrote the file";
    FreeLibrary(plugin.module);
}

TEST(OptionExportTest, NoFolderOpensNothing) {
    PluginModule plugin = LoadPluginModule("TUVANEL.dll");
    ASSERT_NE(plugin.option, nullptr);
    EXPECT_EQ(plugin.option(nullptr, nullptr), 0);
    FreeLibrary(plugin.module);
}

// The host example of docs/host-interface.md, compiled as it stands there against the contract
// header and run against the real DLL: it loads C:\Plugins\TUVANEL.dll, asks for the title, opens
// the dialog (answered with OK here) and filters an image with the settings the dialog saved.
#include "settings/SettingsRecord.h"
#include "support/ModalDriverWin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// Defined by the documentation's example.
int ApplyOrbelune(HWND window, uint8_t* pixels, int32_t width, int32_t height);

namespace {
// The folders the example names.
constexpr char kPluginFolder[] = "C:\\Plugins\\";
constexpr char kSettingsFolder[] = "C:\\Users\\me\\AppData\\Roaming\\MyEditor\\";

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates each folder of `path` (which ends in a backslash) that is missing; returns those it
// created, innermost first, so that they can be removed again.
std::vector<std::string> CreateFolders(const std::string& path) {
    std::vector<std::string> created;
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        std::string folder = path.substr(0, at);
        if (!PathExists(folder) && CreateDirectoryA(folder.c_str(), nullptr))
            created.insert(created.begin(), folder);
    }
    return created;
}

std::string ExecutableFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}
} // namespace

TEST(ReadmeHostExampleTest, ListsOpensTheDialogAndFilters) {
    const std::string plugin = std::string(kPluginFolder) + "TUVANEL.dll";
    const std::string settings = std::string(kSettingsFolder) + kSettingsFileName;
    if (PathExists(plugin) || PathExists(settings))
        GTEST_SKIP() << "the example's folders already hold a plug-in or settings";
    std::vector<std::string> created = CreateFolders(kPluginFolder);
    for (const std::string& folder : CreateFolders(kSettingsFolder))
        created.push_back(folder);
    ASSERT_TRUE(CopyFileA((ExecutableFolder() + "TUVANEL.dll").c_str(), plugin.c_str(), TRUE))
        << "error " << GetLastError();

    std::mt19937 random(2026);
    TestImage image = MakeRandomImage(101, 67, random);
    std::vector<uint8_t> pixels = image.bytes;
    ModalRun run = RunModalWindow(
        "#32770", "Orbelune", [&] { return ApplyOrbelune(nullptr, pixels.data(), 101, 67); },
        [](HWND dialog) {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        });
    EXPECT_TRUE(run.found) << "the dialog did not show";
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(ReadFileBytesAt(settings), EncodeSettings(kDefaultSettings));
    EXPECT_EQ(pixels, ReferenceFilter(image, kDefaultSettings).bytes);

    DeleteFileA(settings.c_str());
    DeleteFileA(plugin.c_str());
    for (const std::string& folder : created)
        RemoveDirectoryA(folder.c_str());
}

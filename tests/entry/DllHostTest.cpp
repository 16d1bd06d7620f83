// The real plug-in loaded as a host loads it: the export by name and by ordinal, and settings
// files a Windows host can make unreadable. The FilterProc contract itself, runs against the
// reference included, is checked on this DLL by the contract suite (FilterProcContractTest).
#include "entry/FilterContract.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class DllHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryA("TUVANEL.dll");
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        filter = reinterpret_cast<FilterProcFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "FilterProc")));
        ASSERT_NE(filter, nullptr);
    }
    void TearDown() override {
        if (module != nullptr)
            FreeLibrary(module);
    }
    int32_t Run(const TestImage& image) {
        StartInMemoryHost(host, image);
        FilterImageInfo info{image.width, image.height};
        return filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());
    }
    HMODULE module = nullptr;
    FilterProcFunction filter = nullptr;
    TemporaryFolder folder;
    InMemoryHost host;
};
} // namespace

TEST_F(DllHostTest, FilterProcIsOrdinalTwoAndNoTestExportShips) {
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(2));
    EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(filter));
    EXPECT_EQ(GetProcAddress(module, "FilterTestHooks"), nullptr);
}

TEST_F(DllHostTest, SettingsFileThatCannotBeOpenedGivesTheDefaults) {
    // Tone 0 passes the image through, so the defaults show in the output whenever the file
    // could not be read.
    const std::string path = folder.directory + "tuvanel.dat";
    std::mt19937 random(8);
    TestImage image = MakeRandomImage(101, 67, random);
    const std::vector<uint8_t> withDefaults = ReferenceFilter(image, kDefaultSettings).bytes;
    ASSERT_NE(withDefaults, image.bytes);

    WriteFileBytesAt(path, EncodeSettings({36, 12, 0, 1, 60}));
    HANDLE locked = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, withDefaults) << "a file locked by another process";
    CloseHandle(locked);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, image.bytes) << "the same file once released";

    ASSERT_TRUE(DeleteFileA(path.c_str()));
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, withDefaults) << "a folder in place of the file";
    RemoveDirectoryA(path.c_str());

    std::vector<uint8_t> megabyte(1 << 20, 0xEE);
    const std::vector<uint8_t> head = EncodeSettings({36, 12, 0, 1, 60});
    std::copy(head.begin(), head.end(), megabyte.begin());
    WriteFileBytesAt(path, megabyte);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, image.bytes) << "a megabyte file: its first 20 bytes";
}

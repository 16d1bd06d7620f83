// The real plug-in loaded as a host loads it: LoadLibraryA, the export by name and by ordinal,
// then filter runs on in-memory images checked against the reference formulas.
#include "entry/FilterProc.h"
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

TEST_F(DllHostTest, RunsMatchTheReferenceInOrder) {
    std::mt19937 random(42);
    for (int i = 0; i < 400; ++i) {
        int32_t width, height;
        MakeRandomSize(random, &width, &height);
        if (i % 50 == 0)
            width = 0;
        ReliefSettings settings = MakeRandomSettings(random);
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(settings));
        TestImage image = MakeRandomImage(width, height, random);
        ASSERT_EQ(Run(image), 1);
        ASSERT_EQ(host.output.bytes, ReferenceFilter(image, settings).bytes)
            << width << "x" << height;
        ASSERT_EQ(host.calls.size(), size_t(2 * height));
        for (int32_t row = 0; row < height; ++row) {
            const RowCall& get = host.calls[2 * row];
            const RowCall& put = host.calls[2 * row + 1];
            ASSERT_TRUE(get.kind == 'g' && put.kind == 'p');
            ASSERT_TRUE(get.row == row && put.row == row);
            ASSERT_TRUE(get.first == 0 && put.first == 0);
            ASSERT_TRUE(get.last == width - 1 && put.last == width - 1);
            ASSERT_TRUE(get.mode == -1 && put.mode == -1);
            ASSERT_EQ(get.buffer, put.buffer + 3 * width);
        }
    }
}

TEST_F(DllHostTest, DefaultsAndAHundredSquare) {
    std::mt19937 random(3);
    TestImage image = MakeRandomImage(100, 100, random);
    ASSERT_EQ(Run(image), 1);
    EXPECT_EQ(host.output.bytes, ReferenceFilter(image, kDefaultSettings).bytes);
}

TEST_F(DllHostTest, FilterProcIsOrdinalTwoAndNoTestExportShips) {
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(2));
    EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(filter));
    EXPECT_EQ(GetProcAddress(module, "FilterTestHooks"), nullptr);
}

TEST_F(DllHostTest, HostileSizesCallNothing) {
    // Negative, huge, and just past the 32-bit block sizes: 9 x width + 100 for the scratch row,
    // stride x height + 40 for the map (stride 4 for width 1, 3000 for width 1000).
    const int32_t widest = (INT32_MAX - 100) / 9;
    const int32_t sizes[][2] = {{-1, 1},         {1, -1},         {-1, -1},
                                {INT32_MIN, 0},  {0, INT32_MIN},  {INT32_MIN, INT32_MIN},
                                {INT32_MAX, 1},  {1, INT32_MAX},  {INT32_MAX, INT32_MAX},
                                {widest + 1, 0}, {widest + 1, 1}, {1, (INT32_MAX - 40) / 4 + 1},
                                {1000, 715828},  {46341, 46341},  {65536, 65536}};
    for (const auto& size : sizes) {
        StartInMemoryHost(host, TestImage{});
        FilterImageInfo info{size[0], size[1]};
        EXPECT_EQ(filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 0)
            << size[0] << " x " << size[1];
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST_F(DllHostTest, ZeroSizesRunWithoutPixels) {
    TestImage flat;
    flat.width = 7;
    EXPECT_EQ(Run(flat), 1);
    EXPECT_TRUE(host.calls.empty());
    flat.width = 0;
    EXPECT_EQ(Run(flat), 1);
    EXPECT_TRUE(host.calls.empty());
    flat.height = 2;
    ASSERT_EQ(Run(flat), 1);
    ASSERT_EQ(host.calls.size(), 4u);
    for (const RowCall& call : host.calls)
        EXPECT_TRUE(call.first == 0 && call.last == -1);
}

TEST_F(DllHostTest, NullPointersCallNothing) {
    EXPECT_TRUE(NullArgumentsAreRefused(filter, host, folder.directory));
}

TEST_F(DllHostTest, DamagedSettingsCompleteTheRun) {
    std::mt19937 random(46341);
    TestImage image = MakeRandomImage(53, 47, random);
    for (const ReliefSettings& settings : DamagedSettingsCases()) {
        SCOPED_TRACE(testing::Message()
                     << "radius " << settings.radius << " reserved " << settings.reserved
                     << " tone " << settings.tone << " blur " << settings.blur << " degree "
                     << settings.degree);
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(settings));
        ASSERT_EQ(Run(image), 1);
        std::vector<uint8_t> gray = ReferenceSettledReliefMap(53, 47, settings);
        EXPECT_EQ(host.output.bytes, ReferenceBlend(image, gray, settings.tone).bytes);
        EXPECT_EQ(host.calls.size(), 2u * 47u);
    }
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

// Large images through the real DLL, where it runs its relief on the system's thread pool:
// every result byte against the reference, the rows in order on this thread.
TEST_F(DllHostTest, LargeImagesMatchTheReference) {
    struct Case {
        int32_t width, height;
        ReliefSettings settings;
    } cases[] = {
        {1920, 1080, {36, 12, 80, 1, 60}},        {2000, 1501, {100, 12, 80, 10, 60}},
        {4000, 3000, {36, 12, 80, 1, 60}},        {4000, 3000, {100, 12, 80, 10, 60}},
        {4000, 3000, {36, 12, 0, 1, 60}},         {17, 30000, {8, 12, 80, 40, 200}},
        {300000, 1, {36, 12, 80, 10, 60}},        {1, 300000, {36, 12, 80, 10, 60}},
        {600, 500, {40, 12, 90, INT32_MAX, 123}},
    };
    std::mt19937 random(1080);
    for (const Case& c : cases) {
        WriteFileBytesAt(folder.directory + "tuvanel.dat", EncodeSettings(c.settings));
        TestImage image = MakeRandomImage(c.width, c.height, random);
        ASSERT_EQ(Run(image), 1);
        std::vector<uint8_t> gray = ReferenceSettledReliefMap(c.width, c.height, c.settings);
        ASSERT_TRUE(host.output.bytes == ReferenceBlend(image, gray, c.settings.tone).bytes)
            << c.width << "x" << c.height << " blur " << c.settings.blur;
        ASSERT_EQ(host.calls.size(), size_t(2 * c.height));
        for (int32_t row = 0; row < c.height; ++row)
            ASSERT_TRUE(host.calls[2 * row].row == row && host.calls[2 * row + 1].row == row &&
                        host.calls[2 * row].kind == 'g' && host.calls[2 * row + 1].kind == 'p');
    }
}

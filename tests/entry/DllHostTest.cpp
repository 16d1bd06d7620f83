// The real plug-in loaded as a host loads it: LoadLibraryA, the export by name and by ordinal,
// then filter runs on in-memory images checked against the reference formulas.
#include "entry/FilterProc.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {
using FilterProcFunction = int32_t (*)(intptr_t, const FilterImageInfo*, RowProc*, RowProc*,
                                       const char*);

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

TEST_F(DllHostTest, FilterProcIsOrdinalTwo) {
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(2));
    EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(filter));
}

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

TEST_F(DllHostTest, HostileSizesCallNothing) {
    const int32_t sizes[][2] = {{-1, 1},
                                {1, -1},
                                {INT32_MIN, 0},
                                {INT32_MAX, 1},
                                {1, INT32_MAX},
                                {(INT32_MAX - 100) / 9 + 1, 1},
                                {1, (INT32_MAX - 40) / 4 + 1},
                                {46341, 46341}};
    for (const auto& size : sizes) {
        TestImage empty;
        StartInMemoryHost(host, empty);
        FilterImageInfo info{size[0], size[1]};
        EXPECT_EQ(filter(0, &info, &host.putRow, &host.getRow, folder.directory.c_str()), 0);
        EXPECT_TRUE(host.calls.empty());
    }
    StartInMemoryHost(host, TestImage{});
    FilterImageInfo info{3, 3};
    EXPECT_EQ(filter(0, nullptr, &host.putRow, &host.getRow, folder.directory.c_str()), 0);
    EXPECT_EQ(filter(0, &info, nullptr, &host.getRow, folder.directory.c_str()), 0);
    EXPECT_TRUE(host.calls.empty());
}

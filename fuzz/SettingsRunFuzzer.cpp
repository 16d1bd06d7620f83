// Fuzzes what a damaged disk can hand the filter: any 0 ... 64 bytes as the settings file (or no
// file, or a folder in its place), then a filter run on an image whose size, 0 ... 64 each way,
// also comes from the input, sometimes with one of the run's memory blocks refused.
//   byte 0: width (mod 65)   byte 1: height (mod 65)
//   byte 2: bits 0-1 what stands at the settings path (2 nothing, 3 a folder, else a file),
//           bits 2-3 the memory block that fails (0 none, 1 row buffer, 2 map, 3 scratch)
//   the rest: the file's bytes, at most 64
// Every run must match the reference formulas byte for byte, call the rows in order, release
// every block, and read at most the record's 20 bytes.
#include "FuzzCheck.h"

#include "entry/FilterProc.h"
#include "platform/Platform.h"
#include "settings/ReliefSettings.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {
constexpr size_t kLargestFile = 64;

enum SettingsPathContent { kFile, kNothing, kFolder };

SettingsPathContent PathContentOf(uint8_t flags) {
    switch (flags & 3) {
    case 2:
        return kNothing;
    case 3:
        return kFolder;
    default:
        return kFile;
    }
}

void CheckRowCalls(const InMemoryHost& host, int32_t width, int32_t height) {
    std::string fault;
    int inOrder = RowCallsFollowTheContract(host.calls, width, height, &fault);
    if (!inOrder)
        std::fprintf(stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(inOrder);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TemporaryFolder folder;
    const std::string path = folder.directory + kSettingsFileName;

    FuzzInput input{data, size, 0};
    const int32_t width = TakeByte(input) % 65;
    const int32_t height = TakeByte(input) % 65;
    const uint8_t flags = TakeByte(input);
    const SettingsPathContent content = PathContentOf(flags);
    const int32_t failingBlock = (flags >> 2) & 3;
    const size_t fileSize = std::min(BytesLeft(input), kLargestFile);
    const std::vector<uint8_t> fileBytes(data + input.position, data + input.position + fileSize);

    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (content == kFile)
        WriteFileBytesAt(path, fileBytes);
    else if (content == kFolder)
        std::filesystem::create_directory(path, ignored);

    // The record as a freshly loaded module holds it; a short file replaces only its head.
    const ReliefSettings previous = {0, 0, 0, 0, 0};
    ReliefSettings expected = previous;
    if (content == kFile)
        std::copy_n(fileBytes.begin(), std::min(fileBytes.size(), sizeof expected),
                    reinterpret_cast<uint8_t*>(&expected));
    else
        expected = kDefaultSettings;

    std::mt19937 random(static_cast<uint32_t>(width * 65 + height));
    TestImage image = MakeRandomImage(width, height, random);
    InMemoryHost host;
    StartInMemoryHost(host, image);
    FilterImageInfo info{width, height};
    g_settings = previous;
    ResetPlatformHooks();
    g_platformHooks.failBlockNumber = failingBlock;

    int32_t result = FilterProc(0, &info, &host.putRow, &host.getRow, folder.directory.c_str());

    FUZZ_CHECK(std::memcmp(&g_settings, &expected, sizeof expected) == 0);
    FUZZ_CHECK(g_platformHooks.bytesRead <= kSettingsFileSize);
    if (content == kFile)
        FUZZ_CHECK(size_t(g_platformHooks.bytesRead) == std::min(fileSize, sizeof expected));
    FUZZ_CHECK(g_platformHooks.blocksObtained == g_platformHooks.blocksReleased);
    if (failingBlock != 0) {
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(host.calls.empty());
        FUZZ_CHECK(g_platformHooks.blocksObtained == failingBlock - 1);
        return 0;
    }
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(g_platformHooks.blocksObtained == 3);
    CheckRowCalls(host, width, height);
    std::vector<uint8_t> gray = ReferenceSettledReliefMap(width, height, expected);
    FUZZ_CHECK(host.output.bytes == ReferenceBlend(image, gray, expected.tone).bytes);
    return 0;
}

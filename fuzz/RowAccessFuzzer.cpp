// Fuzzes the work bitmap's row accessors with any row, first and last column against maps of
// any small size, checked against a byte-for-byte model of the whole block.
//   byte 0: width (0 ... 255)   byte 1: height (mod 48)
//   then up to 16 calls of 13 bytes each: kind (bit 0: 0 get, 1 put), row, first, last
//   (little-endian signed 32-bit)
// The buffer handed to each call covers exactly the columns the call may touch, first up to the
// last column that exists, so AddressSanitizer reports any byte touched beyond it; the bitmap
// is its own exact block, so any byte touched outside it is reported too. A hugely negative
// `first` with a real `last` asks for a buffer gigabytes long (its byte 0 stands for column
// `first`); such a `first` is replaced by one at most 4096 columns left of column 0.
#include "FuzzCheck.h"

#include "platform/Platform.h"
#include "support/WorkBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int kLargestCallCount = 16;
constexpr int64_t kLargestLeadingColumns = 4096;
constexpr uint8_t kUntouched = 0x5A;

struct ColumnRange {
    int copies;   // 1 when the accessor must copy columns from ... to, 0 when nothing
    int64_t from; // first column copied
    int64_t to;   // last column copied
};

// What the accessors are meant to do, worked out apart from their own clipping.
ColumnRange ExpectedRange(int32_t width, int32_t height, int32_t row, int32_t first, int32_t last) {
    ColumnRange range{0, std::max<int64_t>(first, 0), std::min<int64_t>(last, int64_t{width} - 1)};
    range.copies = row >= 0 && row < height && range.from <= range.to ? 1 : 0;
    return range;
}

// Rows of 3-byte pixels padded to whole 4-byte words.
int64_t RowStride(int32_t width) {
    return (3 * int64_t{width} + 3) / 4 * 4;
}

int64_t PixelOffset(int32_t width, int32_t height, int32_t row, int64_t column) {
    // Bottom-up rows after the 40-byte header.
    return 40 + (int64_t{height} - 1 - row) * RowStride(width) + 3 * column;
}

void RunCall(WorkBitmap* map, std::vector<uint8_t>& model, int32_t width, int32_t height, int put,
             int32_t row, int32_t first, int32_t last, uint32_t seed) {
    ColumnRange range = ExpectedRange(width, height, row, first, last);
    if (range.copies && range.from - first > kLargestLeadingColumns)
        first = -static_cast<int32_t>((-int64_t{first}) % (kLargestLeadingColumns + 1));
    // Columns first ... to, the only bytes the call may touch; none when nothing is copied.
    size_t bufferSize = range.copies ? size_t(3 * (range.to - first + 1)) : 0;
    auto* buffer = static_cast<uint8_t*>(std::malloc(bufferSize));
    FUZZ_CHECK(buffer != nullptr || bufferSize == 0);
    for (size_t i = 0; i < bufferSize; ++i)
        buffer[i] = put ? static_cast<uint8_t>(seed + 31 * i) : kUntouched;
    const std::vector<uint8_t> bufferBefore(buffer, buffer + bufferSize);

    int result = put ? PutBitmapRow(map, row, first, last, buffer)
                     : GetBitmapRow(map, row, first, last, buffer);
    FUZZ_CHECK(result == range.copies);

    if (range.copies) {
        int64_t skip = 3 * (range.from - first);
        int64_t offset = PixelOffset(width, height, row, range.from);
        int64_t count = 3 * (range.to - range.from + 1);
        if (put) {
            std::memcpy(model.data() + offset, buffer + skip, size_t(count));
        } else {
            FUZZ_CHECK(std::memcmp(buffer + skip, model.data() + offset, size_t(count)) == 0);
            for (int64_t i = 0; i < skip; ++i)
                FUZZ_CHECK(buffer[i] == kUntouched);
        }
    }
    if (put && bufferSize > 0)
        FUZZ_CHECK(std::memcmp(buffer, bufferBefore.data(), bufferSize) == 0);
    // Header, padding and every other pixel are exactly as the model says.
    FUZZ_CHECK(std::memcmp(map, model.data(), model.size()) == 0);
    std::free(buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    const int32_t width = TakeByte(input);
    const int32_t height = TakeByte(input) % 48;

    ResetPlatformHooks();
    WorkBitmap* map = CreateWorkBitmap(width, height);
    FUZZ_CHECK(map != nullptr);
    const size_t blockSize = size_t(RowStride(width) * height + 40);
    FUZZ_CHECK(g_platformHooks.lastBlockSize == int64_t(blockSize));
    auto* bytes = reinterpret_cast<uint8_t*>(map);
    for (size_t i = 40; i < blockSize; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> model(bytes, bytes + blockSize);

    for (int call = 0; call < kLargestCallCount && BytesLeft(input) > 0; ++call) {
        int put = TakeByte(input) & 1;
        int32_t row = TakeInt32(input);
        int32_t first = TakeInt32(input);
        int32_t last = TakeInt32(input);
        RunCall(map, model, width, height, put, row, first, last, uint32_t(call * 97 + 1));
    }
    ReleaseWorkBitmap(map);
    FUZZ_CHECK(g_platformHooks.blocksObtained == 1 && g_platformHooks.blocksReleased == 1);
    return 0;
}

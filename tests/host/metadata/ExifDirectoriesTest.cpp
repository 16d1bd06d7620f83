// EXIF as directories: a hand-made camera block read entry for entry in both byte orders,
// written again and read back, converted between byte orders, added to a TIFF file and read
// from it; damaged blocks refused without reading outside them.
#include "metadata/ExifDirectories.h"
#include "ExifFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
ExifDirectories Read(const std::vector<uint8_t>& bytes, int (*keep)(uint16_t) = nullptr) {
    ExifDirectories directories{};
    std::vector<uint16_t> unknown;
    EXPECT_EQ(ReadExifDirectories(bytes.data(), bytes.size(), keep, &directories, &unknown), 1);
    EXPECT_TRUE(unknown.empty());
    return directories;
}

// A classic TIFF file as a TIFF writer leaves it: one 2 x 1 grey image in one strip.
std::vector<uint8_t> SmallTiff(int big) {
    ExifDirectories d{};
    d.bigEndian = big;
    auto shortEntry = [big](uint16_t tag, uint16_t value) {
        std::vector<uint8_t> bytes =
            big ? std::vector<uint8_t>{uint8_t(value >> 8), uint8_t(value)}
                : std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8)};
        return TiffEntry{tag, 3, 1, bytes};
    };
    d.primary = {shortEntry(256, 2), shortEntry(257, 1), shortEntry(258, 8), shortEntry(259, 1),
                 shortEntry(262, 1), shortEntry(273, 8), shortEntry(274, 1), shortEntry(277, 1),
                 shortEntry(278, 1), shortEntry(279, 2)};
    // The header, the two pixels at 8, then the directory.
    std::vector<uint8_t> file = WriteExifBlock(d);
    std::vector<uint8_t> pixels = {10, 20};
    file.insert(file.begin() + 8, pixels.begin(), pixels.end());
    // Moved on by two bytes: the header's offset follows.
    file[big ? 7 : 4] = 10;
    return file;
}
} // namespace

TEST(ExifDirectoriesTest, ACameraBlockReadsEntryForEntryInBothByteOrders) {
    for (int big = 0; big <= 1; ++big) {
        ExifFixture fixture = MakeCameraExif(big, 6);
        ExifDirectories read = Read(fixture.block);
        ExpectSameDirectories(read, fixture.directories, big ? "MM" : "II");
        EXPECT_EQ(read.hasThumbnail, 1);
        // Written and read again: the same entries, IFD0 at 8, no thumbnail.
        std::vector<uint8_t> block = WriteExifBlock(read);
        EXPECT_EQ(block[big ? 7 : 4], 8);
        ExifDirectories again = Read(block);
        ExpectSameDirectories(again, fixture.directories, big ? "MM again" : "II again");
        EXPECT_EQ(again.hasThumbnail, 0);
        EXPECT_EQ(WriteExifBlock(again), block);
    }
}

TEST(ExifDirectoriesTest, ByteOrderConversionSwapsEachNumberOnly) {
    ExifFixture little = MakeCameraExif(0, 3), big = MakeCameraExif(1, 3);
    ExifDirectories converted = little.directories;
    ConvertExifByteOrder(&converted, 1);
    ExpectSameDirectories(converted, big.directories, "II to MM");
    ConvertExifByteOrder(&converted, 0);
    ExpectSameDirectories(converted, little.directories, "and back");
}

TEST(ExifDirectoriesTest, AddedToATiffFileTheEntriesReadBackFromIt) {
    for (int big = 0; big <= 1; ++big) {
        for (int fileBig = 0; fileBig <= 1; ++fileBig) {
            std::string what = std::string(big ? "MM" : "II") + " into " + (fileBig ? "MM" : "II");
            ExifDirectories carried = CarriedThroughTiff(MakeCameraExif(big, 1).directories);
            std::vector<uint8_t> file = SmallTiff(fileBig);
            const std::vector<uint8_t> before = file;
            ASSERT_EQ(AddExifToTiff(&file, carried), 1) << what;
            // The file's own bytes stay; only the header's IFD0 offset changes.
            EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), file.begin() + 8)) << what;
            ExifDirectories read =
                Read(file, [](uint16_t tag) { return int(!IsTiffOwnEntry(tag)); });
            ExifDirectories want = carried;
            ConvertExifByteOrder(&want, fileBig);
            // The file's own orientation wins over the block's.
            ExpectSameDirectories(read, want, what);
            ExifDirectories own = Read(file, [](uint16_t tag) { return IsTiffOwnEntry(tag); });
            ExpectSameEntries(own.primary, Read(before, IsTiffOwnEntry).primary, what + ", own");
        }
    }
    std::vector<uint8_t> notTiff = {'n', 'o', 't', ' ', 't', 'i', 'f', 'f'};
    EXPECT_EQ(AddExifToTiff(&notTiff, MakeCameraExif(0, 1).directories), 0);
    EXPECT_EQ(notTiff, std::vector<uint8_t>({'n', 'o', 't', ' ', 't', 'i', 'f', 'f'}));
}

TEST(ExifDirectoriesTest, DamagedBlocksAreRefusedWithoutReadingOutsideThem) {
    const std::vector<uint8_t> good = MakeCameraExif(0, 1).block;
    // Offsets in the little-endian fixture, found from the block itself.
    auto number = [](const std::vector<uint8_t>& b, size_t at, int length) {
        uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= uint32_t(b[at + size_t(i)]) << (8 * i);
        return value;
    };
    auto put = [](std::vector<uint8_t>* b, size_t at, uint32_t value, int length) {
        for (int i = 0; i < length; ++i)
            (*b)[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    const size_t ifd0 = number(good, 4, 4);
    auto entryAt = [&](const std::vector<uint8_t>& b, size_t directory, uint16_t tag) {
        size_t count = number(b, directory, 2);
        for (size_t i = 0; i < count; ++i)
            if (number(b, directory + 2 + 12 * i, 2) == tag)
                return directory + 2 + 12 * i;
        return size_t(0);
    };
    const size_t exifPointer = entryAt(good, ifd0, kExifPointerTag);
    const size_t exifDirectory = number(good, exifPointer + 8, 4);
    const size_t make = entryAt(good, ifd0, 271);
    ASSERT_NE(exifPointer, 0u);
    ASSERT_NE(make, 0u);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> damage;
    };
    const Case cases[] = {
        {"no header", [](auto* b) { (*b)[0] = 'X'; }},
        {"IFD0 past the end", [&](auto* b) { put(b, 4, uint32_t(b->size()) - 1, 4); }},
        {"IFD0 offset far out", [&](auto* b) { put(b, 4, 0xFFFFFFF0, 4); }},
        {"more entries than bytes", [&](auto* b) { put(b, ifd0, 0xFFFF, 2); }},
        {"a value past the end", [&](auto* b) { put(b, make + 8, uint32_t(b->size()) - 4, 4); }},
        {"a count past any size", [&](auto* b) { put(b, make + 4, 0xFFFFFFFF, 4); }},
        {"a rational count that overflows 32 bits",
         [&](auto* b) {
             put(b, make + 2, 5, 2);
             put(b, make + 4, 0x20000001, 4);
         }},
        {"the EXIF pointer past the end",
         [&](auto* b) { put(b, exifPointer + 8, uint32_t(b->size()), 4); }},
        {"the EXIF pointer of another type", [&](auto* b) { put(b, exifPointer + 2, 3, 2); }},
        {"the EXIF pointer with two values", [&](auto* b) { put(b, exifPointer + 4, 2, 4); }},
        {"the EXIF directory cut", [&](auto* b) { b->resize(exifDirectory + 20); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = good;
        c.damage(&block);
        ExifDirectories directories{};
        std::vector<uint16_t> unknown;
        EXPECT_EQ(ReadExifDirectories(block.data(), block.size(), nullptr, &directories, &unknown),
                  0)
            << c.what;
    }
    // Every cut short of IFD1, which comes last and is not read, fails; none reads past the
    // cut (the sanitizers watch).
    const size_t ifd1 = number(good, ifd0 + 2 + 12 * number(good, ifd0, 2), 4);
    ASSERT_GT(ifd1, ifd0);
    for (size_t length = 0; length < ifd1; ++length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(length));
        ExifDirectories directories{};
        std::vector<uint16_t> unknown;
        EXPECT_EQ(ReadExifDirectories(cut.data(), cut.size(), nullptr, &directories, &unknown), 0)
            << length;
    }
    // A directory pointing at itself is read once; an entry of an undefined type is passed over
    // and named.
    std::vector<uint8_t> looped = good;
    put(&looped, exifPointer + 8, uint32_t(ifd0), 4);
    put(&looped, make + 2, 99, 2);
    ExifDirectories directories{};
    std::vector<uint16_t> unknown;
    ASSERT_EQ(ReadExifDirectories(looped.data(), looped.size(), nullptr, &directories, &unknown),
              1);
    EXPECT_EQ(unknown, (std::vector<uint16_t>{271, 271}));
    EXPECT_EQ(directories.exif.size(), directories.primary.size());
}

// A directory's entries may each point at bytes inside the block and still share them: a 64 KB
// block of 5000 entries naming the same 50 KB would be copied into 250 MB. A directory whose
// kept values add up to more than the block is refused; one such entry alone reads.
TEST(ExifDirectoriesTest, EntriesSharingTheirValueBytesAreRefused) {
    auto block = [](uint16_t entries, uint32_t length) {
        std::vector<uint8_t> b = {
            'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(entries), uint8_t(entries >> 8)};
        uint32_t value = 8 + 2 + 12 * uint32_t{entries} + 4;
        for (uint16_t i = 0; i < entries; ++i) {
            uint16_t tag = uint16_t(0x9000 + i);
            const uint8_t entry[12] = {uint8_t(tag),
                                       uint8_t(tag >> 8),
                                       7,
                                       0,
                                       uint8_t(length),
                                       uint8_t(length >> 8),
                                       uint8_t(length >> 16),
                                       uint8_t(length >> 24),
                                       uint8_t(value),
                                       uint8_t(value >> 8),
                                       uint8_t(value >> 16),
                                       uint8_t(value >> 24)};
            b.insert(b.end(), entry, entry + 12);
        }
        b.insert(b.end(), 4, 0);
        b.insert(b.end(), length, 0x5A);
        return b;
    };
    struct Case {
        uint16_t entries;
        uint32_t length;
        int reads;
    };
    const Case cases[] = {{1, 100, 1}, {2, 100, 0}, {1, 60000, 1}, {1000, 60000, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = block(c.entries, c.length);
        ExifDirectories directories{};
        std::vector<uint16_t> unknown;
        EXPECT_EQ(ReadExifDirectories(bytes.data(), bytes.size(), nullptr, &directories, &unknown),
                  c.reads)
            << c.entries << " entries of " << c.length << " bytes";
        if (c.reads)
            EXPECT_EQ(directories.primary.size(), size_t{c.entries});
    }
}

TEST(ExifDirectoriesTest, ADirectoryWithMoreEntriesThanItCountsIsNotWritten) {
    // Every tag there is: one entry more than a directory's 16-bit count holds.
    ExifDirectories every{};
    for (uint32_t tag = 0; tag <= 0xFFFF; ++tag)
        every.primary.push_back(TiffEntry{uint16_t(tag), 1, 1, {uint8_t(tag)}});
    EXPECT_TRUE(WriteExifBlock(every).empty());
    ExifDirectories lessTagZero = every;
    lessTagZero.primary.erase(lessTagZero.primary.begin());
    std::vector<uint8_t> block = WriteExifBlock(lessTagZero);
    ASSERT_GT(block.size(), 10u);
    EXPECT_EQ(block[8], 0xFF);
    EXPECT_EQ(block[9], 0xFF);
    // Added to a file, whose own tags count once with the block's: without tag 0 they fit;
    // without the file's width (which the file has), not, and the file stays as it was.
    std::vector<uint8_t> file = SmallTiff(0), before = file;
    EXPECT_EQ(AddExifToTiff(&file, lessTagZero), 1);
    ExifDirectories lessWidth = every;
    lessWidth.primary.erase(lessWidth.primary.begin() + 256);
    file = before;
    EXPECT_EQ(AddExifToTiff(&file, lessWidth), 0);
    EXPECT_EQ(file, before);
}

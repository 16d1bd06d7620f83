// A TIFF structure read by hand: a small hand-made IFD0 in both byte orders (an inline SHORT,
// an out-of-line ASCII value, a next-directory link), then the same bytes cut short, with
// offsets and counts damaged, none of them read outside the bytes.
#include "bytes/TiffStructure.h"

#include "bytes/ByteOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// IFD0 at 8 with two entries: orientation 6 (SHORT, inline) and make "Canon" (ASCII, six
// bytes at 38), then the next directory's offset 0x01020304. 44 bytes.
std::vector<uint8_t> SmallStructure(int big) {
    // Counting from byte 0, the directory holds its entry count at 8, twelve-byte entries at 10
    // and 22, and the link at 34. Inside an entry the tag is at +0, the type at +2, the count at
    // +4 and the value field at +8. The damage cases below patch these offsets by number, so both
    // byte orders must keep the same layout.
    if (big)
        return {'M', 'M', 0, 42, 0, 0, 0, 8, 0,    2,   0x01, 0x12, 0,   3, 0,
                0,   0,   1, 0,  6, 0, 0, 1, 0x0F, 0,   2,    0,    0,   0, 6,
                0,   0,   0, 38, 1, 2, 3, 4, 'C',  'a', 'n',  'o',  'n', 0};
    // Each number has its bytes reversed against the other order, but the text does not, since
    // ASCII values are single bytes.
    return {'I', 'I', 42, 0, 8, 0, 0, 0,    2,    0,   0x12, 0x01, 3,   0, 1,
            0,   0,   0,  6, 0, 0, 0, 0x0F, 0x01, 2,   0,    6,    0,   0, 0,
            38,  0,   0,  0, 4, 3, 2, 1,    'C',  'a', 'n',  'o',  'n', 0};
}

// The bytes must hold a whole eight-byte header: TiffFirstDirectory is passed no size, so it
// cannot check for itself that the offset at 4 to 7 is there.
int ReadFirstDirectory(const std::vector<uint8_t>& bytes, int big, TiffDirectory* directory) {
    return ReadTiffDirectory(bytes.data(), bytes.size(), TiffFirstDirectory(bytes.data(), big), big,
                             directory);
}
} // namespace

TEST(TiffStructureTest, ASmallDirectoryReadsAlikeInBothByteOrders) {
    for (int big = 0; big <= 1; ++big) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        std::vector<uint8_t> bytes = SmallStructure(big);
        // Starting at -1 shows that the call really stores a result, since 0 is itself a valid
        // answer for little endian.
        int bigEndian = -1;
        ASSERT_EQ(ReadTiffHeader(bytes.data(), bytes.size(), &bigEndian), 1);
        EXPECT_EQ(bigEndian, big);
        EXPECT_EQ(HasTiffHeader(bytes.data(), bytes.size()), 1);
        EXPECT_EQ(TiffFirstDirectory(bytes.data(), big), 8u);
        TiffDirectory directory{};
        ASSERT_EQ(ReadFirstDirectory(bytes, big, &directory), 1);
        // The entries begin right after the two-byte count: 8 + 2 = 10.
        EXPECT_EQ(directory.entries, 10u);
        EXPECT_EQ(directory.count, 2u);
        EXPECT_EQ(directory.linked, 1);
        // Four different bytes make a wrong byte order visible; read backwards the link would be
        // 0x04030201.
        EXPECT_EQ(directory.next, 0x01020304u);

        TiffField orientation = ReadTiffField(bytes.data(), directory, 0, big);
        EXPECT_EQ(orientation.tag, 0x0112);
        EXPECT_EQ(orientation.tag, kTiffOrientationTag);
        EXPECT_EQ(orientation.type, 3);
        EXPECT_EQ(orientation.count, 1u);
        // The value field as four bytes in the structure's order: the SHORT in its first two.
        EXPECT_EQ(orientation.value, big ? 0x00060000u : 6u);
        // The first entry starts at 10 and its value field lies 8 bytes in, hence 18.
        EXPECT_EQ(orientation.valueAt, 18u);
        size_t at = 0, length = 0;
        // One SHORT takes two bytes, which fit in the four-byte value field, so the value is found
        // in the entry itself and not at an offset.
        ASSERT_EQ(LocateTiffValue(bytes.size(), orientation, &at, &length), 1);
        EXPECT_EQ(at, 18u);
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(ReadOrderedNumber(bytes.data() + at, 2, big), 6u);

        TiffField make = ReadTiffField(bytes.data(), directory, 1, big);
        EXPECT_EQ(make.tag, 0x010F);
        EXPECT_EQ(make.type, 2);
        EXPECT_EQ(make.count, 6u);
        EXPECT_EQ(make.value, 38u);
        // Entry 1 starts at 10 + 12 = 22, and 8 more bytes lead to its value field at 30.
        EXPECT_EQ(make.valueAt, 30u);
        // Six ASCII bytes are too many for the four-byte field, so the field's number, 38, is
        // taken as the offset of the value.
        ASSERT_EQ(LocateTiffValue(bytes.size(), make, &at, &length), 1);
        EXPECT_EQ(at, 38u);
        // The ASCII count includes the terminating zero, so the expected string is built with
        // length 6 to keep that zero in the comparison.
        EXPECT_EQ(std::string(bytes.begin() + long(at), bytes.begin() + long(at + length)),
                  std::string("Canon", 6));
    }
}

TEST(TiffStructureTest, DamagedOrCutStructuresAreRefusedWithoutReadingPastTheBytes) {
    // What the damage leaves: the header, the directory, whether it is linked, and whether
    // the make's value (entry 1) can be found.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>*, int big)> damage;
        // These are stages: once the header or the directory is 0, the loop stops there and the
        // later columns are not compared.
        int header, directory, linked, makeFound;
    } cases[] = {
        {"whole", [](auto*, int) {}, 1, 1, 1, 1},
        {"the value's last byte cut", [](auto* b, int) { b->resize(43); }, 1, 1, 1, 0},
        {"the link's last byte cut", [](auto* b, int) { b->resize(37); }, 1, 1, 0, 0},
        {"the link cut", [](auto* b, int) { b->resize(34); }, 1, 1, 0, 0},
        {"the last entry cut", [](auto* b, int) { b->resize(33); }, 1, 0, 0, 0},
        {"the count cut", [](auto* b, int) { b->resize(9); }, 1, 0, 0, 0},
        {"the header cut", [](auto* b, int) { b->resize(7); }, 0, 0, 0, 0},
        {"BigTIFF", [](auto* b, int big) { (*b)[big ? 3 : 2] = 43; }, 0, 0, 0, 0},
        {"the directory at the end",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 4, 44, 4, big); }, 1, 0, 0, 0},
        {"the directory a byte before the end",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 4, 43, 4, big); }, 1, 0, 0, 0},
        {"the directory far past the end",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 4, 0xFFFFFFFF, 4, big); }, 1, 0, 0, 0},
        {"a count one more than there are entries",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 8, 3, 2, big); }, 1, 0, 0, 0},
        {"the largest count",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 8, 0xFFFF, 2, big); }, 1, 0, 0, 0},
        {"the value a byte later, past the end",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 30, 39, 4, big); }, 1, 1, 1, 0},
        {"the value far past the end",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 30, 0xFFFFFFFF, 4, big); }, 1, 1, 1,
         0},
        {"the largest count of RATIONALs",
         [](auto* b, int big) {
             // Entry 1's type is at 22 + 2 = 24. Type 5 has eight bytes per value, so the count
             // set next asks for 8 * 0xFFFFFFFF bytes, a product that does not fit in 32 bits and
             // must not wrap round to a smaller length.
             PutOrderedNumber(b->data() + 24, 5, 2, big);
             PutOrderedNumber(b->data() + 26, 0xFFFFFFFF, 4, big);
         },
         1, 1, 1, 0},
        {"no value at all, inline",
         [](auto* b, int big) { PutOrderedNumber(b->data() + 26, 0, 4, big); }, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        for (int big = 0; big <= 1; ++big) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big endian" : ", little endian"));
            std::vector<uint8_t> bytes = SmallStructure(big);
            c.damage(&bytes, big);
            int bigEndian = -1;
            EXPECT_EQ(ReadTiffHeader(bytes.data(), bytes.size(), &bigEndian), c.header);
            int firstOrder = -1;
            TiffDirectory first{};
            // The combined call has to succeed exactly when the header check and the directory
            // check both would.
            EXPECT_EQ(ReadFirstTiffDirectory(bytes.data(), bytes.size(), &firstOrder, &first),
                      c.header && c.directory);
            // Going on would read the directory offset from bytes that may be gone, as when only
            // seven are left.
            if (!c.header)
                continue;
            TiffDirectory directory{};
            EXPECT_EQ(ReadFirstDirectory(bytes, big, &directory), c.directory);
            if (!c.directory)
                continue;
            EXPECT_EQ(firstOrder, big);
            EXPECT_EQ(first.entries, directory.entries);
            EXPECT_EQ(first.count, directory.count);
            EXPECT_EQ(first.linked, directory.linked);
            EXPECT_EQ(first.next, directory.next);
            EXPECT_EQ(directory.linked, c.linked);
            // Without a complete link the directory is still accepted, but next must be 0 and not
            // a number put together from the remaining bytes.
            EXPECT_EQ(directory.next, c.linked ? 0x01020304u : 0u);
            size_t at = 0, length = 0;
            // ReadTiffField gets no size, so it may be called only for an entry inside a directory
            // that was accepted.
            TiffField make = ReadTiffField(bytes.data(), directory, 1, big);
            // Only the size is passed here, so the range is judged without touching the value. In
            // the whole structure 38 + 6 = 44 just fits; moved to 39 it would end at 45.
            EXPECT_EQ(LocateTiffValue(bytes.size(), make, &at, &length), c.makeFound);
        }
    }
}

TEST(TiffStructureTest, AWrittenHeaderIsTheHandMadeOne) {
    for (int big = 0; big <= 1; ++big) {
        // The 0xEE filling exposes a header byte left unwritten, including those that should be 0.
        std::vector<uint8_t> bytes = SmallStructure(big), header(8, 0xEE);
        PutTiffHeader(header.data(), big, 8);
        EXPECT_EQ(header, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)) << big;
    }
}

TEST(TiffStructureTest, TypeSizesAreTiffsOwn) {
    // The index is the type number, so type 3 gives 2 and type 5 gives 8. Types 0, 14 and 15 have
    // no size here and must give 0.
    const size_t sizes[16] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0};
    for (uint16_t type = 0; type < 16; ++type)
        EXPECT_EQ(TiffTypeSize(type), sizes[type]) << type;
    // A type far beyond the table must also give 0 and not index past its end.
    EXPECT_EQ(TiffTypeSize(0xFFFF), 0u);
}

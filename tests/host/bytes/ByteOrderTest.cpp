// Numbers in both byte orders, read and written at 1 to 4 bytes, against four distinct bytes
// whose order shows any swap.
#include "bytes/ByteOrder.h"

#include <gtest/gtest.h>

TEST(ByteOrderTest, ReadsEachWidthInEachOrder) {
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(BigEndian16(bytes), 0x1234);
    EXPECT_EQ(BigEndian32(bytes), 0x12345678u);
    EXPECT_EQ(LittleEndian16(bytes), 0x3412);
    EXPECT_EQ(LittleEndian32(bytes), 0x78563412u);
    struct Case {
        int length, bigEndian;
        uint32_t value;
    } cases[] = {{1, 0, 0x12},     {1, 1, 0x12},     {2, 0, 0x3412},     {2, 1, 0x1234},
                 {3, 0, 0x563412}, {3, 1, 0x123456}, {4, 0, 0x78563412}, {4, 1, 0x12345678}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOrderedNumber(bytes, c.length, c.bigEndian), c.value)
            << c.length << " bytes, big endian " << c.bigEndian;
        // Written back in the same order, the number gives the bytes it was read from.
        uint8_t written[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        PutOrderedNumber(written, c.value, c.length, c.bigEndian);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(written[i], i < c.length ? bytes[i] : 0xEE)
                << c.length << " bytes, big endian " << c.bigEndian << ", byte " << i;
    }
}

TEST(ByteOrderTest, WritesBigEndian32InPlaceAndAtTheEnd) {
    uint8_t field[4];
    PutBigEndian32(field, 0xA1B2C3D4u);
    EXPECT_EQ(field[0], 0xA1);
    EXPECT_EQ(field[3], 0xD4);
    std::vector<uint8_t> bytes = {7};
    AppendBigEndian32(&bytes, 0xA1B2C3D4u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0xA1, 0xB2, 0xC3, 0xD4}));
}

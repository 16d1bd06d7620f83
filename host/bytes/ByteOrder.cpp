// Big-endian and either-order numbers in a file's bytes.
#include "bytes/ByteOrder.h"

// Converts between integers and a file's bytes in either order. The fixed-size helpers all end in
// ReadOrderedNumber or PutOrderedNumber, which shift values one byte at a time, so neither the
// machine's own byte order nor the pointer's alignment matters.
uint16_t BigEndian16(const uint8_t* bytes) {
    return uint16_t(ReadOrderedNumber(bytes, 2, 1));
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return ReadOrderedNumber(bytes, 4, 1);
}

void PutBigEndian32(uint8_t* bytes, uint32_t value) {
    PutOrderedNumber(bytes, value, 4, 1);
}

void AppendBigEndian32(std::vector<uint8_t>* bytes, uint32_t value) {
    uint8_t field[4];
    PutBigEndian32(field, value);
    bytes->insert(bytes->end(), field, field + 4);
}

uint16_t LittleEndian16(const uint8_t* bytes) {
    return uint16_t(ReadOrderedNumber(bytes, 2, 0));
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    return ReadOrderedNumber(bytes, 4, 0);
}

uint32_t ReadOrderedNumber(const uint8_t* bytes, int length, int bigEndian) {
    uint32_t value = 0;
    // For the two bytes 0x12 0x34, big-endian shifts by 8 then 0 and gives 0x1234, while
    // little-endian shifts by 0 then 8 and gives 0x3412.
    for (int i = 0; i < length; ++i)
        value |= uint32_t(bytes[i]) << (bigEndian ? 8 * (length - 1 - i) : 8 * i);
    return value;
}

void PutOrderedNumber(uint8_t* bytes, uint32_t value, int length, int bigEndian) {
    for (int i = 0; i < length; ++i)
        bytes[i] = uint8_t(value >> (bigEndian ? 8 * (length - 1 - i) : 8 * i));
}

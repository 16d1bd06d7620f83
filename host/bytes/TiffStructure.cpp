// TIFF headers, directories and entry values on a file's bytes.
#include "bytes/TiffStructure.h"

#include "bytes/ByteOrder.h"
#include "bytes/FormatSignatures.h"

// Reads a classic TIFF in steps: the header gives the byte order and the first directory's offset,
// the directory its entries, and an entry the place of its value. The byte order found first must
// go with the later reads of numbers. TiffFirstDirectory and ReadTiffField check no bounds
// themselves, so ReadTiffHeader and ReadTiffDirectory must have accepted the bytes before them.
int ReadTiffHeader(const uint8_t* bytes, size_t size, int* bigEndian) {
    int order;
    if (size < 8 || ReadTiffSignature(bytes, size, &order) != 42)
        return 0;
    *bigEndian = order;
    return 1;
}

int HasTiffHeader(const uint8_t* bytes, size_t size) {
    int bigEndian;
    return ReadTiffHeader(bytes, size, &bigEndian);
}

uint32_t TiffFirstDirectory(const uint8_t* bytes, int bigEndian) {
    return ReadOrderedNumber(bytes + 4, 4, bigEndian);
}

int ReadFirstTiffDirectory(const uint8_t* bytes, size_t size, int* bigEndian,
                           TiffDirectory* directory) {
    // The order matters: *bigEndian is set only once the header is accepted.
    return ReadTiffHeader(bytes, size, bigEndian) &&
           ReadTiffDirectory(bytes, size, TiffFirstDirectory(bytes, *bigEndian), *bigEndian,
                             directory);
}

void PutTiffHeader(uint8_t* bytes, int bigEndian, uint32_t firstDirectory) {
    bytes[0] = bytes[1] = bigEndian ? 'M' : 'I';
    PutOrderedNumber(bytes + 2, 42, 2, bigEndian);
    PutOrderedNumber(bytes + 4, firstDirectory, 4, bigEndian);
}

size_t TiffTypeSize(uint16_t type) {
    static const size_t kSizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < 14 ? kSizes[type] : 0;
}

int ReadTiffDirectory(const uint8_t* bytes, size_t size, uint32_t offset, int bigEndian,
                      TiffDirectory* directory) {
    if (offset > size || size - offset < 2)
        return 0;
    size_t count = ReadOrderedNumber(bytes + offset, 2, bigEndian);
    // Dividing the room left avoids multiplying an unchecked count: with 30 bytes after the count
    // field, 2 entries fit and 3 are refused.
    if ((size - offset - 2) / 12 < count)
        return 0;
    size_t entries = size_t(offset) + 2;
    int linked = size - entries - 12 * count >= 4;
    uint32_t next = linked ? ReadOrderedNumber(bytes + entries + 12 * count, 4, bigEndian) : 0;
    *directory = TiffDirectory{entries, count, linked, next};
    return 1;
}

TiffField ReadTiffField(const uint8_t* bytes, const TiffDirectory& directory, size_t index,
                        int bigEndian) {
    size_t at = directory.entries + 12 * index;
    return TiffField{uint16_t(ReadOrderedNumber(bytes + at, 2, bigEndian)),
                     uint16_t(ReadOrderedNumber(bytes + at + 2, 2, bigEndian)),
                     ReadOrderedNumber(bytes + at + 4, 4, bigEndian),
                     ReadOrderedNumber(bytes + at + 8, 4, bigEndian), at + 8};
}

int LocateTiffValue(size_t size, const TiffField& field, size_t* at, size_t* length) {
    // 64 bits hold any 32-bit count times a size of at most 8. Three values of type 3 take 6
    // bytes, so value is their offset; two take 4 and lie at valueAt.
    uint64_t bytes = uint64_t(field.count) * TiffTypeSize(field.type);
    size_t start = bytes <= 4 ? field.valueAt : size_t(field.value);
    if (start > size || size - start < bytes)
        return 0;
    *at = start;
    *length = size_t(bytes);
    return 1;
}

// A classic TIFF structure read by hand, as TIFF files and EXIF blocks hold it: the header, one
// directory at a time, and where each entry's value lies. Every offset is checked against the
// bytes before it is read.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte order of a classic TIFF header ("II*\0" or "MM\0*", then the first directory's
// offset: eight bytes); 0 when the bytes start no such header.
int ReadTiffHeader(const uint8_t* bytes, size_t size, int* bigEndian);
int HasTiffHeader(const uint8_t* bytes, size_t size);
// The first directory's offset, from a header ReadTiffHeader accepted.
uint32_t TiffFirstDirectory(const uint8_t* bytes, int bigEndian);
// Writes a classic TIFF header (eight bytes) in this byte order.
void PutTiffHeader(uint8_t* bytes, int bigEndian, uint32_t firstDirectory);

// The orientation tag, of a TIFF file's first directory and an EXIF block's IFD0 alike.
constexpr uint16_t kTiffOrientationTag = 274;

// The bytes of one value of a TIFF type (1 BYTE ... 13 IFD); 0 for a type TIFF does not define.
size_t TiffTypeSize(uint16_t type);

// One directory: a 16-bit count, that many 12-byte entries, the next directory's offset.
struct TiffDirectory {
    size_t entries; // the offset of the first entry
    size_t count;
    int linked;    // the next directory's offset lies inside the bytes as well
    uint32_t next; // that offset (0 when not linked)
};

// The directory at `offset`: 1 when its count and all its entries lie inside the bytes.
int ReadTiffDirectory(const uint8_t* bytes, size_t size, uint32_t offset, int bigEndian,
                      TiffDirectory* directory);
// The byte order and the first directory of a classic TIFF structure: 1 when the header is one
// and the directory's count and entries lie inside the bytes (whether the link after them does
// as well, the directory's `linked` tells).
int ReadFirstTiffDirectory(const uint8_t* bytes, size_t size, int* bigEndian,
                           TiffDirectory* directory);

// One entry as the directory stores it.
struct TiffField {
    uint16_t tag, type;
    uint32_t count;
    uint32_t value; // the value field: the value itself when it takes four bytes or fewer,
                    // else the offset of the value
    size_t valueAt; // the offset of the value field
};

// Entry `index` of a directory ReadTiffDirectory accepted.
TiffField ReadTiffField(const uint8_t* bytes, const TiffDirectory& directory, size_t index,
                        int bigEndian);

// Where a field's value lies and how many bytes it takes (its count times its type's size):
// in the field itself when four bytes or fewer, else at the offset the field gives. 0 when
// the value lies outside the bytes.
int LocateTiffValue(size_t size, const TiffField& field, size_t* at, size_t* length);

// Numbers in a file's bytes, in either byte order: PNG's and JPEG's big-endian fields, BMP's
// little-endian ones, and a TIFF structure's numbers in the order its header names. Nothing here
// checks a bound: the caller has made sure the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

uint16_t BigEndian16(const uint8_t* bytes);
uint32_t BigEndian32(const uint8_t* bytes);
void PutBigEndian32(uint8_t* bytes, uint32_t value);
void AppendBigEndian32(std::vector<uint8_t>* bytes, uint32_t value);
uint16_t LittleEndian16(const uint8_t* bytes);
uint32_t LittleEndian32(const uint8_t* bytes);

// An unsigned number of `length` bytes (1 to 4), most significant first when bigEndian.
uint32_t ReadOrderedNumber(const uint8_t* bytes, int length, int bigEndian);
void PutOrderedNumber(uint8_t* bytes, uint32_t value, int length, int bigEndian);

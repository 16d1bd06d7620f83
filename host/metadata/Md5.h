// MD5 (RFC 1321), for the one place a file format asks for it: the GUID that ties a JPEG's
// extended XMP to its standard packet is the MD5 of the extended part, in hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Md5Digest {
    uint8_t bytes[16];
};

// The digest of `size` bytes.
Md5Digest Md5(const uint8_t* bytes, size_t size);

// The digest as 32 hexadecimal digits, upper case ("D41D8CD98F00B204E9800998ECF8427E").
std::string Md5Hex(const uint8_t* bytes, size_t size);

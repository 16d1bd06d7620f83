// Format signatures.
#include "bytes/FormatSignatures.h"

#include <cstring>

// Each test compares the first bytes of a buffer and checks the size before reading them, so a
// short or empty buffer gives 0 without being touched. The three-byte JPEG test builds on the SOI
// test, and both yes-or-no TIFF tests ask ReadTiffSignature.
const uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

int IsPngSignature(const uint8_t* bytes, size_t size) {
    return size >= kPngSignatureSize && std::memcmp(bytes, kPngSignature, kPngSignatureSize) == 0;
}

int HasJpegStartOfImage(const uint8_t* bytes, size_t size) {
    return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

int IsJpegSignature(const uint8_t* bytes, size_t size) {
    return size >= 3 && HasJpegStartOfImage(bytes, size) && bytes[2] == 0xFF;
}

int ReadTiffSignature(const uint8_t* bytes, size_t size, int* bigEndian) {
    if (size < 4)
        return 0;
    // The byte order decides where the version's low byte lies: 42 is stored as 42, 0 after "II"
    // and as 0, 42 after "MM", so the other byte must be 0.
    if (bytes[0] == 'I' && bytes[1] == 'I' && bytes[3] == 0 && (bytes[2] == 42 || bytes[2] == 43)) {
        *bigEndian = 0;
        return bytes[2];
    }
    if (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43)) {
        *bigEndian = 1;
        return bytes[3];
    }
    return 0;
}

int IsClassicTiffSignature(const uint8_t* bytes, size_t size) {
    int bigEndian;
    return ReadTiffSignature(bytes, size, &bigEndian) == 42;
}

int IsAnyTiffSignature(const uint8_t* bytes, size_t size) {
    int bigEndian;
    return ReadTiffSignature(bytes, size, &bigEndian) != 0;
}

int IsWebpSignature(const uint8_t* bytes, size_t size) {
    // Bytes 4 to 7 hold the RIFF size and are not compared, so any size passes.
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

int IsBmpSignature(const uint8_t* bytes, size_t size) {
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

int IsGifSignature(const uint8_t* bytes, size_t size) {
    return size >= 6 &&
           (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

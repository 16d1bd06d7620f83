// MD5 as RFC 1321 gives it: 64-byte blocks, four rounds of sixteen steps, the length in bits
// appended little-endian after the padding.
#include "metadata/Md5.h"

#include "bytes/ByteOrder.h"

#include <cstring>

namespace {
// The shift of each step, round by round.
constexpr uint32_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The integer part of 2^32 |sin(i + 1)| for each step.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The shift must lie in 1 to 31, since 0 would make the right shift 32, which is undefined;
// kShifts holds 4 to 23.
uint32_t RotateLeft(uint32_t value, uint32_t shift) {
    return (value << shift) | (value >> (32 - shift));
}

// Folds 64 readable bytes into the state in place. Each block starts from what the one before
// left, so blocks must be passed in file order.
void ProcessBlock(const uint8_t* block, uint32_t state[4]) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LittleEndian32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mixed;
        int word;
        if (step < 16) {
            // Bit by bit, b chooses: c where its bit is 1, d where it is 0.
            mixed = (b & c) | (~b & d);
            word = step;
        } else if (step < 32) {
            mixed = (d & b) | (~d & c);
            // Steps 16, 17, 18 and 19 read words 1, 6, 11 and 0. The factor is odd, so a round
            // still reads each of the 16 words once.
            word = (5 * step + 1) % 16;
        } else if (step < 48) {
            mixed = b ^ c ^ d;
            word = (3 * step + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * step) % 16;
        }
        // The old d is held back because the next line overwrites it. The sum for b needs the old
        // a, so a is replaced last.
        uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + mixed + kSines[step] + words[word], kShifts[step]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

Md5Digest Md5(const uint8_t* bytes, size_t size) {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Rounded down to full blocks: 130 bytes give 128, with 2 left for the tail.
    size_t whole = size / 64 * 64;
    for (size_t at = 0; at < whole; at += 64)
        ProcessBlock(bytes + at, state);
    // The rest, a one bit, zeros, and the length in bits: one block or two.
    uint8_t tail[128] = {};
    size_t rest = size - whole;
    // Empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (rest > 0)
        std::memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    // The marker byte and the 8 length bytes must fit after the rest: 55 bytes just fill one
    // block, 56 need a second.
    size_t tailSize = rest < 56 ? 64 : 128;
    // Widened before multiplying, so that a 32-bit size_t does not wrap.
    uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t at = 0; at < tailSize; at += 64)
        ProcessBlock(tail + at, state);
    Md5Digest digest;
    // Each state word goes out lowest byte first: digest byte 5 is bits 8 to 15 of state[1].
    for (int i = 0; i < 16; ++i)
        digest.bytes[i] = uint8_t(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

std::string Md5Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    Md5Digest digest = Md5(bytes, size);
    std::string hex;
    for (uint8_t byte : digest.bytes) {
        // High half first, so 0xD4 becomes "D4".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Shared by the fuzz targets: a check that stops the run at once, so libFuzzer keeps the input
// that broke it, and a little-endian reader over the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Hands out the input's bytes in order; past the end it yields zeroes.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

inline uint8_t TakeByte(FuzzInput& input) {
    return input.position < input.size ? input.data[input.position++] : 0;
}

inline int32_t TakeInt32(FuzzInput& input) {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= uint32_t{TakeByte(input)} << shift;
    return static_cast<int32_t>(value);
}

inline size_t BytesLeft(const FuzzInput& input) {
    return input.size - input.position;
}

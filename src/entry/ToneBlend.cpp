// The blend formulas and the row loop over them.
#include "entry/ToneBlend.h"

#include <cstdlib>
#include <cstring>

// The products are 64-bit so that a tone from a damaged file cannot overflow them; whenever the
// 32-bit products fit, which covers every tone of 0 ... 100, the result is the same.
int64_t BlendWeight(uint8_t relief, int32_t tone) {
    return (std::llabs(128 - int64_t{relief}) * tone) / 128;
}

uint8_t BlendByte(uint8_t relief, uint8_t source, int64_t weight) {
    return static_cast<uint8_t>((relief * weight + source * (100 - weight)) / 100);
}

void BlendRow(uint8_t* reliefThenResult, const uint8_t* source, int32_t width, int32_t tone) {
    for (int32_t j = 0; j < width; ++j) {
        uint8_t* pixel = reliefThenResult + 3 * int64_t{j};
        const uint8_t* from = source + 3 * int64_t{j};
        int64_t weight = BlendWeight(pixel[0], tone);
        for (int k = 0; k < 3; ++k)
            pixel[k] = BlendByte(pixel[k], from[k], weight);
    }
}

void BlendRowFast(uint8_t* reliefThenResult, const uint8_t* source, int32_t width, int32_t tone) {
    if (width <= 0)
        return;
    if (tone == 0) {
        // Every weight is (|128 - m0| x 0) / 128 = 0, and weight 0 gives the source byte.
        std::memcpy(reliefThenResult, source, 3 * size_t(width));
        return;
    }
    if (tone < 0 || tone > 100) {
        BlendRow(reliefThenResult, source, width, tone);
        return;
    }
    // With tone in 1 ... 100 the weight is 0 ... 100 and every product and sum is between 0 and
    // 25500, so 32-bit unsigned arithmetic gives the plain values; for these non-negative values
    // the shift by 7 and the unsigned division truncate exactly as the signed divisions do.
    auto weightOf = [tone](uint32_t relief) -> uint32_t {
        uint32_t distance = relief > 128 ? relief - 128 : 128 - relief;
        return (distance * static_cast<uint32_t>(tone)) >> 7;
    };
    for (int32_t j = 0; j < width; ++j) {
        uint8_t* pixel = reliefThenResult + 3 * int64_t{j};
        const uint8_t* from = source + 3 * int64_t{j};
        uint32_t weight = weightOf(pixel[0]);
        uint32_t rest = 100 - weight;
        for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<uint8_t>((pixel[k] * weight + from[k] * rest) / 100u);
    }
}

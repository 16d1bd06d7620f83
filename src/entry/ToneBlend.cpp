// The blend formulas and the row loop over them.
#include "entry/ToneBlend.h"

#include <cstdlib>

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

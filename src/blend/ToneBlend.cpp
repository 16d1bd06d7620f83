// The blend formulas and the row loop over them.
#include "blend/ToneBlend.h"

#include "relief/CompactRelief.h"
#include "relief/ReliefSpans.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The products are 64-bit so that a tone from a damaged file cannot overflow them; whenever the
// 32-bit products fit, which covers every tone of 0 ... 100, the result is the same.
int64_t BlendWeight(uint8_t relief, int32_t tone) {
    return (std::llabs(128 - int64_t{relief}) * tone) / 128;
}

uint8_t BlendByte(uint8_t relief, uint8_t source, int64_t weight) {
    return static_cast<uint8_t>((relief * weight + source * (100 - weight)) / 100);
}

uint16_t BlendSample16(uint8_t relief, uint16_t source, int64_t weight) {
    return static_cast<uint16_t>((relief * 257 * weight + source * (100 - weight)) / 100);
}

// In double a float times 100 is exact, so weight 0 gives the source back exactly.
float BlendSampleFloat(uint8_t relief, float source, int64_t weight) {
    double e = static_cast<double>(weight);
    return static_cast<float>((relief / 255.0 * e + double{source} * (100.0 - e)) / 100.0);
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

namespace {
// The fast blend of pixels first ... width - 1, one pixel at a time, for tones 1 ... 100. With
// such a tone the weight is 0 ... 100 and every product and sum is between 0 and 25500, so
// 32-bit unsigned arithmetic gives the plain values; for these non-negative values the shift
// by 7 and the unsigned division truncate exactly as the signed divisions do.
void BlendPixelsInRange(uint8_t* reliefThenResult, const uint8_t* source, int32_t first,
                        int32_t width, uint32_t tone) {
    for (int32_t j = first; j < width; ++j) {
        uint8_t* pixel = reliefThenResult + 3 * int64_t{j};
        const uint8_t* from = source + 3 * int64_t{j};
        uint32_t relief = pixel[0];
        uint32_t distance = relief > 128 ? relief - 128 : 128 - relief;
        uint32_t weight = (distance * tone) >> 7;
        uint32_t rest = 100 - weight;
        for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<uint8_t>((pixel[k] * weight + from[k] * rest) / 100u);
    }
}

#if defined(__SSE2__)
// 16 bytes at a time. In a gray pixel every byte equals the first, so each byte's own
// distance from 128 gives its pixel's weight; a chunk is taken this way only after checking
// that each byte that is not the last of its pixel equals the next one. The arithmetic is
// BlendPixelsInRange's in 16-bit lanes (every value stays within 0 ... 25500), and n / 100 is
// (n x 41944) >> 22: 41944 / 2^22 exceeds 1 / 100 by less than 2.3e-7, which over n <= 25500
// adds under 0.006 to n / 100, too little to reach the next integer from n % 100 <= 99.
// Returns the first pixel not blended.
int32_t BlendGrayChunks(uint8_t* reliefThenResult, const uint8_t* source, int32_t width,
                        uint32_t tone) {
    // Bit j of mask[o] is set where byte o + j, counted from a pixel start, is not the last
    // byte of its pixel.
    static const int kWithinPixel[3] = {0xB6DB, 0xDB6D, 0x6DB6};
    const __m128i flat = _mm_set1_epi16(128);
    const __m128i hundred = _mm_set1_epi16(100);
    const __m128i toneLanes = _mm_set1_epi16(static_cast<short>(tone));
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(41944));
    const __m128i zero = _mm_setzero_si128();
    int64_t bytes = 3 * int64_t{width};
    int64_t i = 0;
    // The comparison reads one byte past the chunk, so the last chunk stops a byte short.
    for (; i + 17 <= bytes; i += 16) {
        __m128i relief = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reliefThenResult + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reliefThenResult + i + 1));
        int mask = kWithinPixel[i % 3];
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(relief, next)) & mask) != mask)
            break;
        __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            __m128i m = h == 0 ? _mm_unpacklo_epi8(relief, zero) : _mm_unpackhi_epi8(relief, zero);
            __m128i s = h == 0 ? _mm_unpacklo_epi8(from, zero) : _mm_unpackhi_epi8(from, zero);
            __m128i distance = _mm_max_epi16(_mm_sub_epi16(m, flat), _mm_sub_epi16(flat, m));
            __m128i weight = _mm_srli_epi16(_mm_mullo_epi16(distance, toneLanes), 7);
            __m128i sum = _mm_add_epi16(_mm_mullo_epi16(m, weight),
                                        _mm_mullo_epi16(s, _mm_sub_epi16(hundred, weight)));
            halves[h] = _mm_srli_epi16(_mm_mulhi_epu16(sum, reciprocal), 6);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reliefThenResult + i),
                         _mm_packus_epi16(halves[0], halves[1]));
    }
    int64_t pixel = i / 3;
    if (i % 3 == 0)
        return static_cast<int32_t>(pixel);
    // Byte i ends the blended bytes in the middle of a pixel. The last chunk checked that the
    // pixel's bytes up to byte i are equal, so byte i, not yet blended, still holds the first
    // relief byte's value and gives the pixel's weight for its remaining bytes.
    uint32_t relief = reliefThenResult[i];
    uint32_t distance = relief > 128 ? relief - 128 : 128 - relief;
    uint32_t weight = (distance * tone) >> 7;
    for (int64_t k = i; k < 3 * pixel + 3; ++k)
        reliefThenResult[k] = static_cast<uint8_t>(
            (reliefThenResult[k] * weight + source[k] * (100 - weight)) / 100u);
    return static_cast<int32_t>(pixel + 1);
}
#endif
} // namespace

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
    int32_t first = 0;
#if defined(__SSE2__)
    first = BlendGrayChunks(reliefThenResult, source, width, static_cast<uint32_t>(tone));
#endif
    BlendPixelsInRange(reliefThenResult, source, first, width, static_cast<uint32_t>(tone));
}

namespace {
// The first and one past the last of `length` stored bytes that are not 0, or equal ones.
void FindNonFlatBytes(const uint8_t* stored, int32_t length, int32_t* first, int32_t* end) {
    int32_t j = 0;
    while (j + 8 <= length) {
        uint64_t eight;
        std::memcpy(&eight, stored + j, sizeof eight);
        if (eight != 0)
            break;
        j += 8;
    }
    while (j < length && stored[j] == 0)
        ++j;
    int32_t k = length;
    while (k - 8 >= j) {
        uint64_t eight;
        std::memcpy(&eight, stored + k - 8, sizeof eight);
        if (eight != 0)
            break;
        k -= 8;
    }
    while (k > j && stored[k - 1] == 0)
        --k;
    *first = j;
    *end = k;
}

// BlendPixelsInRange for pixels first ... count - 1 whose relief is gray, its value coming from
// the stored byte (value XOR 128) instead of the pixel's own first byte.
void BlendStoredGrayInRange(uint8_t* result, const uint8_t* source, const uint8_t* stored,
                            int32_t first, int32_t count, uint32_t tone) {
    for (int32_t j = first; j < count; ++j) {
        uint32_t relief = stored[j] ^ 0x80u;
        uint32_t distance = relief > 128 ? relief - 128 : 128 - relief;
        uint32_t weight = (distance * tone) >> 7;
        uint32_t rest = 100 - weight;
        for (int k = 0; k < 3; ++k) {
            int64_t at = 3 * int64_t{j} + k;
            result[at] = static_cast<uint8_t>((relief * weight + source[at] * rest) / 100u);
        }
    }
}

#if defined(__SSE2__)
// The eight 16-bit lanes of one value per pixel spread over the 24 lanes of the pixels' bytes,
// three registers: pixel j's value in lanes 3 j ... 3 j + 2.
void SpreadOverPixelBytes(__m128i perPixel, __m128i bytes[3]) {
    __m128i lowTwice = _mm_shuffle_epi32(perPixel, _MM_SHUFFLE(1, 0, 1, 0));
    __m128i highTwice = _mm_shuffle_epi32(perPixel, _MM_SHUFFLE(3, 2, 3, 2));
    bytes[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lowTwice, _MM_SHUFFLE(1, 0, 0, 0)),
                                   _MM_SHUFFLE(2, 2, 1, 1));
    bytes[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(perPixel, _MM_SHUFFLE(3, 3, 3, 2)),
                                   _MM_SHUFFLE(1, 0, 0, 0));
    bytes[2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(highTwice, _MM_SHUFFLE(2, 2, 1, 1)),
                                   _MM_SHUFFLE(3, 3, 3, 2));
}

// Eight gray pixels from pixel j on, with BlendGrayChunks's arithmetic: the weight and the
// relief's share m x e are worked out once per pixel and spread over its three bytes. Reads and
// writes exactly those pixels' bytes.
void BlendStoredGrayOctet(uint8_t* result, const uint8_t* source, const uint8_t* stored, int32_t j,
                          __m128i toneLanes) {
    const __m128i flat = _mm_set1_epi16(128);
    const __m128i hundred = _mm_set1_epi16(100);
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(41944));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored + j));
    __m128i gray = _mm_unpacklo_epi8(_mm_xor_si128(eight, flip), zero);
    __m128i distance = _mm_max_epi16(_mm_sub_epi16(gray, flat), _mm_sub_epi16(flat, gray));
    __m128i weight = _mm_srli_epi16(_mm_mullo_epi16(distance, toneLanes), 7);
    __m128i shares[3], rests[3];
    SpreadOverPixelBytes(_mm_mullo_epi16(gray, weight), shares);
    SpreadOverPixelBytes(_mm_sub_epi16(hundred, weight), rests);
    const uint8_t* from = source + 3 * int64_t{j};
    __m128i first16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i last8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 16));
    __m128i bytes[3] = {_mm_unpacklo_epi8(first16, zero), _mm_unpackhi_epi8(first16, zero),
                        _mm_unpacklo_epi8(last8, zero)};
    __m128i blended[3];
    for (int k = 0; k < 3; ++k) {
        __m128i sum = _mm_add_epi16(shares[k], _mm_mullo_epi16(bytes[k], rests[k]));
        blended[k] = _mm_srli_epi16(_mm_mulhi_epu16(sum, reciprocal), 6);
    }
    uint8_t* to = result + 3 * int64_t{j};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(blended[0], blended[1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm_packus_epi16(blended[2], blended[2]));
}

// Every pixel of a row of eight or more, eight at a time; the last eight may overlap pixels
// already blended, which come out the same again, as only `source` and `stored` are read.
// Returns the first pixel not blended: 0 for a shorter row.
int32_t BlendStoredGrayOctets(uint8_t* result, const uint8_t* source, const uint8_t* stored,
                              int32_t count, uint32_t tone) {
    if (count < 8)
        return 0;
    const __m128i toneLanes = _mm_set1_epi16(static_cast<short>(tone));
    for (int32_t j = 0; j + 8 <= count; j += 8)
        BlendStoredGrayOctet(result, source, stored, j, toneLanes);
    if (count % 8 != 0)
        BlendStoredGrayOctet(result, source, stored, count - 8, toneLanes);
    return count;
}
#endif
} // namespace

void BlendStoredGrayRow(uint8_t* result, const uint8_t* source, const uint8_t* stored,
                        int32_t count, int32_t tone) {
    if (count <= 0)
        return;
    if (tone < 1 || tone > 100) {
        for (int32_t j = 0; j < count; ++j)
            for (int k = 0; k < 3; ++k)
                result[3 * int64_t{j} + k] = CompactValue(stored[j]);
        BlendRowFast(result, source, count, tone);
        return;
    }
    int32_t first = 0;
#if defined(__SSE2__)
    first = BlendStoredGrayOctets(result, source, stored, count, static_cast<uint32_t>(tone));
#endif
    BlendStoredGrayInRange(result, source, stored, first, count, static_cast<uint32_t>(tone));
}

// Only the stored columns can hold a relief other than 128, and there only the bytes other than
// 0; everywhere else the weight is (0 x tone) / 128 = 0 and the result is the source byte,
// which `result` already holds. From the first such byte to the last of each segment the
// relief row is blended as the plain run blends it.
void BlendCompactReliefRow(const CompactRelief* relief, int32_t row, uint8_t* result,
                           const uint8_t* source, int32_t tone) {
    if (tone == 0)
        return;
    CompactSegment segments[2];
    int count = CompactRowSegments(relief, row, segments);
    for (int i = 0; i < count; ++i) {
        const uint8_t* stored = segments[i].bytes;
        int32_t first, end;
        FindNonFlatBytes(stored, segments[i].last - segments[i].first + 1, &first, &end);
        if (first >= end)
            continue;
        int64_t at = 3 * (int64_t{segments[i].first} + first);
        BlendStoredGrayRow(result + at, source + at, stored + first, end - first, tone);
    }
}

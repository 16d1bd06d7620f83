// The tone blend: each pixel of a row is pulled toward the relief's gray by a weight that grows
// with the relief's distance from 128, up to `tone` percent. Used by the filter run.
#pragma once

#include <cstdint>

struct CompactRelief;

// e = (|128 - m0| x tone) / 128, truncating toward zero; m0 is the first relief byte.
int64_t BlendWeight(uint8_t relief, int32_t tone);

// (m x e + s x (100 - e)) / 100, truncating toward zero; the low 8 bits.
uint8_t BlendByte(uint8_t relief, uint8_t source, int64_t weight);

// The same rule for 16-bit samples, the relief scaled by 257 to their range:
// (m x 257 x e + s x (100 - e)) / 100, truncating toward zero; the low 16 bits.
uint16_t BlendSample16(uint8_t relief, uint16_t source, int64_t weight);

// And for floating-point samples in 0 ... 1: (m / 255 x e + s x (100 - e)) / 100, in double.
float BlendSampleFloat(uint8_t relief, float source, int64_t weight);

// Blends `width` pixels: reliefThenResult holds the relief row and receives the result in place.
void BlendRow(uint8_t* reliefThenResult, const uint8_t* source, int32_t width, int32_t tone);

// The same bytes as BlendRow, in 32-bit arithmetic for the tones 0 ... 100 (others go to BlendRow).
void BlendRowFast(uint8_t* reliefThenResult, const uint8_t* source, int32_t width, int32_t tone);

// `count` pixels of a gray relief given as compact stored bytes (value XOR 128), blended over
// `source` into `result` (which does not overlap it): the same bytes as the relief written out
// pixel by pixel and BlendRow.
void BlendStoredGrayRow(uint8_t* result, const uint8_t* source, const uint8_t* stored,
                        int32_t count, int32_t tone);

// One row of the run's blend from the compact relief: `result` holds a copy of `source` and
// receives the blend where the relief differs from 128; byte for byte BlendRow over the plain
// relief row.
void BlendCompactReliefRow(const CompactRelief* relief, int32_t row, uint8_t* result,
                           const uint8_t* source, int32_t tone);

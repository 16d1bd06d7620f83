// The resolution a file states, in each format's own terms: JFIF's dots per inch or centimetre
// in 16 bits, PNG's pixels per metre, TIFF's rationals per inch or centimetre. The codecs read
// and write through these, so a 300 dpi photo stays 300 dpi in every format that holds it.
#pragma once

#include "image/Image.h"

#include <cstdint>

// PNG's pHYs with unit 1 (metre): kept per centimetre, which holds it exactly.
ImageResolution ResolutionFromPixelsPerMetre(uint32_t x, uint32_t y);

// One axis as PNG's pixels per metre, rounded; 0 when there is none or it does not fit.
uint32_t PixelsPerMetre(double value, ResolutionUnit unit);

// JFIF's density: unit 1 (inch) or 2 (centimetre) and 16-bit values, rounded. A whole number
// per centimetre stays per centimetre; everything else goes per inch, the unit JFIF's readers
// think in. 0 when there is no resolution or it does not fit 1 ... 65535.
int JfifDensity(const ImageResolution& resolution, uint8_t* unit, uint16_t* x, uint16_t* y);

// The resolution of the picture turned a quarter (orientations 5 ... 8): the axes swap.
ImageResolution TurnedResolution(const ImageResolution& resolution, int32_t orientation);

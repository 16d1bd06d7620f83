// Writing TGA files as other programs read them: rows stored top-down with the top-left origin
// flag set (several readers ignore the bottom-left origin and show such files upside down), run-
// length compressed, grey as 8-bit grey and everything else as 24- or 32-bit colour.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <vector>

// Encodes grey (1 channel), grey with alpha (2, stored as RGB with alpha), RGB (3) or RGB with
// alpha (4) samples. 0 when out of memory.
int EncodeTgaFile(const HostImage& image, std::vector<uint8_t>* file);

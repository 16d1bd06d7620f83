// The PNG codec of the native build (libspng).
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_pngCodec;

// The row filters the encoder may choose from at this compression level (0 ... 9).
int PngFilterChoice(int32_t compression);

// The zlib level for a --compression level: 0 ... 3 as they are, 4 ... 7 at 3 (with each row's
// best filter), 8 and 9 as they are; so that a higher level never gives a larger photograph.
int PngDeflateLevel(int32_t compression);

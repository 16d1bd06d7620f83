// The PNG codec of the native build (libspng).
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_pngCodec;

// The row filters the encoder may choose from at this compression level (0 ... 9).
int PngFilterChoice(int32_t compression);

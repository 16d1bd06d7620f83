// The TIFF codec of the native build (libtiff).
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_tiffCodec;

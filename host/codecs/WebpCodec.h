// The WebP codec (libwebp), in both builds: Debian's libwebp natively, the same sources built
// for MinGW-w64 in the Windows build.
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_webpCodec;

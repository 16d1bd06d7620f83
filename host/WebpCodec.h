// The WebP codec of the native build (libwebp).
#pragma once

#include "ImageCodec.h"

extern const ImageCodec g_webpCodec;

// The JPEG codec of the native build (libjpeg-turbo).
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_jpegCodec;

// The Windows build's codecs on the Windows Imaging Component: PNG, JPEG, TIFF and BMP, with their
// metadata read from and written into the file's bytes. Listed by ImageCodecsWin.cpp.
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_wicPngCodec;
extern const ImageCodec g_wicJpegCodec;
extern const ImageCodec g_wicTiffCodec;
extern const ImageCodec g_wicBmpCodec;

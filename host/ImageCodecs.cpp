// The codecs of the native build, in the order their signatures are tested.
#include "ImageCodec.h"
#include "StbImageCodec.h"

const ImageCodec* const g_imageCodecs[] = {&g_stbPngCodec, &g_stbJpegCodec, &g_bmpCodec,
                                           &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

// The codecs of the native build, in the order their signatures are tested.
#include "ImageCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "StbImageCodec.h"
#include "TiffCodec.h"
#include "WebpCodec.h"

const ImageCodec* const g_imageCodecs[] = {&g_pngCodec,  &g_jpegCodec, &g_tiffCodec,
                                           &g_webpCodec, &g_bmpCodec,  &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

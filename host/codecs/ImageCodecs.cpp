// The codecs of the native build, in the order their signatures are tested.
#include "codecs/ImageCodec.h"
#include "codecs/JpegCodec.h"
#include "codecs/PngCodec.h"
#include "codecs/StbImageCodec.h"
#include "codecs/TiffCodec.h"
#include "codecs/WebpCodec.h"

const ImageCodec* const g_imageCodecs[] = {&g_pngCodec,  &g_jpegCodec, &g_tiffCodec,
                                           &g_webpCodec, &g_bmpCodec,  &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

// The codecs of the Windows build, in the order their signatures are tested.
#include "codecs/ImageCodec.h"
#include "codecs/StbImageCodec.h"
#include "codecs/WebpCodec.h"
#include "codecs/WicCodecWin.h"

// PNG, JPEG, TIFF and BMP through the system's codecs; WebP, which they lack under Wine and on
// older systems, through the libwebp linked in; TGA, which they lack everywhere, stays on stb.
const ImageCodec* const g_imageCodecs[] = {&g_wicPngCodec, &g_wicJpegCodec, &g_wicTiffCodec,
                                           &g_webpCodec,   &g_wicBmpCodec,  &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

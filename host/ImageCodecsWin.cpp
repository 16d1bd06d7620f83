// The codecs of the Windows build, in the order their signatures are tested.
#include "ImageCodec.h"
#include "StbImageCodec.h"
#include "WicCodecWin.h"

// TIFF through the system's codec. PNG, JPEG and BMP stay on stb for now: the system's codecs for
// them (WicCodecWin.cpp) are built and tested, but under Wine its JPEG encoder and its messages for
// damaged files do not yet give what the host promises. TGA, which the system lacks, stays on stb.
const ImageCodec* const g_imageCodecs[] = {&g_stbPngCodec, &g_stbJpegCodec, &g_wicTiffCodec,
                                           &g_bmpCodec, &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

// The build's codecs, in the order their signatures are tested: the same libraries in every
// build; the Windows build adds the system's decoders for the formats these do not read.
#include "codecs/ImageCodec.h"
#include "codecs/JpegCodec.h"
#include "codecs/PngCodec.h"
#include "codecs/StbImageCodec.h"
#include "codecs/TiffCodec.h"
#include "codecs/WebpCodec.h"
#if defined(_WIN32)
#include "codecs/WicCodecWin.h"
#endif

// TGA has no signature and comes last; the system's decoders just before it, so that they see
// only files none of the build's own codecs claims.
const ImageCodec* const g_imageCodecs[] = {&g_pngCodec,  &g_jpegCodec, &g_tiffCodec,
                                           &g_webpCodec, &g_bmpCodec,
#if defined(_WIN32)
                                           &g_systemCodec,
#endif
                                           &g_tgaCodec};
const size_t g_imageCodecCount = sizeof g_imageCodecs / sizeof g_imageCodecs[0];

// The Windows build's decoder of last resort, on the Windows Imaging Component: the formats the
// build's own codecs do not read (GIF, say), first frame only, no metadata, nothing written.
#pragma once

#include "codecs/ImageCodec.h"

extern const ImageCodec g_systemCodec;

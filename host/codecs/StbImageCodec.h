// The stb codecs behind the codec interface: shared load, header and save steps for the formats
// stb handles, used by the BMP and TGA codecs, and stb's PNG and JPEG codecs for builds that have
// no others.
#pragma once

#include "codecs/ImageCodec.h"

// The header of a file of this format, read by stb without decoding pixels.
HostStatus ReadHeaderWithStb(ImageFormat format, const uint8_t* bytes, size_t size,
                             ImageHeader* header);

// Decodes a file of this format into 8-bit samples (16-bit ones rounded); no metadata.
HostStatus LoadWithStb(ImageFormat format, const uint8_t* bytes, size_t size,
                       DecodedImage* decoded);

// Encodes without metadata; JPEG takes settings.quality, the other formats no setting.
HostStatus SaveWithStb(ImageFormat format, const HostImage& image, const EncoderSettings& settings,
                       std::vector<uint8_t>* file);

extern const ImageCodec g_stbPngCodec;
extern const ImageCodec g_stbJpegCodec;
extern const ImageCodec g_bmpCodec;
extern const ImageCodec g_tgaCodec;

// TGA files: read through stb, written by our own encoder (TgaWriter.h). TGA has no signature:
// its codec is the one tried when no other recognises a file, and stb's own header test
// decides. TGA holds no metadata the host carries.
#include "codecs/StbImageCodec.h"
#include "codecs/TgaWriter.h"

namespace {
int IsTga(const uint8_t*, size_t) {
    return 0;
}

HostStatus ReadTgaHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    return ReadHeaderWithStb(kImageFormatTga, bytes, size, header);
}

HostStatus LoadTga(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadWithStb(kImageFormatTga, bytes, size, decoded);
}

HostStatus SaveTga(const HostImage& image, const ImageMetadata&, const EncoderSettings&,
                   std::vector<uint8_t>* file, std::vector<std::string>*) {
    file->clear();
    if (!EncodeTgaFile(image, file)) {
        file->clear();
        return OutOfMemoryStatus();
    }
    return DoneStatus();
}
} // namespace

const ImageCodec g_tgaCodec = {kImageFormatTga, IsTga, ReadTgaHeader, LoadTga, SaveTga, 0, 0};

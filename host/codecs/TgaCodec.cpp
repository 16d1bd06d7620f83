// TGA files: read through stb, written by our own encoder (TgaWriter.h). TGA has no signature:
// its codec is the one tried when no other recognises a file, and stb's own header test
// decides. TGA holds no metadata the host carries.
#include "codecs/StbImageCodec.h"
#include "codecs/TgaWriter.h"

namespace {
int IsTga(const uint8_t*, size_t) {
    return 0;
}

int ReadTgaHeader(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason) {
    return ReadHeaderWithStb(kImageFormatTga, bytes, size, header, reason);
}

int LoadTga(const uint8_t* bytes, size_t size, DecodedImage* decoded, std::string* reason) {
    return LoadWithStb(kImageFormatTga, bytes, size, decoded, reason);
}

int SaveTga(const HostImage& image, const ImageMetadata&, const EncoderSettings&,
            std::vector<uint8_t>* file, std::vector<std::string>*, std::string* reason) {
    file->clear();
    if (!EncodeTgaFile(image, file)) {
        file->clear();
        *reason = "out of memory";
        return 0;
    }
    return 1;
}
} // namespace

const ImageCodec g_tgaCodec = {kImageFormatTga, IsTga, ReadTgaHeader, LoadTga, SaveTga, 0, 0};

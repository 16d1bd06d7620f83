// BMP files through stb: read in every depth stb knows, written as 24 or 32 bits per pixel.
// BMP holds no metadata the host carries.
#include "codecs/StbImageCodec.h"

#include "bytes/FormatSignatures.h"
#include "codecs/HeaderLimits.h"

namespace {
int ReadBmpHeader(const uint8_t* bytes, size_t size, ImageHeader* header, std::string* reason) {
    // stb would call a compressed BMP corrupt; it is a valid file this build cannot decode.
    ImageHeaderFacts facts;
    if (ReadBmpHeaderFacts(bytes, size, &facts) && !facts.unsupported.empty()) {
        *reason =
            facts.unsupported + " BMP images are not supported (this build reads uncompressed BMP)";
        return 0;
    }
    return ReadHeaderWithStb(kImageFormatBmp, bytes, size, header, reason);
}

int LoadBmp(const uint8_t* bytes, size_t size, DecodedImage* decoded, std::string* reason) {
    return LoadWithStb(kImageFormatBmp, bytes, size, decoded, reason);
}

int SaveBmp(const HostImage& image, const ImageMetadata&, const EncoderSettings& settings,
            std::vector<uint8_t>* file, std::vector<std::string>*, std::string* reason) {
    return SaveWithStb(kImageFormatBmp, image, settings, file, reason);
}
} // namespace

const ImageCodec g_bmpCodec = {
    kImageFormatBmp, IsBmpSignature, ReadBmpHeader, LoadBmp, SaveBmp, 0, 0};

// BMP files through stb: read in every depth stb knows, written as 24 or 32 bits per pixel.
// BMP holds no metadata the host carries.
#include "codecs/StbImageCodec.h"

#include "bytes/FormatSignatures.h"
#include "codecs/HeaderLimits.h"

namespace {
HostStatus ReadBmpHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    // stb would call a compressed BMP corrupt; it is a valid file this build cannot decode.
    ImageHeaderFacts facts;
    if (ReadBmpHeaderFacts(bytes, size, &facts) && !facts.unsupported.empty())
        return FailedStatus(facts.unsupported +
                            " BMP images are not supported (this build reads uncompressed BMP)");
    return ReadHeaderWithStb(kImageFormatBmp, bytes, size, header);
}

HostStatus LoadBmp(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadWithStb(kImageFormatBmp, bytes, size, decoded);
}

HostStatus SaveBmp(const HostImage& image, const ImageMetadata&, const EncoderSettings& settings,
                   std::vector<uint8_t>* file, std::vector<std::string>*) {
    return SaveWithStb(kImageFormatBmp, image, settings, file);
}
} // namespace

const ImageCodec g_bmpCodec = {
    kImageFormatBmp, IsBmpSignature, ReadBmpHeader, LoadBmp, SaveBmp, 0, 0};

// Writes the small images the command-line tests feed to orbelune: odd sizes, grey, alpha,
// 16 bits, each input format, and photographs with a profile, EXIF, XMP and an orientation. With
// --metadata, prints the metadata of files instead, as this build's decoders read it, so that
// the outputs of two builds can be compared byte for byte.
//   orbelune_write_fixtures FOLDER
//   orbelune_write_fixtures --metadata FILE...
#include "ExifFixture.h"
#include "HostTestSupport.h"
#include "codecs/ImageCodec.h"
#include "metadata/ImageOrientation.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
int WriteEncoded(const std::string& path, const HostImage& image, ImageFormat format) {
    std::vector<uint8_t> file;
    if (!StatusIsDone(EncodeImage(image, format, 85, &file)))
        return 0;
    WriteFileBytesAt(path, file);
    return 1;
}

// A photograph as a camera leaves it: turned by its orientation, with a profile, EXIF and XMP
// (TIFF holds EXIF entry for entry, without its thumbnail and MakerNote).
int WritePhotograph(const std::string& path, const HostImage& image, ImageFormat format,
                    std::mt19937& random) {
    ImageMetadata metadata{};
    metadata.orientation = 6;
    std::vector<uint8_t>& profile = metadata.blobs[kMetadataIccProfile];
    for (int i = 0; i < 3000; ++i)
        profile.push_back(uint8_t(random()));
    // A header other programs take before the made-up bytes.
    WriteProfileHeader(&profile);
    // A camera's EXIF in big-endian order (the Windows build's TIFF encoder writes the other).
    metadata.blobs[kMetadataExif] = MakeCameraExif(1, 6).block;
    const char xmp[] =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description "
        "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='6'/></x:xmpmeta>";
    metadata.blobs[kMetadataXmp].assign(xmp, xmp + sizeof xmp - 1);
    std::vector<uint8_t> file;
    std::vector<std::string> notes;
    if (!StatusIsDone(SaveImage(image, metadata, format, kDefaultEncoderSettings, &file, &notes)))
        return 0;
    WriteFileBytesAt(path, file);
    return 1;
}

// Each file's orientation and blobs, in hexadecimal, 32 bytes a line.
int PrintMetadata(int count, char** paths) {
    for (int i = 0; i < count; ++i) {
        DecodedImage decoded{};
        HostStatus read = DecodeImage(ReadFileBytesAt(paths[i]), &decoded);
        if (!StatusIsDone(read)) {
            std::fprintf(stderr, "%s: %s\n", paths[i], read.reason.c_str());
            return 0;
        }
        std::printf("%s: orientation %d\n", paths[i], int(decoded.metadata.orientation));
        for (int kind = 0; kind < kMetadataKindCount; ++kind) {
            const std::vector<uint8_t>& blob = decoded.metadata.blobs[kind];
            std::printf("%s: %zu bytes", MetadataKindName(MetadataKind(kind)), blob.size());
            for (size_t at = 0; at < blob.size(); ++at)
                std::printf(at % 32 == 0 ? "\n%02x" : "%02x", blob[at]);
            std::printf("\n");
        }
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--metadata") == 0)
        return PrintMetadata(argc - 2, argv + 2) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbelune_write_fixtures FOLDER | --metadata FILE...\n");
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    std::mt19937 random(2024);
    WriteFileBytesAt(folder + "odd.png", PlainPngOf(MakeRandomHostImage(13, 7, 3, random)));
    WriteFileBytesAt(folder + "grey.png", PlainPngOf(MakeRandomHostImage(9, 5, 1, random)));
    WriteFileBytesAt(folder + "alpha.png", PlainPngOf(MakeRandomHostImage(11, 6, 4, random)));
    std::vector<uint16_t> deep(size_t(7) * 9 * 3);
    for (uint16_t& sample : deep)
        sample = uint16_t(random());
    WriteFileBytesAt(folder + "deep.png", EncodePlainPng(7, 9, 3, 16, deep));
    // Grey with alpha in the 16-bit TGA form some programs write; orbelune writes colour.
    WriteFileBytesAt(folder + "grey-alpha.tga",
                     EncodePlainTga(MakeRandomHostImage(10, 3, 2, random)));
    int written = WriteEncoded(folder + "wide.bmp", MakeRandomHostImage(33, 21, 3, random),
                               kImageFormatBmp) &&
                  WriteEncoded(folder + "photo.jpg", MakeRandomHostImage(33, 21, 3, random),
                               kImageFormatJpeg) &&
                  WritePhotograph(folder + "camera.png", MakeRandomHostImage(17, 10, 3, random),
                                  kImageFormatPng, random) &&
                  WritePhotograph(folder + "camera.jpg", MakeRandomHostImage(17, 10, 3, random),
                                  kImageFormatJpeg, random) &&
                  WritePhotograph(folder + "camera.tif", MakeRandomHostImage(17, 10, 3, random),
                                  kImageFormatTiff, random);
    return written ? 0 : 1;
}

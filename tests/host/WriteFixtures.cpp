// Writes the small images the command-line tests feed to orbelune: odd sizes, grey, alpha,
// 16 bits, and each input format.
//   orbelune_write_fixtures FOLDER
#include "HostTestSupport.h"
#include "support/TestSupport.h"

#include <cstdio>

namespace {
int WriteEncoded(const std::string& path, const HostImage& image, ImageFormat format) {
    std::vector<uint8_t> file;
    std::string reason;
    if (!EncodeImage(image, format, 85, &file, &reason))
        return 0;
    WriteFileBytesAt(path, file);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbelune_write_fixtures FOLDER\n");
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
                               kImageFormatJpeg);
    return written ? 0 : 1;
}

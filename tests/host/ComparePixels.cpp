// Compares the decoded pixels of two image files, for comparing builds whose encoders differ.
//   orbelune_compare_pixels A B [MEAN_DIFFERENCE]
// Exit 0 when both decode to the same size and layout and their samples agree: exactly, or,
// when a mean is given (for lossy files from different encoders), with at most that mean
// absolute difference per sample.
#include "HostSystem.h"
#include "ImageFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
int DecodeFile(const char* path, DecodedImage* decoded) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason) || !DecodeImage(bytes, decoded, &reason)) {
        std::fprintf(stderr, "%s: %s\n", path, reason.c_str());
        return 0;
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: orbelune_compare_pixels A B [MEAN_DIFFERENCE]\n");
        return 2;
    }
    DecodedImage first, second;
    if (!DecodeFile(argv[1], &first) || !DecodeFile(argv[2], &second))
        return 2;
    const HostImage& a = first.image;
    const HostImage& b = second.image;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) {
        std::printf("%s: %d x %d x %d, %s: %d x %d x %d\n", argv[1], a.width, a.height, a.channels,
                    argv[2], b.width, b.height, b.channels);
        return 1;
    }
    double allowed = argc == 4 ? std::atof(argv[3]) : 0.0;
    double total = 0;
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int difference = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        total += difference;
        largest = difference > largest ? difference : largest;
    }
    double mean = a.pixels.empty() ? 0.0 : total / double(a.pixels.size());
    if (allowed == 0.0 ? largest != 0 : mean > allowed) {
        std::printf("%s and %s differ: mean %.3f, largest %d per sample\n", argv[1], argv[2], mean,
                    largest);
        return 1;
    }
    return 0;
}

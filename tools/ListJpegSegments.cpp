// Lists a JPEG file's segments before its first scan, one line each: the marker's code, the
// offset of its 0xFF and the offset just past the segment, in decimal. The browser tests read
// the segments of the JPEGs the page saves through it, with the host's own walk.
//   orbelune_jpeg_segments FILE
#include "bytes/FormatSignatures.h"
#include "bytes/JpegSegments.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbelune_jpeg_segments FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    if (!HasJpegStartOfImage(bytes.data(), bytes.size()))
        return 0;
    WalkJpegHeaderSegments(bytes.data(), bytes.size(), [](const JpegMarker& marker) {
        std::printf("%u %zu %zu\n", unsigned(marker.code), marker.start, marker.end);
        return 1;
    });
    return 0;
}

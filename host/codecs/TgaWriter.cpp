// The run-length TGA encoder.
#include "codecs/TgaWriter.h"

#include "system/HostMemory.h"

namespace {
// A packet holds 1 ... 128 pixels; runs and raw stretches never cross a row.
constexpr int32_t kLongestPacket = 128;

// Colour is stored blue, green, red, then alpha; grey with alpha as colour with alpha.
void PutPixel(const uint8_t* pixel, int32_t channels, uint8_t** out) {
    if (channels == 1) {
        *(*out)++ = pixel[0];
        return;
    }
    int grey = channels == 2;
    *(*out)++ = pixel[grey ? 0 : 2];
    *(*out)++ = pixel[grey ? 0 : 1];
    *(*out)++ = pixel[0];
    if (channels % 2 == 0)
        *(*out)++ = pixel[channels - 1];
}

// The bytes a pixel takes in the file.
int32_t StoredBytes(int32_t channels) {
    return channels == 1 ? 1 : channels == 3 ? 3 : 4;
}

int SamePixel(const uint8_t* a, const uint8_t* b, int32_t channels) {
    for (int32_t k = 0; k < channels; ++k)
        if (a[k] != b[k])
            return 0;
    return 1;
}

// The length of the run of equal pixels starting at x (at most a packet).
int32_t RunAt(const uint8_t* row, int32_t x, int32_t width, int32_t channels) {
    int32_t length = 1;
    while (x + length < width && length < kLongestPacket &&
           SamePixel(row + size_t(x) * channels, row + size_t(x + length) * channels, channels))
        ++length;
    return length;
}

uint8_t* EncodeRow(const uint8_t* row, int32_t width, int32_t channels, uint8_t* out) {
    int32_t x = 0;
    while (x < width) {
        int32_t run = RunAt(row, x, width, channels);
        if (run >= 2) {
            *out++ = static_cast<uint8_t>(0x80 | (run - 1));
            PutPixel(row + size_t(x) * channels, channels, &out);
            x += run;
            continue;
        }
        // Raw pixels up to the next run of two or more.
        int32_t end = x + 1;
        while (end < width && end - x < kLongestPacket && RunAt(row, end, width, channels) < 2)
            ++end;
        *out++ = static_cast<uint8_t>(end - x - 1);
        for (; x < end; ++x)
            PutPixel(row + size_t(x) * channels, channels, &out);
    }
    return out;
}
} // namespace

int EncodeTgaFile(const HostImage& image, std::vector<uint8_t>* file) {
    int32_t channels = image.channels;
    int32_t width = image.width, height = image.height;
    // No packet holds fewer than one pixel, so a row takes at most a header byte per pixel.
    size_t perRow = size_t(width) * (StoredBytes(channels) + 1);
    if (!ResizeBytes(file, 18 + perRow * size_t(height)))
        return 0;
    uint8_t* out = file->data();
    const uint8_t header[18] = {0,
                                0,
                                static_cast<uint8_t>(channels == 1 ? 11 : 10),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(8 * StoredBytes(channels)),
                                static_cast<uint8_t>(0x20 | (channels % 2 == 0 ? 8 : 0))};
    for (uint8_t byte : header)
        *out++ = byte;
    for (int32_t y = 0; y < height; ++y)
        out = EncodeRow(image.pixels.data() + size_t(y) * width * channels, width, channels, out);
    file->resize(size_t(out - file->data()));
    return 1;
}

// Fuzzes the host's image reading: any bytes as an input file, through every codec of the build
// (found by the bytes, as apply finds them), with decoded samples capped at 16 MB so that the
// fuzzer explores headers and data instead of allocating. A decode either fails with a reason or
// gives exactly width x height x channels samples within the cap; a small result written as PNG
// and as TGA reads back as the same samples. The metadata readers that work on a file's own
// bytes (those of the Windows build) read the same input, and what they find splices back.
#include "FuzzCheck.h"

#include "codecs/ImageFile.h"
#include "metadata/JpegMetadata.h"
#include "metadata/PngMetadata.h"
#include "metadata/TiffMetadata.h"

#include <string>
#include <vector>

namespace {
constexpr uint64_t kDecodedCap = uint64_t{16} << 20;
constexpr int64_t kRoundTripPixels = 4096;

void CheckRoundTrip(const HostImage& image, ImageFormat format) {
    std::vector<uint8_t> file;
    std::string reason;
    FUZZ_CHECK(EncodeImage(image, format, 90, &file, &reason) == 1);
    DecodedImage again{};
    FUZZ_CHECK(DecodeImage(file, &again, &reason) == 1);
    FUZZ_CHECK(again.format == format);
    FUZZ_CHECK(again.image.width == image.width && again.image.height == image.height);
    // TGA stores grey with alpha as colour with alpha.
    int widened = format == kImageFormatTga && image.channels == 2;
    FUZZ_CHECK(again.image.channels == (widened ? 4 : image.channels));
    size_t count = size_t(image.width) * size_t(image.height);
    for (size_t p = 0; p < count; ++p) {
        for (int32_t k = 0; k < again.image.channels; ++k) {
            int32_t from = widened ? (k == 3 ? 1 : 0) : k;
            FUZZ_CHECK(again.image.pixels[p * again.image.channels + k] ==
                       image.pixels[p * image.channels + from]);
        }
    }
}
// The byte-level readers never read past the input, and what they read comes back through a
// splice into a small PNG and JPEG.
void CheckMetadataReaders(const uint8_t* data, size_t size) {
    DecodedImage png{}, jpeg{};
    if (!ReadPngMetadataChunks(data, size, &png))
        return;
    PngChunksOrientation(data, size);
    ReadJpegMetadataSegments(ListJpegMetadataSegments(data, size), &jpeg);
    DecodedImage tiff{};
    if (!ReadTiffMetadataTags(data, size, &tiff))
        return;
    std::vector<uint8_t> tagged;
    if (StatusIsDone(AddTiffMetadataTags(data, size, tiff.metadata, &tagged))) {
        DecodedImage again{};
        FUZZ_CHECK(ReadTiffMetadataTags(tagged.data(), tagged.size(), &again) == 1);
        for (int kind = 0; kind < kMetadataKindCount; ++kind)
            if (!tiff.metadata.blobs[kind].empty())
                FUZZ_CHECK(again.metadata.blobs[kind] == tiff.metadata.blobs[kind]);
    }
    HostImage pixel{1, 1, 3, {1, 2, 3}};
    for (const DecodedImage* read : {&png, &jpeg}) {
        for (ImageFormat format : {kImageFormatPng, kImageFormatJpeg}) {
            std::vector<uint8_t> plain, file;
            std::vector<std::string> notes;
            std::string reason;
            FUZZ_CHECK(EncodeImage(pixel, format, 90, &plain, &reason) == 1);
            if (format == kImageFormatPng) {
                FUZZ_CHECK(SplicePngMetadata(plain.data(), plain.size(), read->metadata, 1, &file,
                                             &notes) == 1);
                DecodedImage again{};
                FUZZ_CHECK(ReadPngMetadataChunks(file.data(), file.size(), &again) == 1);
                if (notes.empty())
                    for (int kind = 0; kind < kMetadataKindCount; ++kind)
                        FUZZ_CHECK(again.metadata.blobs[kind] == read->metadata.blobs[kind]);
            } else {
                std::vector<JpegSegmentBytes> segments;
                FUZZ_CHECK(MakeJpegMetadataSegments(read->metadata, &segments, &notes) == 1);
                FUZZ_CHECK(SpliceJpegSegments(plain.data(), plain.size(), segments, &file) == 1);
                DecodedImage again{};
                ReadJpegMetadataSegments(ListJpegMetadataSegments(file.data(), file.size()),
                                         &again);
                if (notes.empty())
                    for (int kind = 0; kind < kMetadataKindCount; ++kind)
                        FUZZ_CHECK(again.metadata.blobs[kind] == read->metadata.blobs[kind]);
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckMetadataReaders(data, size);
    std::vector<uint8_t> file(data, data + size);
    DecodedImage decoded{};
    std::string reason;
    if (!DecodeImageWithin(file, kDecodedCap, &decoded, &reason)) {
        FUZZ_CHECK(!reason.empty());
        return 0;
    }
    const HostImage& image = decoded.image;
    FUZZ_CHECK(image.channels >= 1 && image.channels <= 4);
    FUZZ_CHECK(image.width >= 0 && image.height >= 0);
    uint64_t samples = uint64_t(image.width) * uint64_t(image.height) * uint64_t(image.channels);
    FUZZ_CHECK(image.pixels.size() == samples);
    FUZZ_CHECK(samples <= kDecodedCap);
    if (int64_t{image.width} * image.height <= kRoundTripPixels && image.width > 0 &&
        image.height > 0) {
        CheckRoundTrip(image, kImageFormatPng);
        CheckRoundTrip(image, kImageFormatTga);
    }
    return 0;
}

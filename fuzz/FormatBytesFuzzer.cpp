// Fuzzes the byte-level layer on any bytes: the PNG chunk walk, the JPEG marker walk (stray
// bytes passed over and not), the walk of a JPEG's segments before its scan and the splice
// built on it, and the TIFF directory reader, each checked against what it claims (every chunk,
// marker and directory it hands out inside the bytes, in order; a splice's bytes the sum of
// what it kept and put in) and the directory reader against a plain bounds check in 64-bit
// arithmetic. The header sizes are read over the same bytes. The metadata readers
// built on the walks run over the same bytes, for the sanitizers.
#include "FuzzCheck.h"

#include "bytes/ByteOrder.h"
#include "bytes/FormatSignatures.h"
#include "bytes/ImageHeaders.h"
#include "bytes/JpegMarkerWalk.h"
#include "bytes/JpegSegments.h"
#include "bytes/PngChunks.h"
#include "bytes/TiffStructure.h"
#include "metadata/ExifOrientation.h"
#include "metadata/JpegMarkers.h"
#include "metadata/JpegMetadata.h"
#include "metadata/PngMetadata.h"
#include "metadata/TiffMetadata.h"

#include <vector>

namespace {
void FuzzPngWalk(const uint8_t* data, size_t size) {
    std::vector<PngChunk> chunks;
    WalkPngChunks(data, size, [&](const PngChunk& chunk) {
        FUZZ_CHECK(chunk.start == (chunks.empty() ? kPngSignatureSize : chunks.back().end));
        FUZZ_CHECK(chunk.start + 12 <= size);
        FUZZ_CHECK(chunk.length == BigEndian32(data + chunk.start));
        FUZZ_CHECK(chunk.end == chunk.start + 12 + chunk.length);
        FUZZ_CHECK(chunk.whole == (chunk.end <= size));
        FUZZ_CHECK(chunk.data == data + chunk.start + 8);
        chunks.push_back(chunk);
        return 1;
    });
    // Only the last chunk may be cut short.
    for (size_t i = 0; i + 1 < chunks.size(); ++i)
        FUZZ_CHECK(chunks[i].whole);
    // The whole chunks up to IEND are the same chunks, and the walk says whether IEND came.
    size_t seen = 0;
    int ended = WalkWholePngChunks(data, size, [&](const PngChunk& chunk) {
        FUZZ_CHECK(seen < chunks.size() && chunks[seen].start == chunk.start && chunk.whole);
        ++seen;
    });
    FUZZ_CHECK(ended == (seen > 0 && IsPngChunkType(chunks[seen - 1], "IEND")));
    if (!ended)
        FUZZ_CHECK(seen == chunks.size() || !chunks[seen].whole);
    FUZZ_CHECK(HasPngHeaderChunk(data, size) ==
               (!chunks.empty() && chunks[0].whole && chunks[0].length == 13 &&
                IsPngChunkType(chunks[0], "IHDR")));
}

std::vector<JpegMarker> JpegMarkersOf(const uint8_t* data, size_t size, int skipStrayBytes,
                                      JpegWalkEnd* end) {
    std::vector<JpegMarker> markers;
    *end = WalkJpegMarkers(data, size, skipStrayBytes, [&](const JpegMarker& marker) {
        FUZZ_CHECK(markers.empty() || marker.start >= markers.back().end);
        FUZZ_CHECK(marker.start >= 2 && marker.start + 2 <= size);
        FUZZ_CHECK(data[marker.start] == 0xFF && data[marker.start + 1] == marker.code);
        FUZZ_CHECK(marker.code != 0xFF);
        if (JpegMarkerStandsAlone(marker.code)) {
            FUZZ_CHECK(marker.length == 0 && marker.end == marker.start + 2 && marker.whole);
        } else {
            FUZZ_CHECK(marker.length >= 2 && marker.length == BigEndian16(data + marker.start + 2));
            FUZZ_CHECK(marker.end == marker.start + 2 + marker.length);
            FUZZ_CHECK(marker.whole == (marker.end <= size));
        }
        markers.push_back(marker);
        return 1;
    });
    FUZZ_CHECK(*end != kJpegWalkStopped);
    for (size_t i = 0; i + 1 < markers.size(); ++i)
        FUZZ_CHECK(markers[i].whole && markers[i].code != kJpegEndOfImage);
    if (*end == kJpegWalkImageEnd)
        FUZZ_CHECK(!markers.empty() && markers.back().code == kJpegEndOfImage);
    return markers;
}

void FuzzJpegWalk(const uint8_t* data, size_t size) {
    JpegWalkEnd strict, lenient;
    std::vector<JpegMarker> stopping = JpegMarkersOf(data, size, 0, &strict);
    std::vector<JpegMarker> skipping = JpegMarkersOf(data, size, 1, &lenient);
    FUZZ_CHECK(lenient != kJpegWalkStrayByte);
    // Until the first stray byte both walks are one.
    FUZZ_CHECK(stopping.size() <= skipping.size());
    for (size_t i = 0; i < stopping.size(); ++i)
        FUZZ_CHECK(stopping[i].start == skipping[i].start && stopping[i].end == skipping[i].end);
    if (strict != kJpegWalkStrayByte)
        FUZZ_CHECK(strict == lenient && stopping.size() == skipping.size());
    JpegHuffmanTablesFit(data, size);
    std::vector<JpegSegment> segments = ListJpegMetadataSegments(data, size);
    for (const JpegSegment& segment : segments)
        FUZZ_CHECK(segment.data >= data && segment.data + segment.size <= data + size);
    JpegSegmentsOrientation(segments);
}

// The segments before the scan are the strict walk's first markers, and a splice that leaves
// out the APP segments and puts one in holds every other byte.
void FuzzJpegSegments(const uint8_t* data, size_t size) {
    if (!HasJpegStartOfImage(data, size))
        return;
    JpegWalkEnd end;
    std::vector<JpegMarker> markers = JpegMarkersOf(data, size, 0, &end);
    size_t seen = 0, dropped = 0;
    WalkJpegHeaderSegments(data, size, [&](const JpegMarker& marker) {
        FUZZ_CHECK(seen < markers.size() && markers[seen].start == marker.start);
        FUZZ_CHECK(marker.whole && marker.end <= size && marker.code != kJpegStartOfScan);
        ++seen;
        return 1;
    });
    const uint8_t inserted[5] = {0xFF, kJpegApp1, 0x00, 0x03, 0x42};
    std::vector<uint8_t> out;
    int insertions = 0;
    auto emit = [&](const uint8_t* bytes, size_t count) {
        FUZZ_CHECK(bytes >= data && bytes + count <= data + size);
        out.insert(out.end(), bytes, bytes + count);
    };
    SpliceJpegSegmentBytes(
        data, size,
        [&](const JpegMarker& marker) {
            int drop = marker.code >= 0xE1 && marker.code <= 0xEF;
            dropped += drop ? marker.end - marker.start : 0;
            return drop;
        },
        [&]() {
            ++insertions;
            out.insert(out.end(), inserted, inserted + sizeof inserted);
        },
        emit);
    FUZZ_CHECK(insertions == 1);
    FUZZ_CHECK(out.size() == size - dropped + sizeof inserted);
    FUZZ_CHECK(out[0] == 0xFF && out[1] == 0xD8);
}

void FuzzImageHeaders(const uint8_t* data, size_t size) {
    ImageSize imageSize{-1, -1};
    if (ReadImageSize(data, size, &imageSize))
        FUZZ_CHECK(imageSize.width >= 0 && imageSize.height >= 0);
    BmpHeader bmp;
    if (ReadBmpHeader(data, size, &bmp))
        FUZZ_CHECK(bmp.width >= 0 && bmp.height >= 0 && size >= 26);
}

// The directory at `offset` as a plain reading of the format gives it.
int PlainDirectory(size_t size, uint64_t offset, const uint8_t* data, int bigEndian,
                   TiffDirectory* directory) {
    if (offset + 2 > size)
        return 0;
    uint64_t count = bigEndian ? uint64_t(data[offset]) << 8 | data[offset + 1]
                               : uint64_t(data[offset + 1]) << 8 | data[offset];
    uint64_t entriesEnd = offset + 2 + 12 * count;
    if (entriesEnd > size)
        return 0;
    directory->entries = size_t(offset + 2);
    directory->count = size_t(count);
    directory->linked = entriesEnd + 4 <= size;
    return 1;
}

void FuzzTiffDirectories(const uint8_t* data, size_t size) {
    int bigEndian;
    if (!ReadTiffHeader(data, size, &bigEndian)) {
        FUZZ_CHECK(size < 8 || !IsClassicTiffSignature(data, size));
        return;
    }
    FUZZ_CHECK(IsClassicTiffSignature(data, size) && IsAnyTiffSignature(data, size));
    // Follows the next-directory links a few steps: each directory and value inside the bytes.
    uint32_t offset = TiffFirstDirectory(data, bigEndian);
    for (int step = 0; step < 4; ++step) {
        TiffDirectory directory{}, plain{};
        int read = ReadTiffDirectory(data, size, offset, bigEndian, &directory);
        FUZZ_CHECK(read == PlainDirectory(size, offset, data, bigEndian, &plain));
        if (!read)
            return;
        FUZZ_CHECK(directory.entries == plain.entries && directory.count == plain.count &&
                   directory.linked == plain.linked);
        uint64_t sum = 0;
        for (size_t i = 0; i < directory.count; ++i) {
            TiffField field = ReadTiffField(data, directory, i, bigEndian);
            FUZZ_CHECK(field.valueAt == directory.entries + 12 * i + 8);
            size_t at, length;
            uint64_t bytes = uint64_t(field.count) * TiffTypeSize(field.type);
            uint64_t start = bytes <= 4 ? field.valueAt : field.value;
            int located = LocateTiffValue(size, field, &at, &length);
            FUZZ_CHECK(located == (start + bytes <= size));
            if (located) {
                FUZZ_CHECK(at == start && length == bytes);
                for (size_t k = 0; k < length; ++k)
                    sum += data[at + k];
            }
        }
        (void)sum;
        if (!directory.linked)
            return;
        offset = directory.next;
    }
}

void FuzzMetadataReaders(const uint8_t* data, size_t size) {
    PngChunksOrientation(data, size);
    std::vector<uint8_t> exif(data, data + size);
    ReadExifOrientation(exif);
    TiffTagsOrientation(data, size);
    DecodedImage decoded{};
    ReadTiffMetadataTags(data, size, &decoded);
    // The kinds the reader took stand for what a decoder kept.
    std::vector<std::string> notes;
    NoteDamagedTiffTags(data, size, decoded.metadata, &notes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPngWalk(data, size);
    FuzzJpegWalk(data, size);
    FuzzJpegSegments(data, size);
    FuzzImageHeaders(data, size);
    FuzzTiffDirectories(data, size);
    FuzzMetadataReaders(data, size);
    return 0;
}

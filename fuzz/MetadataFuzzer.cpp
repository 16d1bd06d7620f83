// Fuzzes the metadata parsers that see a file's bytes before any codec: EXIF directories
// (the first byte even) and XMP put together from APP1 segments (odd). EXIF that reads is
// written again and must read as the same entries, convert between byte orders and back
// unchanged, and go into a TIFF file from which it reads again; as a file turned into the other
// byte order it reads as the same entries turned, or stays as it was. XMP read from any
// segments, split again, gives the same packet back.
#include "FuzzCheck.h"

#include "metadata/ExifDirectories.h"
#include "metadata/JpegMarkers.h"

#include <string>
#include <vector>

namespace {
int SameEntries(const std::vector<TiffEntry>& a, const std::vector<TiffEntry>& b) {
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].tag != b[i].tag || a[i].type != b[i].type || a[i].count != b[i].count ||
            a[i].value != b[i].value)
            return 0;
    return 1;
}

int SameDirectories(const ExifDirectories& a, const ExifDirectories& b) {
    return a.bigEndian == b.bigEndian && SameEntries(a.primary, b.primary) &&
           SameEntries(a.exif, b.exif) && SameEntries(a.gps, b.gps) &&
           SameEntries(a.interop, b.interop);
}

// What a writer could add EXIF to: a 1 x 1 grey TIFF in one strip.
std::vector<uint8_t> SmallTiff() {
    return {'I',  'I',  42, 0, 10, 0, 0, 0, 7, 0, 4, 0, 0x00, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,
            0x01, 0x01, 3,  0, 1,  0, 0, 0, 1, 0, 0, 0, 0x11, 0x01, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,
            0x17, 0x01, 4,  0, 1,  0, 0, 0, 1, 0, 0, 0, 0,    0,    0, 0};
}

void FuzzExif(const uint8_t* data, size_t size) {
    ExifDirectories read{};
    std::vector<uint16_t> unknown;
    if (!ReadExifDirectories(data, size, nullptr, &read, &unknown))
        return;
    std::vector<uint8_t> block = WriteExifBlock(read);
    ExifDirectories again{};
    std::vector<uint16_t> none;
    int hasEntries = !read.primary.empty() || !read.exif.empty() || !read.gps.empty();
    if (hasEntries) {
        FUZZ_CHECK(ReadExifDirectories(block.data(), block.size(), nullptr, &again, &none) == 1);
        FUZZ_CHECK(none.empty());
        // The interoperability directory goes only where there is an EXIF directory.
        if (read.exif.empty())
            read.interop.clear();
        FUZZ_CHECK(SameDirectories(read, again));
    }
    ExifDirectories turned = read;
    ConvertExifByteOrder(&turned, !read.bigEndian);
    ConvertExifByteOrder(&turned, read.bigEndian);
    FUZZ_CHECK(SameDirectories(read, turned));
    // As a TIFF file in the other byte order: the same entries, turned.
    std::vector<uint8_t> file(data, data + size);
    if (ConvertTiffFileByteOrder(&file, !read.bigEndian)) {
        ExifDirectories fromFile{};
        FUZZ_CHECK(ReadExifDirectories(file.data(), file.size(), nullptr, &fromFile, &none) == 1);
        ExifDirectories expected = read;
        ConvertExifByteOrder(&expected, !read.bigEndian);
        expected.interop.clear();
        FUZZ_CHECK(SameDirectories(fromFile, expected));
    } else {
        FUZZ_CHECK(file == std::vector<uint8_t>(data, data + size));
    }
    std::vector<uint8_t> tiff = SmallTiff();
    ExifDirectories carried = read;
    carried.primary.clear();
    if (AddExifToTiff(&tiff, carried)) {
        ExifDirectories fromTiff{};
        FUZZ_CHECK(ReadExifDirectories(tiff.data(), tiff.size(), nullptr, &fromTiff, &none) == 1);
        ConvertExifByteOrder(&carried, 0);
        FUZZ_CHECK(SameEntries(fromTiff.exif, carried.exif));
        FUZZ_CHECK(SameEntries(fromTiff.gps, carried.gps));
    }
}

// The input as segments: a kind byte (0 standard XMP, 1 extended XMP, else as it is), a
// two-byte length, the bytes.
void FuzzXmp(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    std::vector<std::vector<uint8_t>> segments;
    while (BytesLeft(input) > 0) {
        uint8_t kind = TakeByte(input);
        size_t length = TakeByte(input);
        length |= size_t(TakeByte(input)) << 8;
        std::vector<uint8_t> segment;
        if (kind == 0)
            segment.assign(kJpegXmpSignature, kJpegXmpSignature + sizeof kJpegXmpSignature);
        else if (kind == 1)
            segment.assign(kJpegExtendedXmpSignature,
                           kJpegExtendedXmpSignature + sizeof kJpegExtendedXmpSignature);
        for (size_t i = 0; i < length && BytesLeft(input) > 0; ++i)
            segment.push_back(TakeByte(input));
        segments.push_back(std::move(segment));
    }
    std::vector<JpegPayload> payloads;
    for (const std::vector<uint8_t>& segment : segments)
        payloads.push_back(JpegPayload{segment.data(), segment.size()});
    std::vector<std::string> notes;
    std::vector<uint8_t> xmp = XmpFromJpegSegments(payloads, &notes);
    std::vector<std::vector<uint8_t>> written = XmpSegmentPayloads(xmp);
    std::vector<JpegPayload> again;
    for (const std::vector<uint8_t>& segment : written) {
        FUZZ_CHECK(segment.size() <= kJpegSegmentPayloadLimit);
        again.push_back(JpegPayload{segment.data(), segment.size()});
    }
    std::vector<std::string> moreNotes;
    FUZZ_CHECK(XmpFromJpegSegments(again, &moreNotes) == xmp);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        FuzzExif(data + 1, size - 1);
    else
        FuzzXmp(data + 1, size - 1);
    return 0;
}

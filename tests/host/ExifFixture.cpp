// The hand-made EXIF block of ExifFixture.h.
#include "ExifFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
struct Layout {
    int big;
    std::vector<uint8_t> bytes;
};

void Put(Layout* out, size_t at, uint32_t value, int length) {
    for (int i = 0; i < length; ++i)
        out->bytes[at + size_t(i)] = uint8_t(value >> (out->big ? 8 * (length - 1 - i) : 8 * i));
}

std::vector<uint8_t> Numbers(int big, int length, std::vector<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : values)
        for (int i = 0; i < length; ++i)
            bytes.push_back(uint8_t(value >> (big ? 8 * (length - 1 - i) : 8 * i)));
    return bytes;
}

std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TiffEntry Entry(uint16_t tag, uint16_t type, std::vector<uint8_t> value) {
    uint32_t count = uint32_t(value.size() / TiffTypeSize(type));
    return TiffEntry{tag, type, count, std::move(value)};
}

// Writes a directory at the end; values longer than four bytes go where `values` says and
// move it on. Pointers are given as extra entries.
size_t PutDirectory(Layout* out, std::vector<TiffEntry> entries, size_t* values) {
    // Unsorted in the block on purpose: readers must not rely on the order.
    std::reverse(entries.begin(), entries.end());
    size_t at = out->bytes.size();
    out->bytes.resize(at + 2 + 12 * entries.size() + 4, 0);
    Put(out, at, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t field = at + 2 + 12 * i;
        Put(out, field, entries[i].tag, 2);
        Put(out, field + 2, entries[i].type, 2);
        Put(out, field + 4, entries[i].count, 4);
        if (entries[i].value.size() <= 4) {
            std::copy(entries[i].value.begin(), entries[i].value.end(),
                      out->bytes.begin() + std::ptrdiff_t(field + 8));
        } else {
            Put(out, field + 8, uint32_t(*values), 4);
            std::copy(entries[i].value.begin(), entries[i].value.end(),
                      out->bytes.begin() + std::ptrdiff_t(*values));
            *values += entries[i].value.size() + (entries[i].value.size() & 1);
        }
    }
    return at;
}

size_t ValueBytes(const std::vector<TiffEntry>& entries) {
    size_t size = 0;
    for (const TiffEntry& entry : entries)
        if (entry.value.size() > 4)
            size += entry.value.size() + (entry.value.size() & 1);
    return size;
}

void Sort(std::vector<TiffEntry>* entries) {
    std::sort(entries->begin(), entries->end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
}

TiffEntry PointerTo(int big, uint16_t tag, size_t offset) {
    return Entry(tag, 4, Numbers(big, 4, {uint32_t(offset)}));
}
} // namespace

ExifFixture MakeCameraExif(int big, uint16_t orientation) {
    ExifDirectories d{};
    d.bigEndian = big;
    d.primary = {
        Entry(256, 4, Numbers(big, 4, {640})),
        Entry(271, 2, Text(std::string("Orbelune Camera\0", 16))),
        Entry(272, 2, Text(std::string("OC-1\0", 5))),
        Entry(274, 3, Numbers(big, 2, {orientation})),
        Entry(282, 5, Numbers(big, 4, {72, 1})),
        Entry(283, 5, Numbers(big, 4, {300, 4})),
        Entry(296, 3, Numbers(big, 2, {2})),
        Entry(305, 2, Text(std::string("firmware 1.0\0", 13))),
        Entry(306, 2, Text(std::string("2026:12:30 10:11:12\0", 20))),
        Entry(531, 3, Numbers(big, 2, {1})),
        Entry(40091, 1, Text(std::string("T\0i\0t\0l\0e\0", 10))),
        Entry(50000, 8, Numbers(big, 2, {0xFFFE, 7, 0x8000})),
    };
    d.exif = {
        Entry(33434, 5, Numbers(big, 4, {1, 250})),
        Entry(33437, 5, Numbers(big, 4, {28, 10})),
        Entry(34855, 3, Numbers(big, 2, {200})),
        Entry(36864, 7, Text("0232")),
        Entry(36867, 2, Text(std::string("2026:12:30 10:11:12\0", 20))),
        Entry(37377, 10, Numbers(big, 4, {0xFFFFFFF8, 1})),
        Entry(37500, 7, Text("Orbelune maker note with offsets")),
        Entry(37510, 7, Text(std::string("ASCII\0\0\0a comment", 17))),
        Entry(40962, 3, Numbers(big, 2, {640})),
        Entry(41728, 7, Text("\x03")),
        Entry(50001, 12,
              Numbers(big, 4,
                      big ? std::vector<uint32_t>{0x400921FB, 0x54442D18}
                          : std::vector<uint32_t>{0x54442D18, 0x400921FB})),
        Entry(50002, 11, Numbers(big, 4, {0x3F800000, 0xC0000000})),
    };
    d.interop = {Entry(1, 2, Text(std::string("R98\0", 4))), Entry(2, 7, Text("0100"))};
    d.gps = {
        Entry(0, 1, {2, 3, 0, 0}),
        Entry(1, 2, Text(std::string("N\0", 2))),
        Entry(2, 5, Numbers(big, 4, {47, 1, 22, 1, 1234, 100})),
        Entry(5, 1, {0}),
        Entry(6, 5, Numbers(big, 4, {4321, 10})),
    };
    d.hasThumbnail = 1;
    std::vector<uint8_t> thumbnail = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3};

    Layout out{big, {}};
    out.bytes = big ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 0}
                    : std::vector<uint8_t>{'I', 'I', 42, 0, 0, 0, 0, 0};
    size_t values = out.bytes.size();
    size_t valueSize = ValueBytes(d.primary) + ValueBytes(d.exif) + ValueBytes(d.interop) +
                       ValueBytes(d.gps) + thumbnail.size() + 1;
    out.bytes.resize(values + valueSize, 0xEE);
    size_t thumbnailAt = values;
    std::copy(thumbnail.begin(), thumbnail.end(), out.bytes.begin() + std::ptrdiff_t(values));
    values += thumbnail.size() + 1;
    size_t gps = PutDirectory(&out, d.gps, &values);
    size_t interop = PutDirectory(&out, d.interop, &values);
    std::vector<TiffEntry> exif = d.exif;
    exif.push_back(PointerTo(big, kInteropPointerTag, interop));
    size_t exifAt = PutDirectory(&out, exif, &values);
    std::vector<TiffEntry> primary = d.primary;
    primary.push_back(PointerTo(big, kExifPointerTag, exifAt));
    primary.push_back(PointerTo(big, kGpsPointerTag, gps));
    size_t ifd0 = PutDirectory(&out, primary, &values);
    std::vector<TiffEntry> ifd1 = {Entry(259, 3, Numbers(big, 2, {6})),
                                   Entry(513, 4, Numbers(big, 4, {uint32_t(thumbnailAt)})),
                                   Entry(514, 4, Numbers(big, 4, {uint32_t(thumbnail.size())}))};
    size_t ifd1At = PutDirectory(&out, ifd1, &values);
    Put(&out, 4, uint32_t(ifd0), 4);
    Put(&out, ifd0 + 2 + 12 * primary.size(), uint32_t(ifd1At), 4);
    Sort(&d.primary);
    Sort(&d.exif);
    Sort(&d.interop);
    Sort(&d.gps);
    return ExifFixture{out.bytes, d};
}

ExifDirectories CarriedThroughTiff(ExifDirectories d) {
    d.primary.erase(std::remove_if(d.primary.begin(), d.primary.end(),
                                   [](const TiffEntry& e) { return IsTiffOwnEntry(e.tag); }),
                    d.primary.end());
    d.exif.erase(std::remove_if(d.exif.begin(), d.exif.end(),
                                [](const TiffEntry& e) { return e.tag == kMakerNoteTag; }),
                 d.exif.end());
    d.hasThumbnail = 0;
    return d;
}

void ExpectSameEntries(const std::vector<TiffEntry>& got, const std::vector<TiffEntry>& want,
                       const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tag, want[i].tag) << what << " entry " << i;
        EXPECT_EQ(got[i].type, want[i].type) << what << " tag " << want[i].tag;
        EXPECT_EQ(got[i].count, want[i].count) << what << " tag " << want[i].tag;
        EXPECT_EQ(got[i].value, want[i].value) << what << " tag " << want[i].tag;
    }
}

void ExpectSameDirectories(const ExifDirectories& got, const ExifDirectories& want,
                           const std::string& what) {
    EXPECT_EQ(got.bigEndian, want.bigEndian) << what;
    ExpectSameEntries(got.primary, want.primary, what + ", IFD0");
    ExpectSameEntries(got.exif, want.exif, what + ", EXIF");
    ExpectSameEntries(got.interop, want.interop, what + ", interoperability");
    ExpectSameEntries(got.gps, want.gps, what + ", GPS");
}

void ExpectExifBlockHolds(const std::vector<uint8_t>& block, const ExifDirectories& want,
                          const std::string& what) {
    ExifDirectories got{};
    std::vector<uint16_t> unknown;
    ASSERT_EQ(ReadExifDirectories(block.data(), block.size(), nullptr, &got, &unknown), 1) << what;
    EXPECT_TRUE(unknown.empty()) << what;
    ExpectSameDirectories(got, want, what);
}

std::vector<uint8_t> MakeOrientedExif(int bigEndian, int32_t orientation) {
    std::vector<uint8_t> exif;
    auto put16 = [&](uint32_t v) {
        if (bigEndian) {
            exif.push_back(uint8_t(v >> 8));
            exif.push_back(uint8_t(v));
        } else {
            exif.push_back(uint8_t(v));
            exif.push_back(uint8_t(v >> 8));
        }
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    uint8_t order = bigEndian ? 'M' : 'I';
    exif.assign({order, order});
    put16(42);
    put32(8);
    put16(2);
    put16(0x010F); // Make, ASCII, 4 bytes in place
    put16(2);
    put32(4);
    exif.insert(exif.end(), {'O', 'r', 'b', 0});
    put16(0x0112); // Orientation, SHORT, 1
    put16(3);
    put32(1);
    put16(uint32_t(orientation));
    put16(0);
    put32(0);
    return exif;
}

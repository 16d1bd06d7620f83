// The EXIF orientation tag inside an EXIF blob: read, reset and made.
#include "metadata/ExifOrientation.h"

#include "bytes/ByteOrder.h"
#include "bytes/TiffStructure.h"

#include <cstring>

namespace {
constexpr uint16_t kShortType = 3;

// IFD0's orientation entry: the structure's byte order and where the entry's value field is.
struct ExifEntry {
    int bigEndian;
    size_t valueAt;
};

// The first orientation entry of IFD0, which must be one SHORT; 0 when there is none or it is
// not.
int FindOrientationEntry(const uint8_t* exif, size_t size, ExifEntry* entry) {
    int bigEndian;
    TiffDirectory ifd0;
    if (!ReadFirstTiffDirectory(exif, size, &bigEndian, &ifd0))
        return 0;
    for (size_t i = 0; i < ifd0.count; ++i) {
        TiffField field = ReadTiffField(exif, ifd0, i, bigEndian);
        if (field.tag != kTiffOrientationTag)
            continue;
        if (field.type != kShortType || field.count != 1)
            return 0;
        *entry = ExifEntry{bigEndian, field.valueAt};
        return 1;
    }
    return 0;
}
} // namespace

int32_t ReadExifOrientation(const std::vector<uint8_t>& exif) {
    ExifEntry entry;
    if (!FindOrientationEntry(exif.data(), exif.size(), &entry))
        return 0;
    return int32_t(ReadOrderedNumber(exif.data() + entry.valueAt, 2, entry.bigEndian));
}

int32_t OrientationOfExif(const std::vector<uint8_t>& exif) {
    ExifEntry entry;
    if (!FindOrientationEntry(exif.data(), exif.size(), &entry))
        return 1;
    return int32_t(ReadOrderedNumber(exif.data() + entry.valueAt, 2, entry.bigEndian));
}

int SetExifOrientation(std::vector<uint8_t>* exif, int32_t orientation) {
    return SetExifOrientation(exif->data(), exif->size(), orientation);
}

int SetExifOrientation(uint8_t* exif, size_t size, int32_t orientation) {
    ExifEntry entry;
    if (!FindOrientationEntry(exif, size, &entry))
        return 0;
    uint8_t high = uint8_t(uint32_t(orientation) >> 8), low = uint8_t(orientation);
    exif[entry.valueAt] = entry.bigEndian ? high : low;
    exif[entry.valueAt + 1] = entry.bigEndian ? low : high;
    return 1;
}

std::vector<uint8_t> MakeOrientationExif(int32_t orientation) {
    // Little-endian header, IFD0 at 8 with one SHORT entry, no next IFD.
    return {'I',
            'I',
            42,
            0,
            8,
            0,
            0,
            0,
            1,
            0,
            uint8_t(kTiffOrientationTag),
            uint8_t(kTiffOrientationTag >> 8),
            3,
            0,
            1,
            0,
            0,
            0,
            uint8_t(orientation),
            uint8_t(uint32_t(orientation) >> 8),
            0,
            0,
            0,
            0,
            0,
            0};
}

int UnlinkExifThumbnail(std::vector<uint8_t>* exif) {
    int bigEndian;
    TiffDirectory ifd0;
    if (!ReadFirstTiffDirectory(exif->data(), exif->size(), &bigEndian, &ifd0) || !ifd0.linked ||
        ifd0.next == 0)
        return 0;
    std::memset(exif->data() + ifd0.entries + 12 * ifd0.count, 0, 4);
    return 1;
}

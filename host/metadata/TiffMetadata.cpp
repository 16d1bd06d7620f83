// TIFF metadata tags read from a file's first directory, and added through a copy of that
// directory at the end of an encoded file; EXIF between a block and the file's directories.
#include "metadata/TiffMetadata.h"

#include "metadata/ExifDirectories.h"
#include "system/HostMemory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kXmpTag = 700;
constexpr uint16_t kProfileTag = 34675;
constexpr uint16_t kByteType = 1, kShortType = 3, kUndefinedType = 7;

// The bytes of a classic TIFF and its byte order.
struct TiffBytes {
    const uint8_t* bytes;
    size_t size;
    int bigEndian;

    uint32_t Number(size_t at, int length) const {
        uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= uint32_t(bytes[at + size_t(i)]) << (bigEndian ? 8 * (length - 1 - i) : 8 * i);
        return value;
    }
};

// The first directory: where its entries start and how many there are, all of them inside the
// file (with the next directory's offset after them). 0 when the bytes are no such TIFF.
int FindFirstDirectory(const uint8_t* bytes, size_t size, TiffBytes* tiff, size_t* entries,
                       size_t* count) {
    int bigEndian;
    if (!ReadTiffHeader(bytes, size, &bigEndian))
        return 0;
    *tiff = TiffBytes{bytes, size, bigEndian};
    size_t directory = tiff->Number(4, 4);
    if (directory > size - 2)
        return 0;
    *count = tiff->Number(directory, 2);
    *entries = directory + 2;
    return (size - *entries) / 12 >= *count && size - *entries - *count * 12 >= 4;
}

// Calls visit(tag, type, offset) for each entry of the first directory, in file order; 0 when
// the bytes are no such TIFF.
template <typename Visit>
int ForEachEntry(const uint8_t* bytes, size_t size, TiffBytes* tiff, Visit visit) {
    size_t entries, count;
    if (!FindFirstDirectory(bytes, size, tiff, &entries, &count))
        return 0;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = entries + 12 * i;
        visit(tiff->Number(entry, 2), tiff->Number(entry + 2, 2), entry);
    }
    return 1;
}

// Where an entry's value lies and how many bytes it takes; 0 when it lies outside the file.
int EntryValue(const TiffBytes& tiff, size_t entry, size_t* at, size_t* length) {
    uint64_t bytes =
        uint64_t(TiffTypeSize(uint16_t(tiff.Number(entry + 2, 2)))) * tiff.Number(entry + 4, 4);
    *length = size_t(bytes);
    *at = bytes <= 4 ? entry + 8 : size_t(tiff.Number(entry + 8, 4));
    return bytes <= tiff.size && *at <= tiff.size - size_t(bytes);
}

// One directory entry in the file's byte order.
using Entry = std::array<uint8_t, 12>;

void PutNumber(uint8_t* at, uint32_t value, int length, int bigEndian) {
    for (int i = 0; i < length; ++i)
        at[i] = uint8_t(value >> (bigEndian ? 8 * (length - 1 - i) : 8 * i));
}

Entry MakeEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value, int bigEndian) {
    Entry entry{};
    PutNumber(&entry[0], tag, 2, bigEndian);
    PutNumber(&entry[2], type, 2, bigEndian);
    PutNumber(&entry[4], count, 4, bigEndian);
    PutNumber(&entry[8], value, 4, bigEndian);
    return entry;
}

int KeptFromTiff(uint16_t tag) {
    return !IsTiffOwnEntry(tag);
}

std::string TagList(const std::vector<uint16_t>& tags) {
    std::string list;
    for (uint16_t tag : tags)
        list += (list.empty() ? "" : ", ") + std::to_string(tag);
    return list;
}

// Keeps the entries of a list that pass `kept`; the tags of the others in `dropped`.
void KeepEntries(std::vector<TiffEntry>* entries, int (*kept)(uint16_t tag),
                 std::vector<uint16_t>* dropped) {
    std::vector<TiffEntry> left;
    for (TiffEntry& entry : *entries) {
        if (kept(entry.tag))
            left.push_back(std::move(entry));
        else if (entry.tag != kOrientationEntryTag)
            dropped->push_back(entry.tag);
    }
    *entries = std::move(left);
}

int KeptInTiffIfd0(uint16_t tag) {
    return tag != kOrientationEntryTag && !IsTiffOwnEntry(tag);
}

// The MakerNote's offsets, and the offset schema that corrects them, point into the block the
// camera wrote; elsewhere they would point at other bytes. The schema goes without a note of
// its own: it means nothing without the MakerNote.
int KeptInExifDirectory(uint16_t tag) {
    return tag != kMakerNoteTag && tag != 59933;
}

void PadToWord(std::vector<uint8_t>* file) {
    if (file->size() % 2 != 0)
        file->push_back(0);
}
} // namespace

int32_t TiffTagsOrientation(const uint8_t* bytes, size_t size) {
    TiffBytes tiff;
    int32_t orientation = 1;
    int found = 0;
    ForEachEntry(bytes, size, &tiff, [&](uint32_t tag, uint32_t type, size_t entry) {
        if (!found && tag == kOrientationTag && type == kShortType &&
            tiff.Number(entry + 4, 4) >= 1) {
            orientation = int32_t(tiff.Number(entry + 8, 2));
            found = 1;
        }
    });
    return orientation;
}

int ReadTiffMetadataTags(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    metadata.orientation = TiffTagsOrientation(bytes, size);
    TiffBytes tiff;
    int outOfMemory = 0;
    ForEachEntry(bytes, size, &tiff, [&](uint32_t tag, uint32_t type, size_t entry) {
        if ((tag != kProfileTag && tag != kXmpTag) || outOfMemory)
            return;
        MetadataKind kind = tag == kProfileTag ? kMetadataIccProfile : kMetadataXmp;
        std::vector<uint8_t>& blob = metadata.blobs[kind];
        size_t at, length;
        if (!blob.empty())
            return;
        if ((type != kByteType && type != kUndefinedType) ||
            !EntryValue(tiff, entry, &at, &length)) {
            decoded->notes.push_back(std::string("damaged ") + MetadataKindName(kind) + " dropped");
            return;
        }
        if (!ResizeBytes(&blob, length)) {
            outOfMemory = 1;
            return;
        }
        if (length > 0)
            std::memcpy(blob.data(), bytes + at, length);
    });
    return !outOfMemory;
}

int AddTiffMetadataTags(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                        std::vector<uint8_t>* file, std::string* reason) {
    file->clear();
    TiffBytes tiff;
    size_t entries, count;
    if (!FindFirstDirectory(encoded, size, &tiff, &entries, &count)) {
        *reason = "the encoder's bytes are no TIFF file";
        return 0;
    }
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    int orientation = metadata.orientation >= 1 && metadata.orientation <= 8;
    uint64_t grown = uint64_t(size) + icc.size() + xmp.size() + 12 * (count + 3) + 16;
    if (grown > 0xFFFFFFFFu) {
        *reason = "the TIFF file would pass the 4 GB its offsets reach";
        return 0;
    }
    *reason = "out of memory";
    if (!ReserveEncodedBytes(file, size_t(grown)))
        return 0;
    try {
        file->assign(encoded, encoded + size);
        // The encoder's entries, less those of the tags given here.
        std::vector<Entry> kept;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = encoded + entries + 12 * i;
            uint32_t tag = tiff.Number(entries + 12 * i, 2);
            if ((tag == kOrientationTag && orientation) || (tag == kXmpTag && !xmp.empty()) ||
                (tag == kProfileTag && !icc.empty()))
                continue;
            Entry copy;
            std::memcpy(copy.data(), entry, 12);
            kept.push_back(copy);
        }
        int big = tiff.bigEndian;
        auto addBlob = [&](uint16_t tag, uint16_t type, const std::vector<uint8_t>& blob) {
            if (blob.size() <= 4) {
                // A value of four bytes or fewer lies in the entry itself.
                Entry entry = MakeEntry(tag, type, uint32_t(blob.size()), 0, big);
                std::memcpy(&entry[8], blob.data(), blob.size());
                kept.push_back(entry);
                return;
            }
            PadToWord(file);
            kept.push_back(
                MakeEntry(tag, type, uint32_t(blob.size()), uint32_t(file->size()), big));
            file->insert(file->end(), blob.begin(), blob.end());
        };
        if (orientation)
            kept.push_back(MakeEntry(
                kOrientationTag, kShortType, 1,
                big ? uint32_t(metadata.orientation) << 16 : uint32_t(metadata.orientation), big));
        if (!xmp.empty())
            addBlob(kXmpTag, kByteType, xmp);
        if (!icc.empty())
            addBlob(kProfileTag, kUndefinedType, icc);
        std::stable_sort(kept.begin(), kept.end(), [&](const Entry& a, const Entry& b) {
            return TiffBytes{a.data(), 12, big}.Number(0, 2) <
                   TiffBytes{b.data(), 12, big}.Number(0, 2);
        });
        // A directory counts its entries in 16 bits.
        if (kept.size() > 0xFFFF) {
            file->clear();
            *reason = "the TIFF file's directory would hold more than 65535 entries";
            return 0;
        }
        PadToWord(file);
        size_t directory = file->size();
        uint8_t head[2];
        PutNumber(head, uint32_t(kept.size()), 2, big);
        file->insert(file->end(), head, head + 2);
        for (const Entry& entry : kept)
            file->insert(file->end(), entry.begin(), entry.end());
        const uint8_t* next = encoded + entries + 12 * count;
        file->insert(file->end(), next, next + 4);
        PutNumber(file->data() + 4, uint32_t(directory), 4, big);
    } catch (...) {
        file->clear();
        return 0;
    }
    return 1;
}

// The EXIF block made of the file's directories: IFD0's entries that are not the file's own
// (the orientation among them), the EXIF and GPS directories. A file with none of them but the
// orientation, which is the file's own tag as well, has none.
void ReadTiffExif(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ExifDirectories directories;
    std::vector<uint16_t> unknown;
    if (!ReadExifDirectories(bytes, size, KeptFromTiff, &directories, &unknown)) {
        decoded->notes.push_back("damaged EXIF dropped (its directories do not fit the file)");
        return;
    }
    int more = !directories.exif.empty() || !directories.gps.empty();
    for (const TiffEntry& entry : directories.primary)
        more |= entry.tag != kOrientationEntryTag;
    if (!more)
        return;
    if (!unknown.empty())
        decoded->notes.push_back("EXIF entries " + TagList(unknown) +
                                 " dropped (of types TIFF does not define)");
    std::vector<uint8_t> block = WriteExifBlock(directories);
    if (block.empty())
        decoded->notes.push_back("EXIF dropped (its block would pass the 4 GB its offsets reach)");
    decoded->metadata.blobs[kMetadataExif] = std::move(block);
}

// The directories of an EXIF block that go into the file, with a note for each kind of entry
// left out. 0 when there is nothing to add: no block, a damaged one, or one that holds nothing
// but the orientation (which the file's own tag carries).
int ExifForTiff(const std::vector<uint8_t>& block, ExifDirectories* directories,
                std::vector<std::string>* notes) {
    if (block.empty())
        return 0;
    std::vector<uint16_t> unknown, own, makerNote;
    if (!ReadExifDirectories(block.data(), block.size(), nullptr, directories, &unknown)) {
        notes->push_back("damaged EXIF dropped (its directories do not fit its block)");
        return 0;
    }
    KeepEntries(&directories->primary, KeptInTiffIfd0, &own);
    KeepEntries(&directories->exif, KeptInExifDirectory, &makerNote);
    if (directories->hasThumbnail)
        notes->push_back("EXIF thumbnail dropped (a TIFF file holds EXIF's entries, not its "
                         "second image)");
    for (uint16_t tag : makerNote)
        if (tag == kMakerNoteTag)
            notes->push_back("EXIF MakerNote dropped (its offsets hold only inside the EXIF "
                             "block it came in)");
    if (!own.empty())
        notes->push_back("EXIF entries " + TagList(own) +
                         " dropped (they describe what the TIFF file describes itself)");
    if (!unknown.empty())
        notes->push_back("EXIF entries " + TagList(unknown) +
                         " dropped (of types TIFF does not define)");
    return !directories->primary.empty() || !directories->exif.empty() || !directories->gps.empty();
}

// The directories added to the written file; 0, with the file as it was, when memory or the
// 4 GB that offsets reach run out.
int AddExifDirectories(std::vector<uint8_t>* file, const ExifDirectories& exif) {
    try {
        return AddExifToTiff(file, exif);
    } catch (...) {
        return 0;
    }
}

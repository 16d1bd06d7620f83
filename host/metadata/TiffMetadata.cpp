// TIFF metadata tags read from a file's first directory, and added through a copy of that
// directory at the end of an encoded file; EXIF between a block and the file's directories.
#include "metadata/TiffMetadata.h"

#include "bytes/ByteOrder.h"
#include "bytes/TiffStructure.h"
#include "metadata/ExifDirectories.h"
#include "system/HostMemory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr uint16_t kXmpTag = 700;
constexpr uint16_t kProfileTag = 34675;
constexpr uint16_t kByteType = 1, kShortType = 3, kUndefinedType = 7;

// Calls visit(field) for each entry of the first directory, in file order; 0 when the bytes
// are no classic TIFF whose first directory lies inside the file, with the next directory's
// offset after its entries.
template <typename Visit> int ForEachEntry(const uint8_t* bytes, size_t size, Visit visit) {
    TiffDirectory directory;
    int bigEndian;
    if (!ReadFirstTiffDirectory(bytes, size, &bigEndian, &directory) || !directory.linked)
        return 0;
    for (size_t i = 0; i < directory.count; ++i)
        visit(ReadTiffField(bytes, directory, i, bigEndian), bigEndian);
    return 1;
}

// One directory entry in the file's byte order.
using Entry = std::array<uint8_t, 12>;

Entry MakeEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value, int bigEndian) {
    Entry entry{};
    PutOrderedNumber(&entry[0], tag, 2, bigEndian);
    PutOrderedNumber(&entry[2], type, 2, bigEndian);
    PutOrderedNumber(&entry[4], count, 4, bigEndian);
    PutOrderedNumber(&entry[8], value, 4, bigEndian);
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
        else if (entry.tag != kTiffOrientationTag)
            dropped->push_back(entry.tag);
    }
    *entries = std::move(left);
}

int KeptInTiffIfd0(uint16_t tag) {
    return tag != kTiffOrientationTag && !IsTiffOwnEntry(tag);
}

// The MakerNote's offsets, and the offset schema that corrects them, point into the block the
// camera wrote; elsewhere they would point at other bytes. The schema goes without a note of
// its own: it means nothing without the MakerNote.
int KeptInExifDirectory(uint16_t tag) {
    return tag != kMakerNoteTag && tag != 59933;
}

// Walks the first directory's profile and XMP tags in file order: a tag of a kind `had` marks
// is passed over, a damaged one noted, and take(kind, at, length) is handed the others' values.
// A kind is had from its first value of some bytes on, as a reader takes the first tag of a
// kind and passes over the rest. 0, the walk stopped, when take returns 0 (memory ran out).
template <typename Take>
int WalkMetadataTags(const uint8_t* bytes, size_t size, int had[kMetadataKindCount],
                     std::vector<std::string>* notes, Take take) {
    int stopped = 0;
    ForEachEntry(bytes, size, [&](const TiffField& field, int) {
        if ((field.tag != kProfileTag && field.tag != kXmpTag) || stopped)
            return;
        MetadataKind kind = field.tag == kProfileTag ? kMetadataIccProfile : kMetadataXmp;
        size_t at, length;
        if (had[kind])
            return;
        if ((field.type != kByteType && field.type != kUndefinedType) ||
            !LocateTiffValue(size, field, &at, &length)) {
            notes->push_back(std::string("damaged ") + MetadataKindName(kind) + " dropped");
            return;
        }
        if (!take(kind, at, length)) {
            stopped = 1;
            return;
        }
        had[kind] = length > 0;
    });
    return !stopped;
}

void PadToWord(std::vector<uint8_t>* file) {
    if (file->size() % 2 != 0)
        file->push_back(0);
}
} // namespace

int32_t TiffTagsOrientation(const uint8_t* bytes, size_t size) {
    int32_t orientation = 1;
    int found = 0;
    ForEachEntry(bytes, size, [&](const TiffField& field, int bigEndian) {
        if (!found && field.tag == kTiffOrientationTag && field.type == kShortType &&
            field.count >= 1) {
            orientation = int32_t(ReadOrderedNumber(bytes + field.valueAt, 2, bigEndian));
            found = 1;
        }
    });
    return orientation;
}

int ReadTiffMetadataTags(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    metadata.orientation = TiffTagsOrientation(bytes, size);
    int had[kMetadataKindCount] = {};
    for (MetadataKind kind : {kMetadataIccProfile, kMetadataXmp})
        had[kind] = !metadata.blobs[kind].empty();
    return WalkMetadataTags(bytes, size, had, &decoded->notes,
                            [&](MetadataKind kind, size_t at, size_t length) {
                                std::vector<uint8_t>& blob = metadata.blobs[kind];
                                if (!ResizeBytes(&blob, length))
                                    return 0;
                                if (length > 0)
                                    std::memcpy(blob.data(), bytes + at, length);
                                return 1;
                            });
}

void NoteDamagedTiffTags(const uint8_t* bytes, size_t size, const ImageMetadata& kept,
                         std::vector<std::string>* notes) {
    int had[kMetadataKindCount] = {};
    for (MetadataKind kind : {kMetadataIccProfile, kMetadataXmp})
        had[kind] = !kept.blobs[kind].empty();
    WalkMetadataTags(bytes, size, had, notes, [](MetadataKind, size_t, size_t) { return 1; });
}

HostStatus AddTiffMetadataTags(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                               std::vector<uint8_t>* file) {
    file->clear();
    TiffDirectory first;
    int big;
    if (!ReadFirstTiffDirectory(encoded, size, &big, &first) || !first.linked)
        return FailedStatus("the encoder's bytes are no TIFF file");
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    int orientation = metadata.orientation >= 1 && metadata.orientation <= 8;
    uint64_t grown = uint64_t(size) + icc.size() + xmp.size() + 12 * (first.count + 3) + 16;
    if (grown > 0xFFFFFFFFu)
        return FailedStatus("the TIFF file would pass the 4 GB its offsets reach");
    if (!ReserveEncodedBytes(file, size_t(grown)))
        return OutOfMemoryStatus();
    try {
        file->assign(encoded, encoded + size);
        // The encoder's entries, less those of the tags given here.
        std::vector<Entry> kept;
        for (size_t i = 0; i < first.count; ++i) {
            const uint8_t* entry = encoded + first.entries + 12 * i;
            uint32_t tag = ReadOrderedNumber(entry, 2, big);
            if ((tag == kTiffOrientationTag && orientation) || (tag == kXmpTag && !xmp.empty()) ||
                (tag == kProfileTag && !icc.empty()))
                continue;
            Entry copy;
            std::memcpy(copy.data(), entry, 12);
            kept.push_back(copy);
        }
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
                kTiffOrientationTag, kShortType, 1,
                big ? uint32_t(metadata.orientation) << 16 : uint32_t(metadata.orientation), big));
        if (!xmp.empty())
            addBlob(kXmpTag, kByteType, xmp);
        if (!icc.empty())
            addBlob(kProfileTag, kUndefinedType, icc);
        std::stable_sort(kept.begin(), kept.end(), [&](const Entry& a, const Entry& b) {
            return ReadOrderedNumber(a.data(), 2, big) < ReadOrderedNumber(b.data(), 2, big);
        });
        // A directory counts its entries in 16 bits.
        if (kept.size() > 0xFFFF) {
            file->clear();
            return FailedStatus("the TIFF file's directory would hold more than 65535 entries");
        }
        PadToWord(file);
        size_t directory = file->size();
        uint8_t head[2];
        PutOrderedNumber(head, uint32_t(kept.size()), 2, big);
        file->insert(file->end(), head, head + 2);
        for (const Entry& entry : kept)
            file->insert(file->end(), entry.begin(), entry.end());
        const uint8_t* next = encoded + first.entries + 12 * first.count;
        file->insert(file->end(), next, next + 4);
        PutOrderedNumber(file->data() + 4, uint32_t(directory), 4, big);
    } catch (...) {
        file->clear();
        return OutOfMemoryStatus();
    }
    return DoneStatus();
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
        more |= entry.tag != kTiffOrientationTag;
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

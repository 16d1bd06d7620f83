// TIFF-structure directories read and laid out by hand, so that every entry keeps its tag,
// type, count and value bytes exactly (a TIFF library would convert the values of the tags it
// knows to types of its own).
#include "metadata/ExifDirectories.h"

#include "bytes/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {
// The entries of the directory at `offset`, and the offset of the next one; 0 when the
// directory or that offset lies outside the bytes.
int ReadRawDirectory(const uint8_t* bytes, size_t size, uint32_t offset, int bigEndian,
                     std::vector<TiffField>* entries, uint32_t* next) {
    TiffDirectory directory;
    if (!ReadTiffDirectory(bytes, size, offset, bigEndian, &directory) || !directory.linked)
        return 0;
    entries->clear();
    for (size_t i = 0; i < directory.count; ++i)
        entries->push_back(ReadTiffField(bytes, directory, i, bigEndian));
    *next = directory.next;
    return 1;
}

// The entry's value bytes; 0 when they lie outside the bytes.
int ReadValue(const uint8_t* bytes, size_t size, const TiffField& raw, TiffEntry* entry) {
    size_t at, length;
    if (!LocateTiffValue(size, raw, &at, &length))
        return 0;
    *entry = TiffEntry{raw.tag, raw.type, raw.count,
                       std::vector<uint8_t>(bytes + at, bytes + at + length)};
    return 1;
}

int IsPointer(uint16_t tag) {
    return tag == kExifPointerTag || tag == kGpsPointerTag || tag == kInteropPointerTag;
}

// A pointer's target: one LONG or IFD value.
int PointerTarget(const TiffField& raw, uint32_t* offset) {
    if ((raw.type != 4 && raw.type != 13) || raw.count != 1)
        return 0;
    *offset = raw.value;
    return 1;
}

// Reads one directory's entries (pointers aside, and named in `pointers`); 0 when damaged.
// The kept values of a sound directory lie apart from each other inside the bytes, so together
// they are no larger than the bytes: more means entries that share their value bytes, which a
// small block could otherwise multiply into gigabytes of copies.
int ReadDirectory(const uint8_t* bytes, size_t size, uint32_t offset, int bigEndian,
                  int (*keep)(uint16_t tag), std::vector<TiffEntry>* entries,
                  std::vector<TiffField>* pointers, uint32_t* next,
                  std::vector<uint16_t>* unknown) {
    std::vector<TiffField> raws;
    if (!ReadRawDirectory(bytes, size, offset, bigEndian, &raws, next))
        return 0;
    // In tag order, the first of a repeated tag kept.
    std::stable_sort(raws.begin(), raws.end(),
                     [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    uint64_t valueBytes = 0;
    for (size_t i = 0; i < raws.size(); ++i) {
        const TiffField& raw = raws[i];
        if (i > 0 && raws[i - 1].tag == raw.tag)
            continue;
        if (IsPointer(raw.tag)) {
            pointers->push_back(raw);
            continue;
        }
        if (keep != nullptr && !keep(raw.tag))
            continue;
        if (TiffTypeSize(raw.type) == 0) {
            unknown->push_back(raw.tag);
            continue;
        }
        valueBytes += uint64_t(raw.count) * TiffTypeSize(raw.type);
        TiffEntry entry;
        if (valueBytes > size || !ReadValue(bytes, size, raw, &entry))
            return 0;
        entries->push_back(std::move(entry));
    }
    return 1;
}

// Follows a pointer of this kind, if the directory has one, into `entries`.
int FollowPointer(const uint8_t* bytes, size_t size, int bigEndian,
                  const std::vector<TiffField>& pointers, uint16_t tag,
                  std::vector<TiffEntry>* entries, std::vector<TiffField>* innerPointers,
                  std::vector<uint16_t>* unknown) {
    for (const TiffField& pointer : pointers) {
        if (pointer.tag != tag)
            continue;
        uint32_t offset, next;
        std::vector<TiffField> inner;
        if (!PointerTarget(pointer, &offset) ||
            !ReadDirectory(bytes, size, offset, bigEndian, nullptr, entries, &inner, &next,
                           unknown))
            return 0;
        // Only the EXIF directory may point on (to interoperability); pointers elsewhere are
        // passed over, as is the next-directory link, so that no directory is read twice.
        for (const TiffField& raw : inner)
            if (innerPointers != nullptr && raw.tag == kInteropPointerTag)
                innerPointers->push_back(raw);
    }
    return 1;
}

size_t EntryBytes(const TiffEntry& entry) {
    return entry.value.size();
}

size_t OutOfLineBytes(const TiffEntry& entry) {
    size_t length = EntryBytes(entry);
    return length <= 4 ? 0 : length + (length & 1);
}

size_t DirectorySize(const std::vector<TiffEntry>& entries) {
    size_t size = 2 + 12 * entries.size() + 4;
    for (const TiffEntry& entry : entries)
        size += OutOfLineBytes(entry);
    return size;
}

TiffEntry PointerEntry(uint16_t tag, uint32_t offset, int bigEndian) {
    TiffEntry entry{tag, 4, 1, std::vector<uint8_t>(4)};
    PutOrderedNumber(entry.value.data(), offset, 4, bigEndian);
    return entry;
}

std::vector<TiffEntry> WithPointer(std::vector<TiffEntry> entries, uint16_t tag) {
    entries.push_back(TiffEntry{tag, 4, 1, std::vector<uint8_t>(4)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}

void SetPointer(std::vector<TiffEntry>* entries, uint16_t tag, uint32_t offset, int bigEndian) {
    for (TiffEntry& entry : *entries)
        if (entry.tag == tag)
            entry = PointerEntry(tag, offset, bigEndian);
}

// Writes a directory at `offset` (its values right after it) into bytes already that long,
// which begin at offset `base` of the file.
void WriteDirectory(const std::vector<TiffEntry>& entries, uint32_t offset, int bigEndian,
                    std::vector<uint8_t>* out, uint64_t base = 0) {
    uint8_t* at = out->data() + (offset - base);
    PutOrderedNumber(at, uint32_t(entries.size()), 2, bigEndian);
    uint32_t values = offset + uint32_t(2 + 12 * entries.size() + 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& entry = entries[i];
        uint8_t* field = at + 2 + 12 * i;
        PutOrderedNumber(field, entry.tag, 2, bigEndian);
        PutOrderedNumber(field + 2, entry.type, 2, bigEndian);
        PutOrderedNumber(field + 4, entry.count, 4, bigEndian);
        if (EntryBytes(entry) <= 4) {
            std::memset(field + 8, 0, 4);
            if (!entry.value.empty())
                std::memcpy(field + 8, entry.value.data(), entry.value.size());
        } else {
            PutOrderedNumber(field + 8, values, 4, bigEndian);
            std::memcpy(out->data() + (values - base), entry.value.data(), entry.value.size());
            values += uint32_t(OutOfLineBytes(entry));
        }
    }
    PutOrderedNumber(at + 2 + 12 * entries.size(), 0, 4, bigEndian);
}

// Appends IFD0 (these primary entries and the pointers) and the directories it points to at
// the end of `out`, which holds the file from offset `base` on and ends at an even offset; the
// offset of IFD0, or 0 past 4 GB.
uint32_t AppendDirectories(const std::vector<TiffEntry>& primary, const ExifDirectories& from,
                           std::vector<uint8_t>* out, uint64_t base = 0) {
    int big = from.bigEndian;
    std::vector<TiffEntry> exif = from.exif, ifd0 = primary;
    if (!from.interop.empty() && !exif.empty())
        exif = WithPointer(exif, kInteropPointerTag);
    if (!exif.empty())
        ifd0 = WithPointer(ifd0, kExifPointerTag);
    if (!from.gps.empty())
        ifd0 = WithPointer(ifd0, kGpsPointerTag);
    uint64_t ifd0At = base + out->size();
    uint64_t exifAt = ifd0At + DirectorySize(ifd0);
    uint64_t interopAt = exifAt + (exif.empty() ? 0 : DirectorySize(exif));
    int interop = !from.interop.empty() && !exif.empty();
    uint64_t gpsAt = interopAt + (interop ? DirectorySize(from.interop) : 0);
    uint64_t end = gpsAt + (from.gps.empty() ? 0 : DirectorySize(from.gps));
    // A directory counts its entries in 16 bits.
    size_t most = std::max({ifd0.size(), exif.size(), from.interop.size(), from.gps.size()});
    if (end > UINT32_MAX || most > 0xFFFF)
        return 0;
    SetPointer(&ifd0, kExifPointerTag, uint32_t(exifAt), big);
    SetPointer(&ifd0, kGpsPointerTag, uint32_t(gpsAt), big);
    SetPointer(&exif, kInteropPointerTag, uint32_t(interopAt), big);
    out->resize(size_t(end - base), 0);
    WriteDirectory(ifd0, uint32_t(ifd0At), big, out, base);
    if (!exif.empty())
        WriteDirectory(exif, uint32_t(exifAt), big, out, base);
    if (interop)
        WriteDirectory(from.interop, uint32_t(interopAt), big, out, base);
    if (!from.gps.empty())
        WriteDirectory(from.gps, uint32_t(gpsAt), big, out, base);
    return uint32_t(ifd0At);
}

// The size of each number a value of this type is made of (a rational is two).
size_t ElementSize(uint16_t type) {
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 13:
        return 4;
    case 12:
        return 8;
    default:
        return 1;
    }
}

void ConvertEntries(std::vector<TiffEntry>* entries) {
    for (TiffEntry& entry : *entries) {
        size_t element = ElementSize(entry.type);
        for (size_t at = 0; element > 1 && at + element <= entry.value.size(); at += element)
            std::reverse(entry.value.begin() + std::ptrdiff_t(at),
                         entry.value.begin() + std::ptrdiff_t(at + element));
    }
}
} // namespace

int ReadExifDirectories(const uint8_t* bytes, size_t size, int (*keepPrimary)(uint16_t tag),
                        ExifDirectories* directories, std::vector<uint16_t>* unknown) {
    ExifDirectories read{};
    if (!ReadTiffHeader(bytes, size, &read.bigEndian))
        return 0;
    uint32_t ifd0 = TiffFirstDirectory(bytes, read.bigEndian), next = 0;
    std::vector<TiffField> pointers, exifPointers;
    if (!ReadDirectory(bytes, size, ifd0, read.bigEndian, keepPrimary, &read.primary, &pointers,
                       &next, unknown) ||
        !FollowPointer(bytes, size, read.bigEndian, pointers, kExifPointerTag, &read.exif,
                       &exifPointers, unknown) ||
        !FollowPointer(bytes, size, read.bigEndian, pointers, kGpsPointerTag, &read.gps, nullptr,
                       unknown) ||
        !FollowPointer(bytes, size, read.bigEndian, exifPointers, kInteropPointerTag, &read.interop,
                       nullptr, unknown))
        return 0;
    read.hasThumbnail = next != 0;
    *directories = std::move(read);
    return 1;
}

std::vector<uint8_t> WriteExifBlock(const ExifDirectories& directories) {
    std::vector<uint8_t> block(8);
    PutTiffHeader(block.data(), directories.bigEndian, 8);
    if (AppendDirectories(directories.primary, directories, &block) == 0)
        return {};
    return block;
}

void ConvertExifByteOrder(ExifDirectories* directories, int bigEndian) {
    if (directories->bigEndian == bigEndian)
        return;
    for (std::vector<TiffEntry>* entries :
         {&directories->primary, &directories->exif, &directories->gps, &directories->interop})
        ConvertEntries(entries);
    directories->bigEndian = bigEndian;
}

int AddExifToTiff(std::vector<uint8_t>* file, const ExifDirectories& directories) {
    std::vector<uint8_t> appended;
    uint32_t ifd0 = 0;
    if (!ExifDirectoriesForTiff(file->data(), file->size(), directories, &appended, &ifd0))
        return 0;
    int bigEndian = 0;
    ReadTiffHeader(file->data(), file->size(), &bigEndian);
    file->insert(file->end(), appended.begin(), appended.end());
    PutOrderedNumber(file->data() + 4, ifd0, 4, bigEndian);
    return 1;
}

int ExifDirectoriesForTiff(const uint8_t* file, size_t size, const ExifDirectories& directories,
                           std::vector<uint8_t>* appended, uint32_t* ifd0) {
    int bigEndian;
    if (!ReadTiffHeader(file, size, &bigEndian))
        return 0;
    ExifDirectories own;
    std::vector<uint16_t> unknown;
    if (!ReadExifDirectories(file, size, nullptr, &own, &unknown) || !unknown.empty())
        return 0;
    ExifDirectories added = directories;
    ConvertExifByteOrder(&added, bigEndian);
    std::vector<TiffEntry> primary = own.primary;
    for (const TiffEntry& entry : added.primary) {
        int taken = 0;
        for (const TiffEntry& mine : own.primary)
            taken |= mine.tag == entry.tag;
        if (!taken)
            primary.push_back(entry);
    }
    std::stable_sort(primary.begin(), primary.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    appended->clear();
    if (size & 1)
        appended->push_back(0);
    *ifd0 = AppendDirectories(primary, added, appended, size);
    if (*ifd0 == 0) {
        appended->clear();
        return 0;
    }
    return 1;
}

int ConvertTiffFileByteOrder(std::vector<uint8_t>* file, int bigEndian) {
    ExifDirectories own;
    std::vector<uint16_t> unknown;
    if (!ReadExifDirectories(file->data(), file->size(), nullptr, &own, &unknown) ||
        !unknown.empty() || !own.exif.empty() || !own.gps.empty() || own.hasThumbnail)
        return 0;
    if (own.bigEndian == bigEndian)
        return 1;
    ConvertExifByteOrder(&own, bigEndian);
    size_t before = file->size();
    if (before & 1)
        file->push_back(0);
    uint32_t ifd0 = AppendDirectories(own.primary, own, file);
    if (ifd0 == 0) {
        file->resize(before);
        return 0;
    }
    PutTiffHeader(file->data(), bigEndian, ifd0);
    return 1;
}

int IsTiffOwnEntry(uint16_t tag) {
    static const uint16_t kTags[] = {254, 255, 256, 257, 258, 259,   262,   263,   264,  265, 266,
                                     273, 277, 278, 279, 280, 281,   284,   288,   289,  290, 291,
                                     292, 293, 317, 320, 322, 323,   324,   325,   330,  338, 339,
                                     340, 341, 347, 512, 513, 514,   515,   517,   518,  519, 520,
                                     521, 529, 530, 532, 700, 33723, 34377, 34675, 37724};
    for (uint16_t own : kTags)
        if (own == tag)
            return 1;
    return 0;
}

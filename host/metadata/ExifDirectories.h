// EXIF as directories of entries rather than a block of bytes: read from an EXIF block or from
// a TIFF file (both are TIFF structures), written as an EXIF block or added to a TIFF file that
// a TIFF writer made. TIFF files hold EXIF this way, entry for entry, since a TIFF file's first
// directory is EXIF's IFD0. Portable, for every build's TIFF code.
#pragma once

#include "bytes/TiffStructure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One directory entry: its value's bytes as the structure stores them (count times the type's
// size, in the structure's byte order), wherever the structure kept them.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;
};

// The EXIF directories of a structure, without the entries that point from one to the next:
// IFD0's (the primary image's), the EXIF directory's, the GPS directory's and the
// interoperability directory's (which the EXIF directory points to). Entries sorted by tag.
struct ExifDirectories {
    int bigEndian;
    std::vector<TiffEntry> primary, exif, gps, interop;
    int hasThumbnail; // an EXIF block's IFD1 (its thumbnail image) was there, and is not kept
};

// The pointer tags: IFD0 to the EXIF and GPS directories, EXIF to interoperability.
constexpr uint16_t kExifPointerTag = 34665;
constexpr uint16_t kGpsPointerTag = 34853;
constexpr uint16_t kInteropPointerTag = 40965;
constexpr uint16_t kMakerNoteTag = 37500;

// Reads the directories of a classic TIFF structure ("II*\0" or "MM\0*"). `keepPrimary` says
// which of IFD0's entries to read (null: all); the others are not looked at, so their values
// need not fit. Each directory is read once, an entry of an undefined type is passed over and
// named in `unknown`, a tag repeated in a directory counts once. 0 when the structure is
// damaged: a header, directory or kept value outside the bytes, or a directory whose kept values
// add up to more than the bytes (entries sharing their value bytes).
int ReadExifDirectories(const uint8_t* bytes, size_t size, int (*keepPrimary)(uint16_t tag),
                        ExifDirectories* directories, std::vector<uint16_t>* unknown);

// An EXIF block of the directories, in their byte order: IFD0 at offset 8, each directory's
// values after it, the EXIF, interoperability and GPS directories after IFD0. A directory
// with no entries is left out, with its pointer. Empty when the block would pass the 4 GB its
// offsets reach, or a directory would hold more entries than it can count (65535).
std::vector<uint8_t> WriteExifBlock(const ExifDirectories& directories);

// The directories in the other byte order when they are not in this one.
void ConvertExifByteOrder(ExifDirectories* directories, int bigEndian);

// Adds the directories to a classic TIFF file with one image: a new IFD0 holding the file's
// own entries, the primary entries it lacks and the pointers, with the EXIF, GPS and
// interoperability directories, goes at the end, and the header points to it (the old IFD0
// stays, unused). The file's own entry wins where both have a tag. 0, with the file
// unchanged, when it is no such file, would grow past 4 GB or a directory would hold more
// entries than it can count (65535).
int AddExifToTiff(std::vector<uint8_t>* file, const ExifDirectories& directories);

// AddExifToTiff's work on a file it does not change: the bytes to append to it and the offset
// to put into the header's first-directory field. Only the header, the file's own directories
// and the values they point to are read.
int ExifDirectoriesForTiff(const uint8_t* file, size_t size, const ExifDirectories& directories,
                           std::vector<uint8_t>* appended, uint32_t* ifd0);

// A classic TIFF file with one directory and nothing it points to, turned into the other byte
// order (when it is not in this one) by a copy of that directory at the end, in this order, and
// the header pointed to it. Only for files whose image data reads alike in both orders: 8-bit
// samples, as the Windows build's TIFF encoder writes them. 0, with the file unchanged, when it
// is no such file or would grow past 4 GB.
int ConvertTiffFileByteOrder(std::vector<uint8_t>* file, int bigEndian);

// IFD0 entries EXIF does not carry into or out of a TIFF file, because they describe the
// stored pixels (size, samples, compression, strips and tiles, YCbCr coding), point elsewhere
// in the file (sub-images, free space), are carried as metadata of their own (XMP, ICC
// profile) or are blocks of other programs (IPTC, image resources, layers). The orientation,
// the pointers and these are never copied from an EXIF block; from a TIFF file the
// orientation is.
int IsTiffOwnEntry(uint16_t tag);

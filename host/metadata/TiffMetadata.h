// A TIFF's metadata on the file's own bytes, for every build's TIFF code: the ICC profile (tag
// 34675), XMP (tag 700) and the orientation (tag 274) of the first directory, read from a file
// and added to an encoder's file by a new first directory at its end; and EXIF, which a TIFF
// file holds entry for entry in its own directories (ExifDirectories.h), read and added too.
#pragma once

#include "image/Image.h"
#include "system/HostStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The orientation tag of the first directory, as stored; 1 when there is none.
int32_t TiffTagsOrientation(const uint8_t* bytes, size_t size);

// The first directory's profile and XMP into the decoded metadata, and its orientation as
// stored. A tag whose value lies outside the file is dropped with a note. 0 when memory cannot
// be had.
int ReadTiffMetadataTags(const uint8_t* bytes, size_t size, DecodedImage* decoded);

// The notes ReadTiffMetadataTags would make for damaged profile and XMP tags, when a decoder
// already kept the kinds whose blobs `kept` holds: a kind kept is not noted. Copies nothing.
void NoteDamagedTiffTags(const uint8_t* bytes, size_t size, const ImageMetadata& kept,
                         std::vector<std::string>* notes);

// An encoded file whose first directory is copied to its end with the profile, XMP and the
// orientation (1 ... 8) added, replacing any the encoder wrote; the header then points to the
// copy, and every other byte stays where it was. Fails, with the reason, when memory cannot be
// had, the bytes are no TIFF, the file would pass the 4 GiB that a TIFF's offsets can reach, or
// the copy would hold more entries than a directory can count (65535).
HostStatus AddTiffMetadataTags(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                               std::vector<uint8_t>* file);

struct ExifDirectories;

// The EXIF block made of a classic TIFF file's directories: IFD0's entries that are not the
// file's own (the orientation among them), the EXIF and GPS directories, into the decoded
// metadata, with notes for what is left out. A file with none of them but the orientation has
// none. (A BigTIFF's are the caller's to name.)
void ReadTiffExif(const uint8_t* bytes, size_t size, DecodedImage* decoded);

// The directories of an EXIF block that go into a TIFF file, with a note for each kind of entry
// left out. 0 when there is nothing to add: no block, a damaged one, or one that holds nothing
// but the orientation (which the file's own tag carries).
int ExifForTiff(const std::vector<uint8_t>& block, ExifDirectories* directories,
                std::vector<std::string>* notes);

// The directories added to a written file; 0, with the file as it was, when memory or the
// 4 GB that offsets reach run out.
int AddExifDirectories(std::vector<uint8_t>* file, const ExifDirectories& exif);

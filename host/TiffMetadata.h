// A TIFF's metadata tags on the file's own bytes, for codecs that do not carry them: the ICC
// profile (tag 34675), XMP (tag 700) and the orientation (tag 274) of the first directory, read
// from a file, and added to an encoder's file by a new first directory at its end.
#pragma once

#include "ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The orientation tag of the first directory, as stored; 1 when there is none.
int32_t TiffTagsOrientation(const uint8_t* bytes, size_t size);

// The first directory's profile and XMP into the decoded metadata, and its orientation as
// stored. A tag whose value lies outside the file is dropped with a note; a directory that
// points to EXIF gets the note that EXIF is not carried. 0 when memory cannot be had.
int ReadTiffMetadataTags(const uint8_t* bytes, size_t size, DecodedImage* decoded);

// An encoded file whose first directory is copied to its end with the profile, XMP and the
// orientation (1 ... 8) added, replacing any the encoder wrote; the header then points to the
// copy, and every other byte stays where it was. 0 when memory cannot be had, the bytes are no
// TIFF, or the file would pass the 4 GiB that a TIFF's offsets can reach.
int AddTiffMetadataTags(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                        std::vector<uint8_t>* file);

// The orientation tag of an EXIF blob's first directory, read and set on the blob's bytes alone,
// for the host's readers and savers and for the page, which resets it in the JPEG it saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The orientation tag of IFD0 in an EXIF blob (a TIFF structure): its value as stored, or 0
// when the blob is damaged or has no such tag.
int32_t ReadExifOrientation(const std::vector<uint8_t>& exif);

// The orientation a file's EXIF states: the tag's value as stored (0 and values past 8 too, for
// the caller to note), or 1 when the blob has no such tag or is damaged.
int32_t OrientationOfExif(const std::vector<uint8_t>& exif);

// Overwrites the value of an existing orientation tag in place; every other byte stays. 1 when
// the tag was there. The form on bytes of the caller's own allocates nothing.
int SetExifOrientation(std::vector<uint8_t>* exif, int32_t orientation);
int SetExifOrientation(uint8_t* exif, size_t size, int32_t orientation);

// A minimal EXIF blob holding nothing but this orientation (for formats that keep orientation
// only inside EXIF, when the source had it as a tag of its own).
std::vector<uint8_t> MakeOrientationExif(int32_t orientation);

// Unlinks IFD1, the thumbnail's directory, by zeroing IFD0's link to it; every other byte
// stays. 1 when there was one.
int UnlinkExifThumbnail(std::vector<uint8_t>* exif);

// The EXIF orientation: reading and resetting the tag inside EXIF and XMP blobs, and turning a
// decoded image upright, so that the plug-in works on the picture as the user sees it.
// HostCommands calls OrientUpright after decoding; the savers write what the metadata says.
#pragma once

#include "image/Image.h"
#include "system/HostStatus.h"

#include <cstdint>
#include <string>
#include <vector>

// The orientation tag of IFD0 in an EXIF blob (a TIFF structure): its value as stored, or 0
// when the blob is damaged or has no such tag.
int32_t ReadExifOrientation(const std::vector<uint8_t>& exif);

// The orientation a file's EXIF states: the tag's value as stored (0 and values past 8 too, for
// the caller to note), or 1 when the blob has no such tag or is damaged.
int32_t OrientationOfExif(const std::vector<uint8_t>& exif);

// Overwrites the value of an existing orientation tag in place; every other byte stays. 1 when
// the tag was there.
int SetExifOrientation(std::vector<uint8_t>* exif, int32_t orientation);

// A minimal EXIF blob holding nothing but this orientation (for formats that keep orientation
// only inside EXIF, when the source had it as a tag of its own).
std::vector<uint8_t> MakeOrientationExif(int32_t orientation);

// Overwrites every whole-number value of XMP's tiff:Orientation (attribute or element form,
// under any prefix bound to the TIFF namespace) with this one; nothing else in the packet
// changes. 1 when one was found.
int SetXmpOrientation(std::vector<uint8_t>* xmp, int32_t orientation);

// Where stored pixel (x, y) of a width x height image ends up when orientation o (1 ... 8) is
// applied; the upright image is height x width for o = 5 ... 8. The plain form of each case.
void UprightPosition(int32_t orientation, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t* uprightX, int32_t* uprightY);

// Turns the image upright for orientation 2 ... 8 (1 and anything else leave it as it is).
// Mirrors and the half turn work in place; the quarter turns need one more image's worth of
// memory for a moment. 0 when that cannot be had.
int TurnImageUpright(HostImage* image, int32_t orientation);

// The whole step for a decoded file: turns it upright by its stored orientation and resets the
// orientation to 1 in the metadata (EXIF's tag, and XMP's when the picture was turned). An
// orientation outside 1 ... 8 is taken as 1 and noted; one that only XMP states is not applied
// and stays. A turned photo's EXIF thumbnail (IFD1) is unlinked, with a note. Out of memory
// when the turn cannot be had.
HostStatus OrientUpright(DecodedImage* decoded);

// Only the note for an orientation outside 1 ... 8, for runs that keep the stored orientation.
void NoteOrientationOutOfRange(DecodedImage* decoded);

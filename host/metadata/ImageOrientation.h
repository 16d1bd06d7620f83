// The EXIF orientation: resetting the tag inside XMP packets (EXIF's own is ExifOrientation.h's),
// and turning a decoded image upright, so that the plug-in works on the picture as the user sees
// it. HostCommands calls OrientUpright after decoding; the savers write what the metadata says.
#pragma once

#include "image/Image.h"
#include "system/HostStatus.h"

#include <cstdint>
#include <string>
#include <vector>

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

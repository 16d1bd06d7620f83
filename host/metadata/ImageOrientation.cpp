// XMP's orientation and the turns that bring a decoded image upright.
#include "metadata/ImageOrientation.h"

#include "metadata/ExifOrientation.h"
#include "metadata/ImageResolution.h"
#include "metadata/XmpPacket.h"
#include "system/HostMemory.h"

#include <cstring>
#include <utility>

namespace {
int OrientationInRange(int32_t orientation) {
    return orientation >= 1 && orientation <= 8;
}

// Every pixel is moved whole: `pixel` bytes, whatever its samples' width.
void MirrorRowsInPlace(HostImage* image) {
    size_t channels = PixelBytes(*image);
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = image->pixels.data() + size_t(y) * size_t(image->width) * channels;
        for (int32_t left = 0, right = image->width - 1; left < right; ++left, --right)
            for (size_t k = 0; k < channels; ++k)
                std::swap(row[size_t(left) * channels + k], row[size_t(right) * channels + k]);
    }
}

void FlipRowOrderInPlace(HostImage* image) {
    size_t stride = RowBytes(*image);
    for (int32_t top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image->pixels.begin() + long(size_t(top) * stride),
                         image->pixels.begin() + long(size_t(top + 1) * stride),
                         image->pixels.begin() + long(size_t(bottom) * stride));
}
} // namespace

int SetXmpOrientation(std::vector<uint8_t>* xmp, int32_t orientation) {
    std::vector<XmpValueSpan> values = FindXmpProperty(*xmp, kXmpTiffNamespace, "Orientation");
    std::string digits = std::to_string(orientation);
    int found = 0;
    // From the last, so that a value of another length leaves the earlier places where they are.
    for (size_t i = values.size(); i-- > 0;) {
        const XmpValueSpan& value = values[i];
        int number = value.end > value.begin;
        for (size_t at = value.begin; at < value.end; ++at)
            number = number && (*xmp)[at] >= '0' && (*xmp)[at] <= '9';
        if (!number)
            continue;
        xmp->erase(xmp->begin() + long(value.begin), xmp->begin() + long(value.end));
        xmp->insert(xmp->begin() + long(value.begin), digits.begin(), digits.end());
        found = 1;
    }
    return found;
}

void UprightPosition(int32_t orientation, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t* uprightX, int32_t* uprightY) {
    switch (orientation) {
    case 2: // mirrored left to right
        *uprightX = width - 1 - x, *uprightY = y;
        break;
    case 3: // turned half round
        *uprightX = width - 1 - x, *uprightY = height - 1 - y;
        break;
    case 4: // mirrored top to bottom
        *uprightX = x, *uprightY = height - 1 - y;
        break;
    case 5: // mirrored about the diagonal from top left
        *uprightX = y, *uprightY = x;
        break;
    case 6: // stored a quarter turn anticlockwise: turned clockwise to be upright
        *uprightX = height - 1 - y, *uprightY = x;
        break;
    case 7: // mirrored about the diagonal from top right
        *uprightX = height - 1 - y, *uprightY = width - 1 - x;
        break;
    case 8: // stored a quarter turn clockwise: turned anticlockwise to be upright
        *uprightX = y, *uprightY = width - 1 - x;
        break;
    default:
        *uprightX = x, *uprightY = y;
        break;
    }
}

int TurnImageUpright(HostImage* image, int32_t orientation) {
    switch (orientation) {
    case 2:
        MirrorRowsInPlace(image);
        return 1;
    case 3:
        MirrorRowsInPlace(image);
        FlipRowOrderInPlace(image);
        return 1;
    case 4:
        FlipRowOrderInPlace(image);
        return 1;
    case 5:
    case 6:
    case 7:
    case 8:
        break;
    default:
        return 1;
    }
    int32_t width = image->width, height = image->height;
    size_t channels = PixelBytes(*image);
    std::vector<uint8_t> turned;
    if (!ResizeBytes(&turned, image->pixels.size()))
        return 0;
    // The upright image is height pixels wide; each stored pixel goes straight to its place.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image->pixels.data() + size_t(y) * size_t(width) * channels;
        for (int32_t x = 0; x < width; ++x) {
            int32_t uprightX, uprightY;
            UprightPosition(orientation, width, height, x, y, &uprightX, &uprightY);
            std::memcpy(&turned[(size_t(uprightY) * size_t(height) + size_t(uprightX)) * channels],
                        row + size_t(x) * channels, channels);
        }
    }
    image->pixels.swap(turned);
    image->width = height;
    image->height = width;
    return 1;
}

void NoteOrientationOutOfRange(DecodedImage* decoded) {
    int32_t orientation = decoded->metadata.orientation;
    if (!OrientationInRange(orientation))
        decoded->notes.push_back("orientation " + std::to_string(orientation) +
                                 " is outside 1 to 8; taken as 1 (as stored)");
}

HostStatus OrientUpright(DecodedImage* decoded) {
    NoteOrientationOutOfRange(decoded);
    ImageMetadata& metadata = decoded->metadata;
    if (OrientationInRange(metadata.orientation) &&
        !TurnImageUpright(&decoded->image, metadata.orientation))
        return OutOfMemoryStatus();
    // XMP's orientation is the file's own only when EXIF (or TIFF's tag) turned the picture;
    // one that XMP alone states, or one beside an upright EXIF, is left as stored.
    if (OrientationInRange(metadata.orientation) && metadata.orientation != 1) {
        SetXmpOrientation(&metadata.blobs[kMetadataXmp], 1);
        // The thumbnail shows the photo as stored; beside the upright photo it would mislead.
        if (UnlinkExifThumbnail(&metadata.blobs[kMetadataExif]))
            decoded->notes.push_back("EXIF thumbnail dropped (it shows the photo as stored, not "
                                     "upright)");
        metadata.resolution = TurnedResolution(metadata.resolution, metadata.orientation);
    }
    metadata.orientation = 1;
    if (ReadExifOrientation(metadata.blobs[kMetadataExif]) != 1)
        SetExifOrientation(&metadata.blobs[kMetadataExif], 1);
    return DoneStatus();
}

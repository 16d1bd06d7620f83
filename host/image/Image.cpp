// The names of the formats, channel layouts and metadata kinds, as messages show them.
#include "image/Image.h"

// Maps formats, channel counts and metadata kinds to fixed words for messages. Each function
// returns a string literal, so the pointer is never null, stays valid for the whole run and must
// not be freed. Values without a case, such as kImageFormatNone or kMetadataKindCount, get the
// fallback word.
const char* ImageFormatName(ImageFormat format) {
    switch (format) {
    case kImageFormatPng:
        return "PNG";
    case kImageFormatJpeg:
        return "JPEG";
    case kImageFormatBmp:
        return "BMP";
    case kImageFormatTga:
        return "TGA";
    case kImageFormatTiff:
        return "TIFF";
    case kImageFormatWebp:
        return "WebP";
    case kImageFormatSystem:
        return "system-decoded";
    default:
        return "unknown";
    }
}

const char* ChannelLayoutName(int32_t channels) {
    switch (channels) {
    case 1:
        return "grey";
    case 2:
        return "grey with alpha";
    case 3:
        return "RGB";
    case 4:
        return "RGB with alpha";
    // The count is a plain integer, so 0 or 5 ends here.
    default:
        return "unknown layout";
    }
}

const char* MetadataKindName(MetadataKind kind) {
    switch (kind) {
    case kMetadataIccProfile:
        return "ICC profile";
    case kMetadataExif:
        return "EXIF";
    case kMetadataXmp:
        return "XMP";
    default:
        return "metadata";
    }
}

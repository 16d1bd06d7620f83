// A JPEG's metadata segments, the same in every build: EXIF and XMP in APP1, the ICC profile in
// APP2 "ICC_PROFILE" chunks. Read from the segments a decoder saw, made for an encoder, and
// found in or spliced into an encoded file's bytes where the codec itself does not carry them.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One marker segment: its marker (0xE1 for APP1) and its payload, after the two length bytes.
struct JpegSegment {
    uint8_t marker;
    const uint8_t* data;
    size_t size;
};

// A segment made for an encoder, holding its own payload.
struct JpegSegmentBytes {
    uint8_t marker;
    std::vector<uint8_t> payload;
};

// The APP1, APP2, APP13 (IPTC) and comment segments of a file, in file order, up to its first
// scan. The walk stops
// where the file's structure breaks, keeping what came before (the decoder names the damage).
std::vector<JpegSegment> ListJpegMetadataSegments(const uint8_t* bytes, size_t size);

// The orientation the EXIF segment states: 1 when there is none or it is damaged.
int32_t JpegSegmentsOrientation(const std::vector<JpegSegment>& segments);

// The first EXIF and XMP segments (the XMP completed by the extended XMP it names) and the
// profile assembled from its numbered chunks, into the decoded metadata with its orientation;
// a profile whose chunks do not fit, or extended XMP that does not, is dropped and noted.
void ReadJpegMetadataSegments(const std::vector<JpegSegment>& segments, DecodedImage* decoded);

// The segments that carry the metadata: EXIF, XMP (a long packet as extended XMP, see
// JpegMarkers.h), then the profile's chunks. What is larger than the segments can hold is left
// out with a note. 0 when memory cannot be had.
int MakeJpegMetadataSegments(const ImageMetadata& metadata, std::vector<JpegSegmentBytes>* segments,
                             std::vector<std::string>* notes);

// An encoded file with the segments put in after SOI and the encoder's JFIF APP0, and without
// any metadata segment of the kinds the segments carry that the encoder wrote itself (so none
// appears twice). 0 when memory cannot be had or the bytes are no JPEG.
int SpliceJpegSegments(const uint8_t* encoded, size_t size,
                       const std::vector<JpegSegmentBytes>& segments, std::vector<uint8_t>* file);

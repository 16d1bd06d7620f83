// JPEG metadata segments: reading them from a segment list, making them for an encoder, and
// walking and splicing an encoded file's bytes.
#include "metadata/JpegMetadata.h"

#include "bytes/FormatSignatures.h"
#include "bytes/JpegSegments.h"
#include "metadata/ExifBlob.h"
#include "metadata/ExifOrientation.h"
#include "metadata/JpegMarkers.h"
#include "system/HostMemory.h"

#include <algorithm>
#include <cstring>

namespace {
// Carries metadata between a JPEG's marker segments and ImageMetadata, in both directions. For
// reading, ListJpegMetadataSegments yields views into the file's bytes, which must outlive the
// list, and ReadJpegMetadataSegments copies the metadata out of them. For writing,
// MakeJpegMetadataSegments builds segments that own their payloads, and SpliceJpegSegments puts
// such segments into an already encoded file. The splice sorts old and new segments alike with
// KindOfSegment, so that a new kind replaces the encoder's own.
constexpr size_t kIccChunkLimit = kJpegSegmentPayloadLimit - kJpegIccChunkHeader;
constexpr uint8_t kIptcSegment = 0xED, kComment = 0xFE; // APP13 and COM

int IsExifSegment(const JpegSegment& segment) {
    return IsJpegExifSegment(segment.marker, segment.data, segment.size);
}

int IsXmpSegment(const JpegSegment& segment) {
    return segment.marker == kJpegApp1 && segment.size >= sizeof kJpegXmpSignature &&
           std::memcmp(segment.data, kJpegXmpSignature, sizeof kJpegXmpSignature) == 0;
}

int IsExtendedXmpSegment(const JpegSegment& segment) {
    return segment.marker == kJpegApp1 && segment.size >= sizeof kJpegExtendedXmpSignature &&
           std::memcmp(segment.data, kJpegExtendedXmpSignature, sizeof kJpegExtendedXmpSignature) ==
               0;
}

int IsIccSegment(const JpegSegment& segment) {
    return IsJpegIccSegment(segment.marker, segment.data, segment.size);
}

// The kind of metadata a segment carries; kMetadataKindCount for any other segment.
MetadataKind KindOfSegment(const JpegSegment& segment) {
    if (IsExifSegment(segment))
        return kMetadataExif;
    // Extended chunks count as XMP too, so splicing in new XMP also removes extended chunks
    // belonging to the packet it replaces.
    if (IsXmpSegment(segment) || IsExtendedXmpSegment(segment))
        return kMetadataXmp;
    if (IsIccSegment(segment))
        return kMetadataIccProfile;
    return kMetadataKindCount;
}

// The profile's chunks in the order their numbers give; a missing, repeated or inconsistent
// chunk makes the profile unusable, which the caller notes.
int AssembleIccProfile(const std::vector<JpegSegment>& segments, std::vector<uint8_t>* profile,
                       int* damaged) {
    // Indexed by chunk number, a single byte from 1 up, so 256 slots hold any number and slot 0
    // stays empty. The pointers refer into the caller's list.
    const JpegSegment* chunks[256] = {};
    int count = 0;
    for (const JpegSegment& segment : segments) {
        if (!IsIccSegment(segment))
            continue;
        int number = segment.data[kJpegIccChunkHeader - 2],
            total = segment.data[kJpegIccChunkHeader - 1];
        // The first chunk's total binds the rest: after "1 of 3", a "2 of 4" or a second "1 of 3"
        // makes the profile damaged.
        if (number == 0 || total == 0 || number > total || (count != 0 && total != count) ||
            chunks[number] != nullptr) {
            *damaged = 1;
            return 0;
        }
        count = total;
        chunks[number] = &segment;
    }
    // No chunks at all is not damage: the result is 0 with the flag left alone, so the caller
    // writes no note.
    if (count == 0)
        return 0;
    for (int number = 1; number <= count; ++number) {
        if (chunks[number] == nullptr) {
            *damaged = 1;
            return 0;
        }
    }
    // Copying starts only once every number is known to be present, so a damaged profile leaves
    // the output untouched. Chunks stored as 2, 1 come out as 1, 2.
    for (int number = 1; number <= count; ++number)
        profile->insert(profile->end(), chunks[number]->data + kJpegIccChunkHeader,
                        chunks[number]->data + chunks[number]->size);
    return 1;
}

// A segment of a marker, a header and a part of a blob; 0 when memory cannot be had.
int AddSegment(uint8_t marker, const void* header, size_t headerSize, const uint8_t* part,
               size_t partSize, std::vector<JpegSegmentBytes>* segments) {
    JpegSegmentBytes segment{marker, {}};
    if (!ResizeBytes(&segment.payload, headerSize + partSize))
        return 0;
    std::memcpy(segment.payload.data(), header, headerSize);
    // Callers with a ready-made payload pass a null part of size 0, and memcpy must not be given a
    // null pointer even for no bytes.
    if (partSize > 0)
        std::memcpy(segment.payload.data() + headerSize, part, partSize);
    // Growing the list can throw; the exception becomes the same 0 as a failed resize.
    try {
        segments->push_back(std::move(segment));
    } catch (...) {
        return 0;
    }
    return 1;
}

} // namespace

std::vector<JpegSegment> ListJpegMetadataSegments(const uint8_t* bytes, size_t size) {
    std::vector<JpegSegment> segments;
    if (!HasJpegStartOfImage(bytes, size))
        return segments;
    WalkJpegHeaderSegments(bytes, size, [&](const JpegMarker& marker) {
        uint8_t code = marker.code;
        // The marker's two bytes and the length's two come before the payload, and the length
        // counts itself: a length of 16 means 14 payload bytes from start + 4.
        if (code == kJpegApp1 || code == kJpegApp2 || code == kIptcSegment || code == kComment)
            segments.push_back(JpegSegment{code, bytes + marker.start + 4, marker.length - 2});
        return 1;
    });
    return segments;
}

int32_t JpegSegmentsOrientation(const std::vector<JpegSegment>& segments) {
    for (const JpegSegment& segment : segments) {
        if (!IsExifSegment(segment))
            continue;
        // The first EXIF segment decides, even when it is damaged; later ones are not consulted.
        return OrientationOfExif(ExifWithoutPrefix(segment.data, segment.size));
    }
    return 1;
}

void ReadJpegMetadataSegments(const std::vector<JpegSegment>& segments, DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    std::vector<JpegPayload> xmp;
    metadata.comments.clear();
    int iptc = 0;
    for (const JpegSegment& segment : segments) {
        iptc |= segment.marker == kIptcSegment;
        // The order of the tests matters, as EXIF and XMP share APP1. A further EXIF segment falls
        // through to the XMP list, where its signature matches neither XMP form and it is passed
        // over. APP2 matches no branch here, since AssembleIccProfile goes through the list
        // itself.
        if (segment.marker == kComment)
            metadata.comments.emplace_back(segment.data, segment.data + segment.size);
        else if (metadata.blobs[kMetadataExif].empty() && IsExifSegment(segment))
            metadata.blobs[kMetadataExif] = ExifWithoutPrefix(segment.data, segment.size);
        else if (segment.marker == kJpegApp1)
            xmp.push_back(JpegPayload{segment.data, segment.size});
    }
    // The standard packet, completed by the extended XMP it names.
    metadata.blobs[kMetadataXmp] = XmpFromJpegSegments(xmp, &decoded->notes);
    int damaged = 0;
    AssembleIccProfile(segments, &metadata.blobs[kMetadataIccProfile], &damaged);
    if (damaged)
        decoded->notes.push_back("damaged ICC profile dropped (its APP2 chunks do not fit)");
    if (iptc)
        decoded->notes.push_back("IPTC (APP13) dropped (it is not carried)");
    // Read from the stored blob, so this has to follow the loop that fills it.
    metadata.orientation = OrientationOfExif(metadata.blobs[kMetadataExif]);
}

int MakeJpegMetadataSegments(const ImageMetadata& metadata, std::vector<JpegSegmentBytes>* segments,
                             std::vector<std::string>* notes) {
    const std::vector<uint8_t>& exif = metadata.blobs[kMetadataExif];
    if (!exif.empty()) {
        // The 6 bytes are the "Exif" prefix and its two zeros, which leaves 65527 bytes for the
        // blob.
        if (exif.size() + 6 > kJpegSegmentPayloadLimit)
            notes->push_back("EXIF dropped (larger than a JPEG segment holds)");
        else if (!AddSegment(kJpegApp1, "Exif\0\0", 6, exif.data(), exif.size(), segments))
            return 0;
    }
    // XMP too long for its segment goes on in extended XMP segments.
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    if (!xmp.empty()) {
        std::vector<std::vector<uint8_t>> payloads;
        try {
            payloads = XmpSegmentPayloads(xmp);
        } catch (...) {
            return 0;
        }
        // These payloads already begin with their namespace, so each goes in whole as the header,
        // with no part after it.
        for (const std::vector<uint8_t>& payload : payloads)
            if (!AddSegment(kJpegApp1, payload.data(), payload.size(), nullptr, 0, segments))
                return 0;
    }
    for (const std::vector<uint8_t>& comment : metadata.comments)
        if (!AddSegment(kComment, comment.data(), comment.size(), nullptr, 0, segments))
            return 0;
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    // Rounded up: one byte over the limit gives two chunks, the second holding that byte, while an
    // empty profile gives none and skips the loop.
    size_t chunks = (icc.size() + kIccChunkLimit - 1) / kIccChunkLimit;
    // Number and total are one byte each. Success is still returned, so the segments already made
    // are kept.
    if (chunks > 255) {
        notes->push_back("ICC profile dropped (larger than 255 JPEG segments hold)");
        return 1;
    }
    for (size_t number = 1; number <= chunks; ++number) {
        size_t start = (number - 1) * kIccChunkLimit;
        size_t length = std::min(kIccChunkLimit, icc.size() - start);
        uint8_t header[kJpegIccChunkHeader];
        std::memcpy(header, kJpegIccSignature, sizeof kJpegIccSignature);
        header[kJpegIccChunkHeader - 2] = uint8_t(number);
        header[kJpegIccChunkHeader - 1] = uint8_t(chunks);
        if (!AddSegment(kJpegApp2, header, kJpegIccChunkHeader, icc.data() + start, length,
                        segments))
            return 0;
    }
    return 1;
}

int SpliceJpegSegments(const uint8_t* encoded, size_t size,
                       const std::vector<JpegSegmentBytes>& segments, std::vector<uint8_t>* file) {
    file->clear();
    if (!HasJpegStartOfImage(encoded, size))
        return 0;
    // Index kMetadataKindCount stands for every other segment, which is never dropped.
    int carried[kMetadataKindCount + 1] = {};
    size_t added = 0;
    for (const JpegSegmentBytes& segment : segments) {
        // Marks the kinds being brought in. With only an ICC profile in the list, the encoder's
        // ICC chunks are dropped below and its EXIF stays.
        carried[KindOfSegment({segment.marker, segment.payload.data(), segment.payload.size()})] =
            1;
        added += 4 + segment.payload.size();
    }
    // A new comment segment also lands on this index; without the reset it would make the splice
    // drop every segment of no known kind.
    carried[kMetadataKindCount] = 0;
    // An upper bound, since dropped segments only make the result shorter.
    if (!ReserveEncodedBytes(file, size + added))
        return 0;
    auto append = [&](const uint8_t* bytes, size_t count) {
        file->insert(file->end(), bytes, bytes + count);
    };
    SpliceJpegSegmentBytes(
        encoded, size,
        [&](const JpegMarker& marker) {
            return carried[KindOfSegment(
                {marker.code, encoded + marker.start + 4, marker.length - 2})];
        },
        [&]() {
            for (const JpegSegmentBytes& segment : segments) {
                // The length field counts its own two bytes and is written high byte first: a
                // payload of 300 gives 302, stored as 0x01 0x2E.
                size_t length = segment.payload.size() + 2;
                const uint8_t head[4] = {0xFF, segment.marker, uint8_t(length >> 8),
                                         uint8_t(length)};
                append(head, 4);
                append(segment.payload.data(), segment.payload.size());
            }
        },
        append);
    return 1;
}

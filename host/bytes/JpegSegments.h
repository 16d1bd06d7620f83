// A JPEG file's segments before its first scan, where the metadata lives: walked, the profile's
// chunks told apart, and new segments spliced in. One splice for the host's savers and for the
// page, which carries a photo's EXIF and colour profile into the JPEG it saves.
#pragma once

#include "bytes/JpegMarkerWalk.h"

#include <cstddef>
#include <cstdint>

constexpr uint8_t kJpegApp0 = 0xE0, kJpegApp1 = 0xE1, kJpegApp2 = 0xE2;

// Calls visit(marker), which returns 1 to go on, for each whole segment with a length before
// the first scan, in file order. The walk stops at the first scan, at a marker that stands
// alone, where the structure breaks or where the bytes end. 1 when it stopped inside the bytes,
// 0 when they ended first (a segment runs past them, or no scan came).
template <typename Visit>
int WalkJpegHeaderSegments(const uint8_t* bytes, size_t size, Visit visit) {
    int cut = 0;
    JpegWalkEnd end = WalkJpegMarkers(bytes, size, 0, [&](const JpegMarker& marker) {
        if (JpegMarkerStandsAlone(marker.code) || marker.code == kJpegStartOfScan)
            return 0;
        if (!marker.whole) {
            cut = 1;
            return 0;
        }
        return visit(marker) ? 1 : 0;
    });
    return !cut && end != kJpegWalkCut;
}

// An APP2 payload that is a chunk of an ICC profile: "ICC_PROFILE", a zero, the chunk's number
// and the count of chunks, then its part of the profile.
extern const char kJpegIccSignature[12];
constexpr size_t kJpegIccChunkHeader = sizeof kJpegIccSignature + 2;
int IsJpegIccChunk(const uint8_t* payload, size_t size);
// A segment (its marker's code and payload) that is such a chunk: APP2 with that header.
int IsJpegIccSegment(uint8_t code, const uint8_t* payload, size_t size);

// An encoded JPEG with segments put in after SOI and a JFIF APP0 right after it (which must stay
// first), and without the segments before the first scan that drop(marker) takes: emit(bytes,
// count) receives the result's pieces in order, and insert() is called where the new segments
// go. A leading APP0 is never dropped. The caller has checked the SOI.
template <typename Drop, typename Insert, typename Emit>
void SpliceJpegSegmentBytes(const uint8_t* encoded, size_t size, Drop drop, Insert insert,
                            Emit emit) {
    size_t insertAt = 2, copied = 0;
    int inserted = 0;
    auto putInserted = [&]() {
        emit(encoded, insertAt);
        copied = insertAt;
        insert();
        inserted = 1;
    };
    WalkJpegHeaderSegments(encoded, size, [&](const JpegMarker& marker) {
        if (!inserted && marker.code == kJpegApp0 && marker.start == insertAt) {
            insertAt = marker.end;
            return 1;
        }
        if (!inserted)
            putInserted();
        if (drop(marker)) {
            emit(encoded + copied, marker.start - copied);
            copied = marker.end;
        }
        return 1;
    });
    if (!inserted)
        putInserted();
    emit(encoded + copied, size - copied);
}

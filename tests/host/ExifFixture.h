// A camera-like EXIF block laid out by hand, independently of the host's own layout: values
// first, then the GPS, interoperability and EXIF directories, IFD0 last, and a thumbnail in
// IFD1. In either byte order, with the entries each directory holds.
#pragma once

#include "metadata/ExifDirectories.h"

#include <cstdint>
#include <string>
#include <vector>

struct ExifFixture {
    std::vector<uint8_t> block;
    ExifDirectories directories; // as the block holds them, sorted by tag, pointers aside
};

ExifFixture MakeCameraExif(int bigEndian, uint16_t orientation);

// A small EXIF blob of one byte order: IFD0 with a Make entry and the orientation (one SHORT).
std::vector<uint8_t> MakeOrientedExif(int bigEndian, int32_t orientation);

// The directories with only the entries a TIFF file carries: IFD0 without the TIFF file's own
// entries, the EXIF directory without the MakerNote, no thumbnail.
ExifDirectories CarriedThroughTiff(ExifDirectories directories);

// Test expectations: the same entries (tag, type, count, value bytes) in each directory.
void ExpectSameEntries(const std::vector<TiffEntry>& got, const std::vector<TiffEntry>& want,
                       const std::string& what);
void ExpectSameDirectories(const ExifDirectories& got, const ExifDirectories& want,
                           const std::string& what);
// The same for an EXIF block, which must read as directories.
void ExpectExifBlockHolds(const std::vector<uint8_t>& block, const ExifDirectories& want,
                          const std::string& what);

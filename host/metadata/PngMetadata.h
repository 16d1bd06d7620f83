// A PNG's metadata chunks on the file's own bytes, for codecs that do not carry them: the ICC
// profile (iCCP), EXIF (eXIf) and XMP (iTXt "XML:com.adobe.xmp") read from a file, and put into
// an encoder's file after IHDR, each chunk with its checksum.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The orientation the eXIf chunk states: 1 when there is none or it is damaged.
int32_t PngChunksOrientation(const uint8_t* bytes, size_t size);

// 1 when the file has an XMP chunk (iTXt "XML:com.adobe.xmp"), damaged or not.
int HasPngXmpChunk(const uint8_t* bytes, size_t size);

// The file without its ancillary chunks that hold, or inflate to, more than 16 MB less
// `margin` bytes (a profile, XMP, a text), with a note for each; 0 when there are none, so
// the file can be read as it is, or when memory cannot be had (*outOfMemory then 1).
int DropOversizedPngChunks(const uint8_t* bytes, size_t size, size_t margin,
                           std::vector<uint8_t>* kept, std::vector<std::string>* notes,
                           int* outOfMemory);

// The first profile, EXIF and XMP chunks into the decoded metadata, with its orientation. A
// chunk whose checksum or contents are damaged, or that holds more than 16 MB, is dropped and
// noted. 0 when memory cannot be had.
int ReadPngMetadataChunks(const uint8_t* bytes, size_t size, DecodedImage* decoded);

// An encoded file with chunks for the metadata put in after IHDR (the profile compressed at
// this deflate level, 0 ... 9), and without the encoder's own chunks of those kinds (nor its
// sRGB, which a profile replaces). A blob PNG cannot take is left out with a note. 0 when
// memory cannot be had or the bytes are no PNG.
int SplicePngMetadata(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                      int32_t compression, std::vector<uint8_t>* file,
                      std::vector<std::string>* notes);

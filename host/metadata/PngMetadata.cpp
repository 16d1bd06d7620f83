// PNG metadata chunks read from and spliced into a file's bytes, compressed with zlib.
#include "metadata/PngMetadata.h"

#include "bytes/ByteOrder.h"
#include "bytes/PngChunks.h"
#include "bytes/TiffStructure.h"
#include "metadata/ExifBlob.h"
#include "metadata/ExifOrientation.h"
#include "system/HostMemory.h"

#include <cstring>
#include <utility>
#include <zlib.h>

namespace {
const char kXmpKeyword[] = "XML:com.adobe.xmp";
const char kProfileName[] = "ICC profile";
// A metadata chunk, or what its compressed text inflates to, larger than this is not kept (an
// ICC profile or XMP packet of a real photograph is well below it).
constexpr size_t kChunkSizeLimit = size_t{16} << 20;
// PNG's own limit on a chunk's length.
constexpr size_t kChunkLengthLimit = 0x7FFFFFFF;

// Checked only for the chunks read, so that the image data is never run through the checksum.
// A chunk longer than PNG allows is damaged (and its length would not fit zlib's count).
int ChecksumFits(const PngChunk& chunk) {
    if (chunk.length > kChunkLengthLimit)
        return 0;
    uLong crc = crc32(0L, chunk.data - 4, uInt(chunk.length + 4));
    return BigEndian32(chunk.data + chunk.length) == uint32_t(crc);
}

voidpf ObtainForZlib(voidpf, uInt items, uInt size) {
    return ObtainClearedHostMemory(items, size);
}

void ReleaseForZlib(voidpf, voidpf block) {
    ReleaseHostMemory(block);
}

// Readies a zlib stream over the bytes, its memory from the host's allocator. 0 when memory for
// it cannot be had.
int StartInflating(z_stream* stream, const uint8_t* bytes, size_t size) {
    stream->zalloc = ObtainForZlib;
    stream->zfree = ReleaseForZlib;
    if (inflateInit(stream) != Z_OK)
        return 0;
    stream->next_in = const_cast<Bytef*>(bytes);
    stream->avail_in = uInt(size);
    return 1;
}

// Inflates a zlib stream whole. 0 when it is damaged, ends early or inflates to more than the
// limit (*tooLarge then 1), or when memory cannot be had (*outOfMemory then 1).
int InflateAll(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out, int* tooLarge,
               int* outOfMemory) {
    z_stream stream{};
    if (!StartInflating(&stream, bytes, size)) {
        *outOfMemory = 1;
        return 0;
    }
    size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (produced == out->size()) {
            size_t grown = out->size() < 4096 ? 4096 : out->size() * 2;
            if (produced >= kChunkSizeLimit) {
                *tooLarge = 1;
                break;
            }
            if (grown > kChunkSizeLimit)
                grown = kChunkSizeLimit;
            if (!ResizeBytes(out, grown)) {
                *outOfMemory = 1;
                break;
            }
        }
        stream.next_out = out->data() + produced;
        stream.avail_out = uInt(out->size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = out->size() - stream.avail_out;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the stream ends before its end
        if (result == Z_MEM_ERROR)
            *outOfMemory = 1;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return 0;
    out->resize(produced);
    return 1;
}

// The keyword a chunk's data starts with (1 to 79 bytes, then a zero); the offset past its zero,
// or 0 when there is none.
size_t PastKeyword(const PngChunk& chunk, const char* keyword) {
    size_t length = std::strlen(keyword);
    if (chunk.length <= length || std::memcmp(chunk.data, keyword, length) != 0 ||
        chunk.data[length] != 0)
        return 0;
    return length + 1;
}

size_t KeywordLength(const PngChunk& chunk) {
    const void* zero = std::memchr(chunk.data, 0, chunk.length < 80 ? chunk.length : 80);
    return zero == nullptr ? 0 : size_t(static_cast<const uint8_t*>(zero) - chunk.data);
}

int IsXmpChunk(const PngChunk& chunk) {
    return std::strcmp(chunk.type, "iTXt") == 0 && PastKeyword(chunk, kXmpKeyword) != 0;
}

// What reading one chunk's blob came to.
enum ChunkReading { kChunkRead, kChunkDamaged, kChunkTooLarge, kChunkOutOfMemory };

ChunkReading Inflated(const uint8_t* bytes, size_t size, std::vector<uint8_t>* blob) {
    int tooLarge = 0, outOfMemory = 0;
    if (InflateAll(bytes, size, blob, &tooLarge, &outOfMemory))
        return kChunkRead;
    blob->clear();
    return outOfMemory ? kChunkOutOfMemory : tooLarge ? kChunkTooLarge : kChunkDamaged;
}

// iCCP: a profile name, a zero, compression method 0, the zlib stream.
ChunkReading ReadProfileChunk(const PngChunk& chunk, std::vector<uint8_t>* profile) {
    size_t name = KeywordLength(chunk);
    if (name == 0 || name + 2 > chunk.length || chunk.data[name + 1] != 0)
        return kChunkDamaged;
    return Inflated(chunk.data + name + 2, chunk.length - name - 2, profile);
}

// eXIf: a TIFF structure (a leading "Exif\0\0", which some programs write, is taken off).
ChunkReading ReadExifChunk(const PngChunk& chunk, std::vector<uint8_t>* exif) {
    *exif = ExifWithoutPrefix(chunk.data, chunk.length);
    if (HasTiffHeader(exif->data(), exif->size()))
        return kChunkRead;
    exif->clear();
    return kChunkDamaged;
}

// iTXt: the keyword, a zero, the compression flag and method, a language tag and a translated
// keyword (each ending in a zero), then the text, inflated when the flag says so.
ChunkReading ReadXmpChunk(const PngChunk& chunk, std::vector<uint8_t>* xmp) {
    size_t at = PastKeyword(chunk, kXmpKeyword);
    if (at + 2 > chunk.length)
        return kChunkDamaged;
    int compressed = chunk.data[at];
    if (compressed > 1 || chunk.data[at + 1] != 0)
        return kChunkDamaged;
    at += 2;
    for (int field = 0; field < 2; ++field) {
        const void* zero = std::memchr(chunk.data + at, 0, chunk.length - at);
        if (zero == nullptr)
            return kChunkDamaged;
        at = size_t(static_cast<const uint8_t*>(zero) - chunk.data) + 1;
    }
    if (compressed)
        return Inflated(chunk.data + at, chunk.length - at, xmp);
    xmp->assign(chunk.data + at, chunk.data + chunk.length);
    return kChunkRead;
}

// The chunk's type, data length and data with its checksum, appended to a file.
void AppendChunk(const char* type, const std::vector<uint8_t>& data, std::vector<uint8_t>* file) {
    uint8_t head[8];
    PutBigEndian32(head, uint32_t(data.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    uint8_t tail[4];
    PutBigEndian32(tail, uint32_t(crc));
    file->insert(file->end(), head, head + 8);
    file->insert(file->end(), data.begin(), data.end());
    file->insert(file->end(), tail, tail + 4);
}

// A zlib stream of the bytes at this level; 0 when memory cannot be had.
int Deflated(const std::vector<uint8_t>& raw, int32_t level, std::vector<uint8_t>* packed) {
    z_stream stream{};
    stream.zalloc = ObtainForZlib;
    stream.zfree = ReleaseForZlib;
    if (deflateInit(&stream, level < 0 ? 0 : level > 9 ? 9 : level) != Z_OK)
        return 0;
    size_t bound = deflateBound(&stream, uLong(raw.size()));
    size_t start = packed->size();
    int result = Z_MEM_ERROR;
    if (ResizeBytes(packed, start + bound)) {
        stream.next_in = const_cast<Bytef*>(raw.data());
        stream.avail_in = uInt(raw.size());
        stream.next_out = packed->data() + start;
        stream.avail_out = uInt(bound);
        result = deflate(&stream, Z_FINISH);
        packed->resize(start + bound - stream.avail_out);
    }
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// The data of the chunks for the metadata PNG can take; the notes name what it cannot.
struct MetadataChunks {
    std::vector<uint8_t> profile, exif, xmp; // each a chunk's data; empty: no such chunk
};

int MakeMetadataChunks(const ImageMetadata& metadata, int32_t compression, MetadataChunks* chunks,
                       std::vector<std::string>* notes) {
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    if (!icc.empty()) {
        chunks->profile.assign(kProfileName, kProfileName + sizeof kProfileName);
        chunks->profile.push_back(0); // compression method: deflate
        if (!Deflated(icc, compression, &chunks->profile))
            return 0;
        if (chunks->profile.size() > kChunkLengthLimit) {
            chunks->profile.clear();
            notes->push_back("ICC profile dropped (larger than a PNG chunk holds)");
        }
    }
    const std::vector<uint8_t>& exif = metadata.blobs[kMetadataExif];
    if (!exif.empty()) {
        if (!HasTiffHeader(exif.data(), exif.size()))
            notes->push_back("EXIF dropped (PNG refused it as damaged)");
        else if (exif.size() > kChunkLengthLimit)
            notes->push_back("EXIF dropped (larger than a PNG chunk holds)");
        else
            chunks->exif = exif;
    }
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    if (!xmp.empty()) {
        // A zero byte would end the text early: such a packet is no XMP.
        if (std::memchr(xmp.data(), 0, xmp.size()) != nullptr) {
            notes->push_back("XMP dropped (it holds a zero byte)");
        } else if (xmp.size() > kChunkLengthLimit - sizeof kXmpKeyword - 4) {
            notes->push_back("XMP dropped (larger than a PNG chunk holds)");
        } else {
            // The keyword and its zero, no compression, an empty language tag and translation.
            chunks->xmp.assign(kXmpKeyword, kXmpKeyword + sizeof kXmpKeyword);
            chunks->xmp.insert(chunks->xmp.end(), {0, 0, 0, 0});
            chunks->xmp.insert(chunks->xmp.end(), xmp.begin(), xmp.end());
        }
    }
    return 1;
}

// 1 when the encoder's chunk is of a kind the new chunks replace.
int IsReplaced(const PngChunk& chunk, const MetadataChunks& chunks) {
    if (!chunks.profile.empty() &&
        (std::strcmp(chunk.type, "iCCP") == 0 || std::strcmp(chunk.type, "sRGB") == 0))
        return 1;
    if (!chunks.exif.empty() && std::strcmp(chunk.type, "eXIf") == 0)
        return 1;
    return !chunks.xmp.empty() && IsXmpChunk(chunk);
}
} // namespace

int32_t PngChunksOrientation(const uint8_t* bytes, size_t size) {
    int32_t orientation = 1;
    int seen = 0;
    if (!IsPngSignature(bytes, size))
        return 1;
    WalkWholePngChunks(bytes, size, [&](const PngChunk& chunk) {
        if (seen || std::strcmp(chunk.type, "eXIf") != 0)
            return;
        seen = 1;
        std::vector<uint8_t> exif;
        if (ChecksumFits(chunk) && ReadExifChunk(chunk, &exif) == kChunkRead)
            orientation = OrientationOfExif(exif);
    });
    return orientation;
}

namespace {
// How many bytes a zlib stream inflates to, counted up to `limit` (more is reported as limit +
// 1); a damaged stream counts what came before the damage.
size_t InflatedLength(const uint8_t* bytes, size_t size, size_t limit, int* outOfMemory) {
    z_stream stream{};
    if (!StartInflating(&stream, bytes, size)) {
        *outOfMemory = 1;
        return 0;
    }
    uint8_t scratch[16384];
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= limit) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        result = inflate(&stream, Z_NO_FLUSH);
        total += sizeof scratch - stream.avail_out;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
        if (result == Z_MEM_ERROR)
            *outOfMemory = 1;
    }
    inflateEnd(&stream);
    return total > limit ? limit + 1 : total;
}

// Where a chunk's compressed stream starts, for the chunks that hold one (iCCP, zTXt, and iTXt
// with its compression flag set); 0 when it holds none.
size_t CompressedStreamStart(const PngChunk& chunk) {
    size_t keyword = KeywordLength(chunk);
    if (keyword == 0)
        return 0;
    if (std::strcmp(chunk.type, "iCCP") == 0 || std::strcmp(chunk.type, "zTXt") == 0)
        return keyword + 2 <= chunk.length ? keyword + 2 : 0;
    if (std::strcmp(chunk.type, "iTXt") != 0 || keyword + 3 > chunk.length ||
        chunk.data[keyword + 1] != 1)
        return 0;
    size_t at = keyword + 3;
    for (int field = 0; field < 2; ++field) {
        const void* zero = std::memchr(chunk.data + at, 0, chunk.length - at);
        if (zero == nullptr)
            return 0;
        at = size_t(static_cast<const uint8_t*>(zero) - chunk.data) + 1;
    }
    return at;
}

std::string OversizedChunkName(const PngChunk& chunk) {
    if (std::strcmp(chunk.type, "iCCP") == 0)
        return MetadataKindName(kMetadataIccProfile);
    if (IsXmpChunk(chunk))
        return MetadataKindName(kMetadataXmp);
    return std::string("a ") + chunk.type + " chunk";
}
} // namespace

int DropOversizedPngChunks(const uint8_t* bytes, size_t size, size_t margin,
                           std::vector<uint8_t>* kept, std::vector<std::string>* notes,
                           int* outOfMemory) {
    if (!IsPngSignature(bytes, size))
        return 0;
    size_t limit = kChunkSizeLimit - margin;
    std::vector<std::pair<size_t, size_t>> dropped; // start and end of each
    std::vector<std::string> found;
    WalkWholePngChunks(bytes, size, [&](const PngChunk& chunk) {
        int ancillary = chunk.type[0] >= 'a' && chunk.type[0] <= 'z';
        if (!ancillary || *outOfMemory)
            return;
        int oversized = chunk.length > limit;
        size_t stream = oversized ? 0 : CompressedStreamStart(chunk);
        if (stream != 0)
            oversized = InflatedLength(chunk.data + stream, chunk.length - stream, limit,
                                       outOfMemory) > limit;
        if (!oversized)
            return;
        dropped.emplace_back(chunk.start, chunk.end);
        found.push_back(OversizedChunkName(chunk) + " dropped (larger than 16 MB)");
    });
    if (dropped.empty() || *outOfMemory)
        return 0;
    size_t droppedBytes = 0;
    for (const auto& span : dropped)
        droppedBytes += span.second - span.first;
    if (!ResizeBytes(kept, size - droppedBytes)) {
        *outOfMemory = 1;
        return 0;
    }
    size_t from = 0, to = 0;
    for (const auto& span : dropped) {
        std::memcpy(kept->data() + to, bytes + from, span.first - from);
        to += span.first - from;
        from = span.second;
    }
    std::memcpy(kept->data() + to, bytes + from, size - from);
    notes->insert(notes->end(), found.begin(), found.end());
    return 1;
}

int HasPngXmpChunk(const uint8_t* bytes, size_t size) {
    int found = 0;
    if (IsPngSignature(bytes, size))
        WalkWholePngChunks(bytes, size,
                           [&found](const PngChunk& chunk) { found |= IsXmpChunk(chunk); });
    return found;
}

int ReadPngMetadataChunks(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    if (!IsPngSignature(bytes, size))
        return 1;
    int seen[kMetadataKindCount] = {};
    int outOfMemory = 0;
    WalkWholePngChunks(bytes, size, [&](const PngChunk& chunk) {
        MetadataKind kind = std::strcmp(chunk.type, "iCCP") == 0   ? kMetadataIccProfile
                            : std::strcmp(chunk.type, "eXIf") == 0 ? kMetadataExif
                            : IsXmpChunk(chunk)                    ? kMetadataXmp
                                                                   : kMetadataKindCount;
        if (kind == kMetadataKindCount || seen[kind] || outOfMemory)
            return;
        seen[kind] = 1;
        std::vector<uint8_t>& blob = metadata.blobs[kind];
        ChunkReading reading = kChunkDamaged;
        if (chunk.length > kChunkSizeLimit)
            reading = kChunkTooLarge;
        else if (ChecksumFits(chunk))
            reading = kind == kMetadataIccProfile ? ReadProfileChunk(chunk, &blob)
                      : kind == kMetadataExif     ? ReadExifChunk(chunk, &blob)
                                                  : ReadXmpChunk(chunk, &blob);
        std::string name = MetadataKindName(kind);
        if (reading == kChunkDamaged)
            decoded->notes.push_back("damaged " + name + " dropped");
        else if (reading == kChunkTooLarge)
            decoded->notes.push_back(name + " dropped (larger than 16 MB)");
        else if (reading == kChunkOutOfMemory)
            outOfMemory = 1;
    });
    metadata.orientation = OrientationOfExif(metadata.blobs[kMetadataExif]);
    return !outOfMemory;
}

int SplicePngMetadata(const uint8_t* encoded, size_t size, const ImageMetadata& metadata,
                      int32_t compression, std::vector<uint8_t>* file,
                      std::vector<std::string>* notes) {
    file->clear();
    // The signature, then IHDR's 13 bytes in a chunk.
    const size_t headerEnd = kPngSignatureSize + 25;
    if (!IsPngSignature(encoded, size) || !HasPngHeaderChunk(encoded, size))
        return 0;
    MetadataChunks chunks;
    try {
        if (!MakeMetadataChunks(metadata, compression, &chunks, notes))
            return 0;
    } catch (...) {
        return 0;
    }
    size_t added = 0;
    for (const std::vector<uint8_t>* data : {&chunks.profile, &chunks.exif, &chunks.xmp})
        added += data->empty() ? 0 : data->size() + 12;
    if (!ReserveEncodedBytes(file, size + added))
        return 0;
    file->insert(file->end(), encoded, encoded + headerEnd);
    if (!chunks.profile.empty())
        AppendChunk("iCCP", chunks.profile, file);
    if (!chunks.exif.empty())
        AppendChunk("eXIf", chunks.exif, file);
    if (!chunks.xmp.empty())
        AppendChunk("iTXt", chunks.xmp, file);
    size_t copied = headerEnd;
    WalkWholePngChunks(encoded, size, [&](const PngChunk& chunk) {
        if (chunk.start < headerEnd || !IsReplaced(chunk, chunks))
            return;
        file->insert(file->end(), encoded + copied, encoded + chunk.start);
        copied = chunk.end;
    });
    file->insert(file->end(), encoded + copied, encoded + size);
    return 1;
}

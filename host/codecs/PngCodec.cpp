// PNG files through libspng: every colour type, depth and interlacing read, 8-bit files written;
// the ICC profile (iCCP), EXIF (eXIf) and XMP (iTXt "XML:com.adobe.xmp") carried byte for byte.
#include "codecs/PngCodec.h"

#include "bytes/PngChunks.h"
#include "codecs/CodecSupport.h"
#include "metadata/ExifBlob.h"
#include "metadata/ExifOrientation.h"
#include "metadata/ImageResolution.h"
#include "metadata/PngMetadata.h"
#include "system/HostMemory.h"

#include <cstring>
#include <spng.h>
#include <string>
#include <zlib.h>

namespace {
const char kXmpKeyword[] = "XML:com.adobe.xmp";

// Chunks other than the image data larger than this are not kept (an ICC profile or XMP packet
// of a real photograph is well below it); more than this of them in all is refused.
constexpr size_t kChunkSizeLimit = size_t{16} << 20;
constexpr size_t kChunkCacheLimit = size_t{64} << 20;

void* SPNG_CDECL ObtainForSpng(size_t size) {
    return ObtainHostMemory(size);
}
void* SPNG_CDECL ResizeForSpng(void* block, size_t size) {
    return ResizeHostMemory(block, size);
}
void* SPNG_CDECL ObtainClearedForSpng(size_t count, size_t size) {
    return ObtainClearedHostMemory(count, size);
}
void SPNG_CDECL ReleaseForSpng(void* block) {
    ReleaseHostMemory(block);
}

spng_alloc g_spngAllocator = {ObtainForSpng, ResizeForSpng, ObtainClearedForSpng, ReleaseForSpng};

// One context, freed on every path.
struct SpngContext {
    spng_ctx* context;
    explicit SpngContext(int flags) : context(spng_ctx_new2(&g_spngAllocator, flags)) {}
    ~SpngContext() {
        spng_ctx_free(context);
    }
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
};

int RanOutOfMemory(int error, int64_t failuresBefore) {
    return error == SPNG_EMEM || HostAllocationFailures() != failuresBefore;
}

// Sizes libspng cannot hold, which a damaged header gives as well.
int IsSizeError(int error) {
    return error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH ||
           error == SPNG_EUSER_HEIGHT || error == SPNG_EOVERFLOW;
}

// What stopped libspng, as the host tells it: the one reading of an error that the status and
// the load's own decisions share.
enum SpngFault { kSpngOutOfMemory, kSpngTruncated, kSpngTooLarge, kSpngDamaged };

SpngFault FaultOf(int error, int64_t failuresBefore) {
    if (RanOutOfMemory(error, failuresBefore))
        return kSpngOutOfMemory;
    if (error == SPNG_IO_EOF)
        return kSpngTruncated;
    if (IsSizeError(error))
        return kSpngTooLarge;
    return kSpngDamaged;
}

HostStatus FaultStatus(SpngFault fault, int error) {
    switch (fault) {
    case kSpngOutOfMemory:
        return OutOfMemoryStatus();
    case kSpngTruncated:
        return FailedStatus("truncated PNG image");
    case kSpngTooLarge:
        return FailedStatus("PNG image too large to decode, or corrupt");
    case kSpngDamaged:
        break;
    }
    if (error == SPNG_ECHUNK_LIMITS)
        return FailedStatus(
            "corrupt PNG image (a chunk before the image data is larger than 16 MB)");
    return FailedStatus(std::string("corrupt PNG image (") + spng_strerror(error) + ")");
}

HostStatus SpngStatus(int error, int64_t failuresBefore) {
    return FaultStatus(FaultOf(error, failuresBefore), error);
}

// 1 when the chunk list, walked by the lengths it states, has a chunk of this type (the last
// one walked may run past the end).
int HasChunk(const uint8_t* bytes, size_t size, const char* type) {
    int found = 0;
    WalkPngChunks(bytes, size, [&](const PngChunk& chunk) {
        found = IsPngChunkType(chunk, type);
        return !found;
    });
    return found;
}

// A file without image data gets that said, whatever chunk the decoder stumbled on.
HostStatus LoadFailureStatus(int error, int64_t failuresBefore, const uint8_t* bytes, size_t size) {
    SpngFault fault = FaultOf(error, failuresBefore);
    if (fault == kSpngDamaged && !HasChunk(bytes, size, "IDAT"))
        return FailedStatus("corrupt PNG image (no IDAT)");
    return FaultStatus(fault, error);
}

// Reads the chunks before the image data and tells whether tRNS is among them. 0, or the
// error that stopped the reading (a damaged or missing chunk).
int ReadTransparency(spng_ctx* context, int* transparent) {
    spng_trns trns;
    int error = spng_get_trns(context, &trns);
    *transparent = error == 0;
    return error == SPNG_ECHUNKAVAIL ? 0 : error;
}

// The layout the host keeps, as stb gave it: grey and RGB get alpha when tRNS is present; a
// palette becomes RGB.
int32_t ChannelsOf(const spng_ihdr& ihdr, int transparent) {
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        return transparent ? 2 : 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default:
        return transparent ? 4 : 3;
    }
}

int StartDecoder(spng_ctx* context, const uint8_t* bytes, size_t size) {
    spng_set_chunk_limits(context, kChunkSizeLimit, kChunkCacheLimit);
    // A damaged checksum of an ancillary chunk drops that chunk; one of the image data fails.
    spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    return spng_set_png_buffer(context, bytes, size);
}

HostStatus ReadPngHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    int64_t failuresBefore = HostAllocationFailures();
    SpngContext png(0);
    if (png.context == nullptr)
        return OutOfMemoryStatus();
    spng_ihdr ihdr;
    int transparent = 0;
    int error = StartDecoder(png.context, bytes, size);
    if (error == 0)
        error = spng_get_ihdr(png.context, &ihdr);
    if (error != 0)
        return SpngStatus(error, failuresBefore);
    // tRNS adds alpha to the layout; a chunk too damaged to read is left for the load to name.
    *header = ImageHeader{int32_t(ihdr.width), int32_t(ihdr.height), ChannelsOf(ihdr, transparent),
                          ihdr.bit_depth, PngChunksOrientation(bytes, size)};
    spng_trns trns;
    if (spng_get_trns(png.context, &trns) == 0)
        header->channels = ChannelsOf(ihdr, 1);
    return DoneStatus();
}

// The chunks before the image data: the profile, EXIF and XMP, with notes for damaged ones.
void ReadPngMetadata(spng_ctx* context, const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    // libspng leaves out a chunk it finds damaged (a wrong checksum, a profile that does not
    // inflate, EXIF that is no TIFF structure) without a word: the file's own chunk list tells.
    spng_iccp iccp;
    if (spng_get_iccp(context, &iccp) == 0 && iccp.profile_len > 0)
        metadata.blobs[kMetadataIccProfile].assign(iccp.profile, iccp.profile + iccp.profile_len);
    else if (HasChunk(bytes, size, "iCCP"))
        decoded->notes.push_back("damaged ICC profile dropped");
    spng_exif exif;
    if (spng_get_exif(context, &exif) == 0 && exif.length > 0) {
        const auto* data = reinterpret_cast<const uint8_t*>(exif.data);
        metadata.blobs[kMetadataExif] = ExifWithoutPrefix(data, exif.length);
    } else if (HasChunk(bytes, size, "eXIf")) {
        decoded->notes.push_back("damaged EXIF dropped");
    }
    uint32_t textCount = 0;
    if (spng_get_text(context, nullptr, &textCount) == 0 && textCount > 0) {
        std::vector<spng_text> texts(textCount);
        if (spng_get_text(context, texts.data(), &textCount) == 0) {
            for (const spng_text& text : texts) {
                if (text.type == SPNG_ITXT && std::strcmp(text.keyword, kXmpKeyword) == 0) {
                    metadata.blobs[kMetadataXmp].assign(text.text, text.text + text.length);
                    break;
                }
            }
        }
    }
    if (metadata.blobs[kMetadataXmp].empty() && HasPngXmpChunk(bytes, size))
        decoded->notes.push_back("damaged XMP dropped");
    if (HasChunk(bytes, size, "gAMA"))
        decoded->notes.push_back("gamma (gAMA) dropped (it is not carried)");
    if (HasChunk(bytes, size, "acTL"))
        decoded->notes.push_back("animation frames after the first dropped (APNG is read as its "
                                 "first image)");
    spng_phys phys;
    if (spng_get_phys(context, &phys) == 0 && phys.unit_specifier == 1)
        metadata.resolution = ResolutionFromPixelsPerMetre(phys.ppu_x, phys.ppu_y);
    metadata.orientation = OrientationOfExif(metadata.blobs[kMetadataExif]);
}

// Packs one RGBA row of 16-bit samples into the host's layout, keeping them at 16 bits.
void PackWideRow(const uint8_t* rgba, int32_t width, int32_t channels, uint8_t* out) {
    static const int kSource[4][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
    for (int32_t x = 0; x < width; ++x)
        for (int32_t k = 0; k < channels; ++k)
            std::memcpy(out + (size_t(x) * size_t(channels) + size_t(k)) * 2,
                        rgba + (size_t(x) * 4 + size_t(kSource[channels - 1][k])) * 2, 2);
}

// Packs one RGBA row (8 or 16 bits per sample) into the host's layout.
void PackRow(const uint8_t* rgba, int sixteenBits, int32_t width, int32_t channels, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        uint8_t sample[4];
        for (int k = 0; k < 4; ++k) {
            size_t at = size_t(x) * 4 + size_t(k);
            if (sixteenBits) {
                uint16_t wide;
                std::memcpy(&wide, rgba + at * 2, 2);
                sample[k] = ReduceSampleTo8Bits(wide);
            } else {
                sample[k] = rgba[at];
            }
        }
        uint8_t* pixel = out + size_t(x) * size_t(channels);
        switch (channels) {
        case 1:
            pixel[0] = sample[0];
            break;
        case 2:
            pixel[0] = sample[0];
            pixel[1] = sample[3];
            break;
        default:
            std::memcpy(pixel, sample, size_t(channels));
            break;
        }
    }
}

// A PNG being read: the context and what decides how its rows are made.
struct PngDecoding {
    SpngContext png{0};
    spng_ihdr ihdr;
    int transparent;
    int32_t channels;
    int sixteenBits;
    int keepSixteenBits;       // 16-bit rows stay 16-bit (HostImage::sampleBytes 2)
    int asStored;              // 8-bit rows already in the host's layout: decoded as they are
    std::vector<uint8_t> rgba; // one RGBA row, for every other layout
    const uint8_t* bytes;      // the file, or `trimmed`
    size_t size;
    int64_t failuresBefore;
    std::vector<uint8_t> trimmed;   // the file without chunks too large to keep, when it had any
    std::vector<std::string> notes; // what was left out of it
};

// Slack under the chunk limit for what libspng counts beside a chunk's inflated bytes.
constexpr size_t kChunkLimitMargin = 4096;

// The chunks before the image data up to the image data: 0, or the error that stopped them.
int ReadUpToImageData(PngDecoding* png) {
    int error = StartDecoder(png->png.context, png->bytes, png->size);
    if (error == 0)
        error = spng_get_ihdr(png->png.context, &png->ihdr);
    if (error == 0)
        error = ReadTransparency(png->png.context, &png->transparent);
    return error;
}

// A valid file with a profile, XMP or text that holds or inflates to more than the limit: read
// again without those chunks (each noted), as the image does not need them.
int ReadWithoutOversizedChunks(PngDecoding* png) {
    int outOfMemory = 0;
    if (!DropOversizedPngChunks(png->bytes, png->size, kChunkLimitMargin, &png->trimmed,
                                &png->notes, &outOfMemory))
        return outOfMemory ? SPNG_EMEM : SPNG_ECHUNK_LIMITS;
    spng_ctx_free(png->png.context);
    png->png.context = spng_ctx_new2(&g_spngAllocator, 0);
    if (png->png.context == nullptr)
        return SPNG_EMEM;
    png->bytes = png->trimmed.data();
    png->size = png->trimmed.size();
    png->transparent = 0;
    return ReadUpToImageData(png);
}

// The file up to its image data: the header and the transparency.
HostStatus OpenPngDecoding(PngDecoding* png, const uint8_t* bytes, size_t size) {
    png->failuresBefore = HostAllocationFailures();
    png->bytes = bytes;
    png->size = size;
    png->transparent = 0;
    if (png->png.context == nullptr)
        return OutOfMemoryStatus();
    int error = ReadUpToImageData(png);
    if (error == SPNG_ECHUNK_LIMITS)
        error = ReadWithoutOversizedChunks(png);
    if (error != 0)
        return LoadFailureStatus(error, png->failuresBefore, bytes, size);
    png->channels = ChannelsOf(png->ihdr, png->transparent);
    png->sixteenBits = png->ihdr.bit_depth == 16;
    png->keepSixteenBits = 0;
    png->asStored = png->ihdr.bit_depth == 8 && png->ihdr.color_type != SPNG_COLOR_TYPE_INDEXED &&
                    !png->transparent;
    return DoneStatus();
}

int IsInterlaced(const PngDecoding& png) {
    return png.ihdr.interlace_method != SPNG_INTERLACE_NONE;
}

// Starts the rows of a file that is not interlaced.
HostStatus StartPngRows(PngDecoding* png) {
    int error;
    if (png->asStored) {
        error =
            spng_decode_image(png->png.context, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
    } else {
        if (!ResizeBytes(&png->rgba, size_t(png->ihdr.width) * (png->sixteenBits ? 8 : 4)))
            return OutOfMemoryStatus();
        error = spng_decode_image(png->png.context, nullptr, 0,
                                  png->sixteenBits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8,
                                  SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    }
    if (error != 0)
        return SpngStatus(error, png->failuresBefore);
    return DoneStatus();
}

// The next row in the host's layout; the last one ends the image data.
HostStatus DecodePngRow(PngDecoding* png, uint8_t* row) {
    int32_t width = int32_t(png->ihdr.width);
    int error;
    if (png->asStored) {
        error = spng_decode_row(png->png.context, row, size_t(width) * size_t(png->channels));
    } else {
        error = spng_decode_row(png->png.context, png->rgba.data(), png->rgba.size());
        if ((error == 0 || error == SPNG_EOI) && png->keepSixteenBits)
            PackWideRow(png->rgba.data(), width, png->channels, row);
        else if (error == 0 || error == SPNG_EOI)
            PackRow(png->rgba.data(), png->sixteenBits, width, png->channels, row);
    }
    if (error != 0 && error != SPNG_EOI)
        return SpngStatus(error, png->failuresBefore);
    return DoneStatus();
}

// Interlaced rows come in passes: the whole image as RGBA first, then packed row by row.
HostStatus DecodeInterlacedPixels(PngDecoding* png, HostImage* image) {
    int32_t width = int32_t(png->ihdr.width), height = int32_t(png->ihdr.height);
    size_t stride = RowBytes(*image);
    size_t rgbaStride = size_t(width) * (png->sixteenBits ? 8 : 4);
    std::vector<uint8_t> rgba;
    if (!ResizeBytes(&rgba, rgbaStride * size_t(height)))
        return OutOfMemoryStatus();
    int error =
        spng_decode_image(png->png.context, rgba.data(), rgba.size(),
                          png->sixteenBits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error != 0)
        return SpngStatus(error, png->failuresBefore);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = rgba.data() + size_t(y) * rgbaStride;
        uint8_t* to = image->pixels.data() + size_t(y) * stride;
        if (png->keepSixteenBits)
            PackWideRow(from, width, png->channels, to);
        else
            PackRow(from, png->sixteenBits, width, png->channels, to);
    }
    return DoneStatus();
}

HostStatus LoadPngAtDepth(const uint8_t* bytes, size_t size, int keepSixteenBits,
                          DecodedImage* decoded) {
    PngDecoding png;
    HostStatus loaded = OpenPngDecoding(&png, bytes, size);
    if (!StatusIsDone(loaded))
        return loaded;
    png.keepSixteenBits = keepSixteenBits && png.sixteenBits;
    HostImage& image = decoded->image;
    int32_t width = int32_t(png.ihdr.width), height = int32_t(png.ihdr.height);
    image.width = width;
    image.height = height;
    image.channels = png.channels;
    image.sampleBytes = png.keepSixteenBits ? 2 : 1;
    size_t stride = RowBytes(image);
    if (!ResizeBytes(&image.pixels, stride * size_t(height)))
        return OutOfMemoryStatus();
    if (IsInterlaced(png)) {
        loaded = DecodeInterlacedPixels(&png, &image);
    } else {
        loaded = StartPngRows(&png);
        for (int32_t y = 0; StatusIsDone(loaded) && y < height; ++y)
            loaded = DecodePngRow(&png, image.pixels.data() + size_t(y) * stride);
    }
    if (!StatusIsDone(loaded))
        return loaded;
    decoded->reducedFromSixteenBits = png.sixteenBits && !png.keepSixteenBits;
    decoded->notes.insert(decoded->notes.end(), png.notes.begin(), png.notes.end());
    ReadPngMetadata(png.png.context, png.bytes, png.size, decoded);
    if (HostAllocationFailures() != png.failuresBefore)
        return OutOfMemoryStatus();
    return DoneStatus();
}

HostStatus LoadPng(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadPngAtDepth(bytes, size, 0, decoded);
}

HostStatus LoadPngKeepingDepth(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadPngAtDepth(bytes, size, 1, decoded);
}

// 1 when a chunk the host reads metadata from follows the image data: load reads it once the
// pixels are in, so a file with one is loaded whole.
int MetadataAfterImageData(const uint8_t* bytes, size_t size) {
    int pastImageData = 0, after = 0;
    WalkPngChunks(bytes, size, [&](const PngChunk& chunk) {
        if (IsPngChunkType(chunk, "IDAT"))
            pastImageData = 1;
        else if (pastImageData && (IsPngChunkType(chunk, "eXIf") || IsPngChunkType(chunk, "iTXt") ||
                                   IsPngChunkType(chunk, "iCCP")))
            after = 1;
        return !after;
    });
    return after;
}

// The header, the metadata and the rows started, with the notes load gives; an interlaced file
// or one with metadata after its image data is left to be loaded whole.
HostStatus OpenPngRows(PngDecoding* png, const uint8_t* bytes, size_t size, DecodedImage* decoded,
                       int* loadWhole) {
    HostStatus started = OpenPngDecoding(png, bytes, size);
    if (!StatusIsDone(started))
        return started;
    if (IsInterlaced(*png) || MetadataAfterImageData(bytes, size)) {
        *loadWhole = 1;
        return started;
    }
    decoded->notes.insert(decoded->notes.end(), png->notes.begin(), png->notes.end());
    ReadPngMetadata(png->png.context, png->bytes, png->size, decoded);
    started = StartPngRows(png);
    if (!StatusIsDone(started))
        return started;
    decoded->image =
        HostImage{int32_t(png->ihdr.width), int32_t(png->ihdr.height), png->channels, {}};
    decoded->reducedFromSixteenBits = png->sixteenBits;
    return started;
}

HostStatus FinishPngDecoding(PngDecoding* png) {
    if (HostAllocationFailures() != png->failuresBefore)
        return OutOfMemoryStatus();
    return DoneStatus();
}

uint8_t ColourTypeOf(int32_t channels) {
    switch (channels) {
    case 1:
        return SPNG_COLOR_TYPE_GRAYSCALE;
    case 2:
        return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    case 4:
        return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    default:
        return SPNG_COLOR_TYPE_TRUECOLOR;
    }
}

// What the encoder reads from the metadata until the file is written: libspng measures the XMP
// text and its empty language fields as zero-terminated strings when it writes them.
struct PngTextFields {
    std::string xmp;
    char language[1];
    char translated[1];
};

// Sets the metadata chunks; one the encoder refuses (damaged EXIF, say) is left out with a note.
void SetPngMetadata(spng_ctx* context, const ImageMetadata& metadata, PngTextFields* fields,
                    std::vector<std::string>* notes) {
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    if (!icc.empty()) {
        spng_iccp iccp{};
        std::strcpy(iccp.profile_name, "ICC profile");
        iccp.profile_len = icc.size();
        iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(icc.data()));
        if (spng_set_iccp(context, &iccp) != 0)
            notes->push_back("ICC profile dropped (PNG refused it as damaged)");
    }
    const std::vector<uint8_t>& exif = metadata.blobs[kMetadataExif];
    if (!exif.empty()) {
        spng_exif chunk{exif.size(), const_cast<char*>(reinterpret_cast<const char*>(exif.data()))};
        if (spng_set_exif(context, &chunk) != 0)
            notes->push_back("EXIF dropped (PNG refused it as damaged)");
    }
    spng_phys phys{PixelsPerMetre(metadata.resolution.x, metadata.resolution.unit),
                   PixelsPerMetre(metadata.resolution.y, metadata.resolution.unit), 1};
    if (phys.ppu_x != 0 && phys.ppu_y != 0)
        spng_set_phys(context, &phys);
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    if (xmp.empty())
        return;
    // A zero byte would end the text early: such a packet is no XMP.
    if (std::memchr(xmp.data(), 0, xmp.size()) != nullptr) {
        notes->push_back("XMP dropped (it holds a zero byte)");
        return;
    }
    fields->xmp.assign(xmp.begin(), xmp.end());
    fields->language[0] = '\0';
    fields->translated[0] = '\0';
    spng_text text{};
    std::strcpy(text.keyword, kXmpKeyword);
    text.type = SPNG_ITXT;
    text.length = fields->xmp.size();
    text.text = &fields->xmp[0];
    text.language_tag = fields->language;
    text.translated_keyword = fields->translated;
    if (spng_set_text(context, &text, 1) != 0)
        notes->push_back("XMP dropped (PNG refused it as damaged)");
}

// A PNG being written: the encoder hands its bytes to the sink as it makes them.
struct PngEncoding {
    SpngContext png{SPNG_CTX_ENCODER};
    PngTextFields fields; // read by the encoder until the file is written
    EncodedSink sink;
    size_t stride;
    int64_t failuresBefore;
};

int WriteToSink(spng_ctx*, void* user, void* bytes, size_t length) {
    const EncodedSink& sink = static_cast<PngEncoding*>(user)->sink;
    return sink.take(sink.target, static_cast<const uint8_t*>(bytes), length) ? 0 : SPNG_IO_ERROR;
}

HostStatus EncodeFailureStatus(const PngEncoding& png, int error) {
    return HostAllocationFailures() != png.failuresBefore || error == SPNG_IO_ERROR
               ? OutOfMemoryStatus()
               : FailedStatus(std::string("cannot encode PNG (") + spng_strerror(error) + ")");
}

// The header and metadata chunks, then the image data row by row.
HostStatus StartPngEncoding(PngEncoding* png, const HostImage& shape, const ImageMetadata& metadata,
                            const EncoderSettings& settings, EncodedSink sink,
                            std::vector<std::string>* notes) {
    png->failuresBefore = HostAllocationFailures();
    png->sink = sink;
    png->stride = RowBytes(shape);
    // libspng takes 16-bit samples in this machine's byte order (SPNG_FMT_PNG).
    if (png->png.context == nullptr)
        return OutOfMemoryStatus();
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(shape.width);
    ihdr.height = uint32_t(shape.height);
    ihdr.bit_depth = uint8_t(8 * shape.sampleBytes);
    ihdr.color_type = ColourTypeOf(shape.channels);
    int error = spng_set_png_stream(png->png.context, WriteToSink, png);
    if (error == 0)
        error = spng_set_ihdr(png->png.context, &ihdr);
    if (error == 0) {
        spng_set_option(png->png.context, SPNG_IMG_COMPRESSION_LEVEL,
                        PngDeflateLevel(settings.compression));
        spng_set_option(png->png.context, SPNG_FILTER_CHOICE,
                        PngFilterChoice(settings.compression));
        // zlib's default strategy matches filtered photographs' repeats better than the
        // filtered strategy, which at levels 8 and 9 gave files up to a tenth larger.
        spng_set_option(png->png.context, SPNG_IMG_COMPRESSION_STRATEGY, Z_DEFAULT_STRATEGY);
        SetPngMetadata(png->png.context, metadata, &png->fields, notes);
        error = spng_encode_image(png->png.context, nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    }
    if (error != 0)
        return EncodeFailureStatus(*png, error);
    return DoneStatus();
}

// The next row; the last one also ends the file.
HostStatus EncodePngRow(PngEncoding* png, const uint8_t* row) {
    int error = spng_encode_row(png->png.context, row, png->stride);
    if (error != 0 && error != SPNG_EOI)
        return EncodeFailureStatus(*png, error);
    return DoneStatus();
}

const ImageRowCodec g_pngRows =
    RowCodecOf<RowDecoderOf<PngDecoding, OpenPngRows, DecodePngRow, FinishPngDecoding,
                            CloseNothing<PngDecoding>>,
               RowEncoderOf<PngEncoding, StartPngEncoding, EncodePngRow, FinishNothing<PngEncoding>,
                            CloseNothing<PngEncoding>>>();

HostStatus SavePng(const HostImage& image, const ImageMetadata& metadata,
                   const EncoderSettings& settings, std::vector<uint8_t>* file,
                   std::vector<std::string>* notes) {
    return SaveThroughRows(g_pngRows, image, metadata, settings, file, notes);
}
} // namespace

int PngFilterChoice(int32_t compression) {
    // Up to level 3 deflate works fast, and trying every filter on each row would take longer
    // than the deflate itself; the left-neighbour filter alone keeps most of the gain on
    // photographs. From level 4 on, size matters more than time: each row gets its best filter.
    if (compression <= 0)
        return SPNG_DISABLE_FILTERING;
    return compression <= 3 ? SPNG_FILTER_CHOICE_SUB : SPNG_FILTER_CHOICE_ALL;
}

int PngDeflateLevel(int32_t compression) {
    // On photographs zlib's fast deflate (levels 1 to 3, a longer match search) beats its lazy
    // levels 4 to 7, which gave files up to a seventh larger than level 3; only 8 and 9 search
    // enough to do better. So 4 to 7 keep level 3's deflate and gain by the row filters alone.
    if (compression >= 4 && compression <= 7)
        return 3;
    return compression;
}

const ImageCodec g_pngCodec = {kImageFormatPng,
                               IsPngSignature,
                               ReadPngHeader,
                               LoadPng,
                               SavePng,
                               (1u << kMetadataIccProfile) | (1u << kMetadataExif) |
                                   (1u << kMetadataXmp),
                               1,
                               &g_pngRows,
                               LoadPngKeepingDepth};

// TIFF files through libtiff: the first image of a file, in any layout libtiff reads (8- and
// 16-bit grey and RGB with or without alpha row by row, everything else through libtiff's RGBA
// reader); written with deflate and the ICC profile (tag 34675), XMP (tag 700) and the
// orientation tag. EXIF, which TIFF keeps in the file's own first directory and in EXIF and
// GPS directories rather than as a block of bytes, is carried entry for entry
// (ExifDirectories.h).
#include "codecs/TiffCodec.h"

#include "bytes/ByteOrder.h"
#include "bytes/FormatSignatures.h"
#include "codecs/CodecSupport.h"
#include "metadata/ExifDirectories.h"
#include "metadata/TiffMetadata.h"
#include "system/HostMemory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tiffio.h>

namespace {
// No single block libtiff allocates for a file may exceed this: a strip or tile size in a
// damaged header is refused instead of being sought.
constexpr tmsize_t kLargestBlock = tmsize_t{1} << 30;

// The file in memory, read or written through libtiff's client functions; or written straight
// into a sink that can place bytes over ones it took (`direct`).
struct TiffStream {
    const uint8_t* bytes;       // reading
    std::vector<uint8_t>* file; // writing into memory
    EncodedSink sink;           // writing straight into the sink when `direct`
    int direct;
    // Written straight into the sink with EXIF to add: the header's and the directory's bytes
    // are kept as well (from `tailStart` on), for the EXIF directories to be made from.
    int keepsTail;
    uint8_t header[8];
    size_t tailStart;
    std::vector<uint8_t> tail;
    size_t size; // the bytes read from, or taken by the sink so far
    size_t position;
    int failed; // writing, or opening the stream, ran out of memory
    char message[1024];
};

int KeepTailBytes(TiffStream* stream, size_t at, const uint8_t* bytes, size_t count) {
    for (size_t i = at; i < at + count && i < sizeof stream->header; ++i)
        stream->header[i] = bytes[i - at];
    if (at + count <= stream->tailStart)
        return 1;
    size_t from = std::max(at, stream->tailStart);
    size_t end = at + count - stream->tailStart;
    if (stream->tail.size() < end && !ResizeBytes(&stream->tail, end))
        return 0;
    std::memcpy(stream->tail.data() + (from - stream->tailStart), bytes + (from - at),
                at + count - from);
    return 1;
}

// libtiff writes the strips in turn, then the directory, and goes back to put the directory's
// offset into the header: bytes over ones taken are placed, the rest (after zeros for any gap)
// taken.
tmsize_t WriteIntoSink(TiffStream* stream, const uint8_t* bytes, size_t count) {
    const EncodedSink& sink = stream->sink;
    size_t at = stream->position;
    size_t over = at < stream->size ? std::min(count, stream->size - at) : 0;
    int kept = over == 0 || sink.place(sink.target, at, bytes, over);
    static const uint8_t zeros[4096] = {};
    while (kept && stream->size < at) {
        size_t step = std::min(sizeof zeros, at - stream->size);
        kept = sink.take(sink.target, zeros, step);
        stream->size += step;
    }
    if (kept && count > over)
        kept = sink.take(sink.target, bytes + over, count - over);
    if (kept && stream->keepsTail)
        kept = KeepTailBytes(stream, at, bytes, count);
    if (!kept) {
        stream->failed = 1;
        return -1;
    }
    stream->position = at + count;
    stream->size = std::max(stream->size, stream->position);
    return tmsize_t(count);
}

tmsize_t ReadFromStream(thandle_t handle, void* buffer, tmsize_t count) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (stream->bytes == nullptr || count < 0 || stream->position >= stream->size)
        return 0;
    size_t taken = std::min(size_t(count), stream->size - stream->position);
    std::memcpy(buffer, stream->bytes + stream->position, taken);
    stream->position += taken;
    return tmsize_t(taken);
}

tmsize_t WriteToStream(thandle_t handle, void* buffer, tmsize_t count) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (stream->direct && count >= 0)
        return WriteIntoSink(stream, static_cast<const uint8_t*>(buffer), size_t(count));
    if (stream->file == nullptr || count < 0)
        return -1;
    std::vector<uint8_t>& file = *stream->file;
    size_t end = stream->position + size_t(count);
    if (end > file.size()) {
        // Grows through the shared append, which doubles the capacity, then writes in place.
        size_t missing = end - file.size();
        std::vector<uint8_t> zeros(std::min(missing, size_t(65536)), 0);
        while (file.size() < end) {
            size_t step = std::min(zeros.size(), end - file.size());
            if (!AppendEncodedBytes(&file, zeros.data(), step)) {
                stream->failed = 1;
                return -1;
            }
        }
    }
    std::memcpy(file.data() + stream->position, buffer, size_t(count));
    stream->position = end;
    stream->size = file.size();
    return count;
}

toff_t SeekInStream(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffStream*>(handle);
    size_t size = stream->file != nullptr ? stream->file->size() : stream->size;
    uint64_t base = whence == SEEK_CUR ? stream->position : whence == SEEK_END ? size : 0;
    uint64_t target = base + offset;
    if (target > (uint64_t{1} << 40))
        return toff_t(-1);
    stream->position = size_t(target);
    return toff_t(target);
}

int CloseStream(thandle_t) {
    return 0;
}

toff_t SizeOfStream(thandle_t handle) {
    auto* stream = static_cast<TiffStream*>(handle);
    return stream->file != nullptr ? stream->file->size() : stream->size;
}

int MapStream(thandle_t handle, void** base, toff_t* size) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (stream->bytes == nullptr)
        return 0;
    *base = const_cast<uint8_t*>(stream->bytes);
    *size = stream->size;
    return 1;
}

void UnmapStream(thandle_t, void*, toff_t) {}

// libtiff's first error text for this file; later ones add little.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* stream = static_cast<TiffStream*>(user);
    if (stream->message[0] == '\0')
        std::vsnprintf(stream->message, sizeof stream->message, format, arguments);
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Opens the stream; closed by CloseTiff on every path. Null, with the stream failed, when the
// options cannot be had.
TIFF* OpenTiff(TiffStream* stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        stream->failed = 1;
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestBlock);
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, stream);
    TIFF* tiff =
        TIFFClientOpenExt("image", mode, stream, ReadFromStream, WriteToStream, SeekInStream,
                          CloseStream, SizeOfStream, MapStream, UnmapStream, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct TiffFile {
    TIFF* tiff;
    ~TiffFile() {
        if (tiff != nullptr)
            TIFFClose(tiff);
    }
};

// libtiff says why only in words: its messages of data that ran out mean a truncated file. A
// stream that could not be opened for want of memory says so.
HostStatus ReadFailureStatus(const TiffStream& stream) {
    if (stream.failed)
        return OutOfMemoryStatus();
    const char* message = stream.message;
    if (std::strstr(message, "Read error") != nullptr || std::strstr(message, "ended") != nullptr ||
        std::strstr(message, "past end") != nullptr ||
        std::strstr(message, "Cannot read") != nullptr)
        return FailedStatus("truncated TIFF image");
    if (message[0] == '\0')
        return FailedStatus("corrupt TIFF image");
    return FailedStatus(std::string("corrupt TIFF image (") + message + ")");
}

TiffStream ReadingStream(const uint8_t* bytes, size_t size) {
    TiffStream stream{};
    stream.bytes = bytes;
    stream.size = size;
    return stream;
}

// What decides how a TIFF image is read.
struct TiffLayout {
    uint32_t width, height;
    uint16_t samples, bits, photometric, planar, sampleFormat, extraCount;
    uint16_t extraKind; // EXTRASAMPLE_... of the first extra sample
    uint16_t orientation;
    int tiled;
};

int ReadLayout(TIFF* tiff, TiffLayout* layout) {
    *layout = TiffLayout{};
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout->width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout->height))
        return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout->samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout->bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout->planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout->sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout->orientation);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout->photometric))
        layout->photometric = layout->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &layout->extraCount, &kinds) &&
        layout->extraCount > 0)
        layout->extraKind = kinds[0];
    layout->tiled = TIFFIsTiled(tiff);
    return 1;
}

// Opens the file in memory for reading, into the caller's stream and file (which libtiff's handle
// refers to), and reads the layout of its first image.
HostStatus OpenLayout(const uint8_t* bytes, size_t size, TiffStream* stream, TiffFile* file,
                      TiffLayout* layout) {
    *stream = ReadingStream(bytes, size);
    file->tiff = OpenTiff(stream, "r");
    if (file->tiff == nullptr || !ReadLayout(file->tiff, layout))
        return ReadFailureStatus(*stream);
    return DoneStatus();
}

// Grey and RGB, with or without one alpha channel, 8 or 16 bits, in rows: read as stored
// (premultiplied colour divided by its alpha on the way).
int ReadsAsStored(const TiffLayout& layout) {
    int grey =
        layout.photometric == PHOTOMETRIC_MINISBLACK && layout.samples >= 1 && layout.samples <= 2;
    int colour =
        layout.photometric == PHOTOMETRIC_RGB && layout.samples >= 3 && layout.samples <= 4;
    return (grey || colour) && (layout.bits == 8 || layout.bits == 16) &&
           layout.planar == PLANARCONFIG_CONTIG && layout.sampleFormat == SAMPLEFORMAT_UINT &&
           !layout.tiled;
}

// Failed for what a valid file holds that this build cannot read; done when it reads it. Such a
// file is not called corrupt.
HostStatus CheckLayoutIsSupported(TIFF* tiff, const TiffLayout& layout) {
    if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return FailedStatus("TIFF images of floating-point samples are not supported (this build "
                            "reads integer samples)");
    if (layout.sampleFormat == SAMPLEFORMAT_COMPLEXINT ||
        layout.sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP)
        return FailedStatus("TIFF images of complex samples are not supported");
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        const TIFFCodec* codec = TIFFFindCODEC(compression);
        return FailedStatus(
            std::string("TIFF images compressed with ") +
            (codec != nullptr ? codec->name : "scheme " + std::to_string(compression)) +
            " are not supported");
    }
    return DoneStatus();
}

int32_t ChannelsOf(const TiffLayout& layout) {
    if (ReadsAsStored(layout))
        return layout.samples;
    int grey = layout.photometric == PHOTOMETRIC_MINISBLACK ||
               layout.photometric == PHOTOMETRIC_MINISWHITE;
    int alpha = layout.extraCount > 0;
    return grey ? (alpha ? 2 : 1) : (alpha ? 4 : 3);
}

HostStatus ReadTiffHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    TiffStream stream;
    TiffFile file{nullptr};
    TiffLayout layout;
    HostStatus read = OpenLayout(bytes, size, &stream, &file, &layout);
    if (StatusIsDone(read))
        read = CheckLayoutIsSupported(file.tiff, layout);
    if (!StatusIsDone(read))
        return read;
    *header = ImageHeader{int32_t(layout.width), int32_t(layout.height), ChannelsOf(layout),
                          layout.bits, layout.orientation};
    return DoneStatus();
}

// The straight value of a colour sample premultiplied by its alpha, rounded; `largest` is the
// sample's full scale. A transparent pixel keeps no colour.
uint32_t UnpremultiplySample(uint32_t sample, uint32_t alpha, uint32_t largest) {
    if (alpha == 0)
        return 0;
    uint32_t straight = (sample * largest + alpha / 2) / alpha;
    return straight < largest ? straight : largest;
}

// 1 when the last of each pixel's samples is an alpha the colour is premultiplied by.
int HasAssociatedAlpha(const TiffLayout& layout) {
    int alpha = layout.samples == 2 || layout.samples == 4;
    return alpha && layout.extraCount > 0 && layout.extraKind == EXTRASAMPLE_ASSOCALPHA;
}

// Divides each pixel's colour by its alpha, in place; 8- or 16-bit samples.
void UnpremultiplyRow(uint8_t* row, size_t pixels, int32_t channels, int wide) {
    for (size_t p = 0; p < pixels; ++p) {
        if (wide) {
            uint8_t* pixel = row + p * size_t(channels) * 2;
            uint16_t samples[4];
            std::memcpy(samples, pixel, size_t(channels) * 2);
            for (int32_t c = 0; c + 1 < channels; ++c)
                samples[c] =
                    uint16_t(UnpremultiplySample(samples[c], samples[channels - 1], 65535));
            std::memcpy(pixel, samples, size_t(channels) * 2);
        } else {
            uint8_t* pixel = row + p * size_t(channels);
            for (int32_t c = 0; c + 1 < channels; ++c)
                pixel[c] = uint8_t(UnpremultiplySample(pixel[c], pixel[channels - 1], 255));
        }
    }
}

// A TIFF being read row by row, in a layout read as stored.
struct TiffDecoding {
    TiffStream stream;
    TiffFile file;
    TiffLayout layout;
    std::vector<uint8_t> wide; // one row of 16-bit samples
    uint32_t nextRow;
    int keepSixteenBits; // 16-bit rows come as they are (HostImage::sampleBytes 2)
};

// The next row as stored, 16-bit samples rounded to 8 bits.
HostStatus ReadRowAsStored(TiffDecoding* tiff, uint8_t* row) {
    const TiffLayout& layout = tiff->layout;
    size_t stride = size_t(layout.width) * layout.samples;
    if (tiff->keepSixteenBits) {
        // libtiff gives the samples in this machine's byte order.
        if (TIFFReadScanline(tiff->file.tiff, row, tiff->nextRow, 0) < 0)
            return ReadFailureStatus(tiff->stream);
        tiff->nextRow += 1;
        return DoneStatus();
    }
    if (layout.bits == 16 && tiff->wide.empty() && !ResizeBytes(&tiff->wide, stride * 2))
        return OutOfMemoryStatus();
    if (TIFFReadScanline(tiff->file.tiff, layout.bits == 16 ? tiff->wide.data() : row,
                         tiff->nextRow, 0) < 0)
        return ReadFailureStatus(tiff->stream);
    tiff->nextRow += 1;
    if (HasAssociatedAlpha(layout))
        UnpremultiplyRow(layout.bits == 16 ? tiff->wide.data() : row, layout.width, layout.samples,
                         layout.bits == 16);
    if (layout.bits == 16) {
        for (size_t i = 0; i < stride; ++i) {
            uint16_t sample;
            std::memcpy(&sample, tiff->wide.data() + 2 * i, 2);
            row[i] = ReduceSampleTo8Bits(sample);
        }
    }
    return DoneStatus();
}

HostStatus ReadRowsAsStored(TiffDecoding* tiff, HostImage* image, DecodedImage* decoded) {
    size_t stride = RowBytes(*image);
    for (uint32_t y = 0; y < tiff->layout.height; ++y) {
        HostStatus read = ReadRowAsStored(tiff, image->pixels.data() + size_t(y) * stride);
        if (!StatusIsDone(read))
            return read;
    }
    decoded->reducedFromSixteenBits = tiff->layout.bits == 16 && !tiff->keepSixteenBits;
    return DoneStatus();
}

// libtiff's RGBA reader, asked for the rows in the file's own order so that the host alone
// applies the orientation.
HostStatus ReadRowsThroughRgba(TIFF* tiff, const TiffLayout& layout, HostImage* image,
                               DecodedImage* decoded, TiffStream* stream) {
    TIFFRGBAImage reader;
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 0, message)) {
        std::snprintf(stream->message, sizeof stream->message, "%s", message);
        return ReadFailureStatus(*stream);
    }
    reader.req_orientation = reader.orientation;
    std::vector<uint8_t> raster;
    if (!ResizeBytes(&raster, size_t(layout.width) * layout.height * 4)) {
        TIFFRGBAImageEnd(&reader);
        return OutOfMemoryStatus();
    }
    int read = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(raster.data()), layout.width,
                                layout.height);
    // libtiff hands every alpha it knows of back premultiplied, whichever way it was stored.
    int premultiplied = reader.alpha != 0;
    TIFFRGBAImageEnd(&reader);
    if (!read)
        return ReadFailureStatus(*stream);
    int32_t channels = image->channels;
    for (size_t p = 0; p < size_t(layout.width) * layout.height; ++p) {
        uint32_t packed;
        std::memcpy(&packed, raster.data() + p * 4, 4);
        uint8_t rgba[4] = {uint8_t(TIFFGetR(packed)), uint8_t(TIFFGetG(packed)),
                           uint8_t(TIFFGetB(packed)), uint8_t(TIFFGetA(packed))};
        if (premultiplied)
            UnpremultiplyRow(rgba, 1, 4, 0);
        uint8_t* pixel = image->pixels.data() + p * size_t(channels);
        if (channels <= 2) {
            pixel[0] = rgba[0];
            if (channels == 2)
                pixel[1] = rgba[3];
        } else {
            std::memcpy(pixel, rgba, size_t(channels));
        }
    }
    decoded->reducedFromSixteenBits = layout.bits == 16;
    if (layout.photometric == PHOTOMETRIC_SEPARATED)
        decoded->notes.push_back("CMYK converted to RGB");
    return DoneStatus();
}

// libtiff leaves out a profile or XMP tag whose value lies past the end of the file without a
// word; the file's own directory tells, and the note names it. A kind libtiff kept is not noted.
void NoteDamagedTags(TIFF* tiff, const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    if (TIFFIsBigTIFF(tiff))
        return;
    NoteDamagedTiffTags(bytes, size, decoded->metadata, &decoded->notes);
}

void ReadTiffMetadata(TIFF* tiff, const TiffLayout& layout, const uint8_t* bytes, size_t size,
                      DecodedImage* decoded) {
    ImageMetadata& metadata = decoded->metadata;
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) && count > 0) {
        const auto* start = static_cast<const uint8_t*>(data);
        metadata.blobs[kMetadataIccProfile].assign(start, start + count);
        if (layout.photometric == PHOTOMETRIC_SEPARATED) {
            metadata.blobs[kMetadataIccProfile].clear();
            decoded->notes.push_back("its CMYK ICC profile dropped (it cannot describe RGB)");
        }
    }
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &count, &data) && count > 0) {
        const auto* start = static_cast<const uint8_t*>(data);
        metadata.blobs[kMetadataXmp].assign(start, start + count);
    }
    NoteDamagedTags(tiff, bytes, size, decoded);
    tdir_t pages = TIFFNumberOfDirectories(tiff);
    if (pages > 1)
        decoded->notes.push_back("pages after the first dropped (the file has " +
                                 std::to_string(pages) + ")");
    float across = 0, down = 0;
    uint16_t unit = RESUNIT_NONE;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &across) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &down) &&
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) && across > 0 && down > 0 &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER))
        metadata.resolution =
            ImageResolution{double(across), double(down),
                            unit == RESUNIT_INCH ? kResolutionPerInch : kResolutionPerCentimetre};
    metadata.orientation = layout.orientation;
}

// A BigTIFF's directories are libtiff's to read; the EXIF in them is named, not carried.
void ReadExifOfTiff(TIFF* tiff, const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    toff_t exifOffset = 0;
    if (!TIFFIsBigTIFF(tiff))
        ReadTiffExif(bytes, size, decoded);
    else if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset))
        decoded->notes.push_back("EXIF not carried (it is not read from BigTIFF files)");
}

HostStatus OpenTiffDecoding(TiffDecoding* tiff, const uint8_t* bytes, size_t size) {
    tiff->nextRow = 0;
    HostStatus opened = OpenLayout(bytes, size, &tiff->stream, &tiff->file, &tiff->layout);
    if (!StatusIsDone(opened))
        return opened;
    return CheckLayoutIsSupported(tiff->file.tiff, tiff->layout);
}

// Layouts libtiff's RGBA reader takes come at 8 bits whatever is asked.
HostStatus LoadTiffAtDepth(const uint8_t* bytes, size_t size, int keepSixteenBits,
                           DecodedImage* decoded) {
    TiffDecoding tiff{};
    HostStatus opened = OpenTiffDecoding(&tiff, bytes, size);
    if (!StatusIsDone(opened))
        return opened;
    const TiffLayout& layout = tiff.layout;
    tiff.keepSixteenBits = keepSixteenBits && layout.bits == 16 && ReadsAsStored(layout);
    HostImage& image = decoded->image;
    image.width = int32_t(layout.width);
    image.height = int32_t(layout.height);
    image.channels = ChannelsOf(layout);
    image.sampleBytes = tiff.keepSixteenBits ? 2 : 1;
    if (!ResizeBytes(&image.pixels, RowBytes(image) * layout.height))
        return OutOfMemoryStatus();
    HostStatus read = ReadsAsStored(layout) ? ReadRowsAsStored(&tiff, &image, decoded)
                                            : ReadRowsThroughRgba(tiff.file.tiff, layout, &image,
                                                                  decoded, &tiff.stream);
    if (!StatusIsDone(read))
        return read;
    ReadTiffMetadata(tiff.file.tiff, layout, bytes, size, decoded);
    ReadExifOfTiff(tiff.file.tiff, bytes, size, decoded);
    return DoneStatus();
}

HostStatus LoadTiff(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadTiffAtDepth(bytes, size, 0, decoded);
}

HostStatus LoadTiffKeepingDepth(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadTiffAtDepth(bytes, size, 1, decoded);
}

// The metadata of a file read row by row, through a handle of its own, so that whatever it
// reads leaves the rows' handle where it is.
HostStatus ReadMetadataApart(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    TiffStream stream;
    TiffFile file{nullptr};
    TiffLayout layout;
    HostStatus read = OpenLayout(bytes, size, &stream, &file, &layout);
    if (!StatusIsDone(read))
        return read;
    ReadTiffMetadata(file.tiff, layout, bytes, size, decoded);
    ReadExifOfTiff(file.tiff, bytes, size, decoded);
    return DoneStatus();
}

// Layouts read as stored come row by row, their metadata read first; other layouts are left to
// be loaded whole.
HostStatus OpenTiffRows(TiffDecoding* tiff, const uint8_t* bytes, size_t size,
                        DecodedImage* decoded, int* loadWhole) {
    HostStatus started = OpenTiffDecoding(tiff, bytes, size);
    if (!StatusIsDone(started))
        return started;
    if (!ReadsAsStored(tiff->layout)) {
        *loadWhole = 1;
        return started;
    }
    started = ReadMetadataApart(bytes, size, decoded);
    if (!StatusIsDone(started))
        return started;
    const TiffLayout& layout = tiff->layout;
    decoded->image =
        HostImage{int32_t(layout.width), int32_t(layout.height), ChannelsOf(layout), {}};
    decoded->reducedFromSixteenBits = layout.bits == 16;
    return started;
}

HostStatus DecodeTiffRow(TiffDecoding* tiff, uint8_t* row) {
    return ReadRowAsStored(tiff, row);
}

// 1 when the EXIF going into the file states a resolution: its entries, exact as stored, are
// the file's then (libtiff would round them through a float).
int ExifStatesResolution(const ExifDirectories& exif) {
    for (const TiffEntry& entry : exif.primary)
        if (entry.tag == TIFFTAG_XRESOLUTION || entry.tag == TIFFTAG_YRESOLUTION)
            return 1;
    return 0;
}

int SetTiffFields(TIFF* tiff, const HostImage& image, const ImageMetadata& metadata,
                  const EncoderSettings& settings, int resolutionInExif) {
    int alpha = image.channels == 2 || image.channels == 4;
    int ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width)) &&
             TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height)) &&
             TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.channels)) &&
             TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * image.sampleBytes)) &&
             TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                          image.channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (ok && alpha) {
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    if (ok && settings.compression > 0) {
        ok = TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
             TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, int(settings.compression)) &&
             TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (ok && metadata.orientation >= 1 && metadata.orientation <= 8)
        ok = TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(metadata.orientation));
    const ImageResolution& resolution = metadata.resolution;
    if (ok && resolution.unit != kResolutionNone && !resolutionInExif)
        ok =
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution.x) &&
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution.y) &&
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                         resolution.unit == kResolutionPerInch ? RESUNIT_INCH : RESUNIT_CENTIMETER);
    const std::vector<uint8_t>& icc = metadata.blobs[kMetadataIccProfile];
    if (ok && !icc.empty())
        ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    const std::vector<uint8_t>& xmp = metadata.blobs[kMetadataXmp];
    if (ok && !xmp.empty())
        ok = TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
    if (ok)
        ok = TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    return ok;
}

// A TIFF being written: libtiff goes back to fill in offsets, so the file goes straight into a
// sink that can place bytes over ones it took, and is otherwise made in memory and handed to the
// sink whole at the end. EXIF directories are added to the whole file, in memory.
struct TiffEncoding {
    std::vector<uint8_t> file;
    TiffStream stream;
    TiffFile tiff;
    ExifDirectories exif; // added to the file once libtiff has written it
    int carriesExif;
    std::vector<std::string>* notes;
    std::vector<uint8_t> row; // the predictor works on the row it is given: a copy
    size_t stride;
    uint32_t nextRow;
};

HostStatus EncodeFailureStatus(const TiffStream& stream) {
    return stream.failed ? OutOfMemoryStatus()
                         : FailedStatus(std::string("cannot encode TIFF (") + stream.message + ")");
}

// `direct` is the sink to write into as the file is made, or null.
HostStatus StartTiffEncoding(TiffEncoding* tiff, std::vector<uint8_t>* file,
                             const EncodedSink* direct, const HostImage& shape,
                             const ImageMetadata& metadata, const EncoderSettings& settings,
                             std::vector<std::string>* notes) {
    file->clear();
    // The file is written in the EXIF block's byte order, so that every value keeps its bytes.
    tiff->notes = notes;
    tiff->carriesExif = ExifForTiff(metadata.blobs[kMetadataExif], &tiff->exif, notes);
    const char* mode = !tiff->carriesExif ? "w" : tiff->exif.bigEndian ? "wb" : "wl";
    tiff->stream = TiffStream{};
    tiff->stream.file = file;
    if (direct != nullptr && direct->place != nullptr) {
        tiff->stream.file = nullptr;
        tiff->stream.sink = *direct;
        tiff->stream.direct = 1;
        tiff->stream.keepsTail = tiff->carriesExif;
        tiff->stream.tailStart = SIZE_MAX;
    }
    tiff->stride = RowBytes(shape);
    tiff->nextRow = 0;
    if (!ResizeBytes(&tiff->row, tiff->stride))
        return OutOfMemoryStatus();
    tiff->tiff.tiff = OpenTiff(&tiff->stream, mode);
    if (tiff->tiff.tiff == nullptr ||
        !SetTiffFields(tiff->tiff.tiff, shape, metadata, settings,
                       tiff->carriesExif && ExifStatesResolution(tiff->exif)) ||
        tiff->stream.failed)
        return EncodeFailureStatus(tiff->stream);
    return DoneStatus();
}

HostStatus EncodeTiffRowIn(TiffEncoding* tiff, const uint8_t* row) {
    std::memcpy(tiff->row.data(), row, tiff->stride);
    if (TIFFWriteScanline(tiff->tiff.tiff, tiff->row.data(), tiff->nextRow, 0) != 1 ||
        tiff->stream.failed)
        return EncodeFailureStatus(tiff->stream);
    tiff->nextRow += 1;
    return DoneStatus();
}

// The directory written, the file closed and the EXIF directories added: what stays in the
// vector is the whole file.
// The file written straight into the sink with its EXIF directories added, as
// AddExifDirectories adds them: made from the header and the directory alone, laid where they
// lie in a block of the file's size whose other pages are never touched. 0 when they cannot be
// added (the file is then as libtiff wrote it).
int AddExifIntoSink(TiffEncoding* tiff) {
    TiffStream& stream = tiff->stream;
    size_t size = stream.size;
    std::vector<uint8_t> appended;
    uint32_t ifd0 = 0;
    int made = 0;
    if (stream.tailStart <= size && stream.tail.size() == size - stream.tailStart &&
        size >= sizeof stream.header) {
        // calloc's large blocks are fresh pages of zeros: only those written to are held.
        auto* file = static_cast<uint8_t*>(std::calloc(size, 1));
        if (file != nullptr) {
            std::memcpy(file, stream.header, sizeof stream.header);
            std::memcpy(file + stream.tailStart, stream.tail.data(), stream.tail.size());
            try {
                made = ExifDirectoriesForTiff(file, size, tiff->exif, &appended, &ifd0);
            } catch (...) {
                made = 0;
            }
            std::free(file);
        }
    }
    if (!made)
        return 0;
    uint8_t offset[4];
    PutOrderedNumber(offset, ifd0, 4, stream.header[0] == 'M');
    stream.keepsTail = 0;
    stream.position = size;
    WriteIntoSink(&stream, appended.data(), appended.size());
    stream.position = 4;
    WriteIntoSink(&stream, offset, sizeof offset);
    return 1;
}

HostStatus FinishTiffEncodingIn(TiffEncoding* tiff) {
    tiff->stream.tailStart = tiff->stream.size;
    int written = TIFFWriteDirectory(tiff->tiff.tiff) == 1;
    TIFFClose(tiff->tiff.tiff);
    tiff->tiff.tiff = nullptr;
    if (!written || tiff->stream.failed)
        return EncodeFailureStatus(tiff->stream);
    int added = !tiff->carriesExif ||
                (tiff->stream.direct ? AddExifIntoSink(tiff)
                                     : AddExifDirectories(tiff->stream.file, tiff->exif));
    if (!added)
        tiff->notes->push_back("EXIF dropped (the TIFF file cannot hold more)");
    if (tiff->stream.failed)
        return EncodeFailureStatus(tiff->stream);
    return DoneStatus();
}

HostStatus SaveTiff(const HostImage& image, const ImageMetadata& metadata,
                    const EncoderSettings& settings, std::vector<uint8_t>* file,
                    std::vector<std::string>* notes) {
    TiffEncoding tiff{};
    HostStatus saved = StartTiffEncoding(&tiff, file, nullptr, image, metadata, settings, notes);
    for (int32_t y = 0; StatusIsDone(saved) && y < image.height; ++y)
        saved = EncodeTiffRowIn(&tiff, image.pixels.data() + size_t(y) * tiff.stride);
    if (StatusIsDone(saved))
        saved = FinishTiffEncodingIn(&tiff);
    if (!StatusIsDone(saved)) {
        if (tiff.tiff.tiff != nullptr) {
            TIFFClose(tiff.tiff.tiff);
            tiff.tiff.tiff = nullptr;
        }
        file->clear();
    }
    return saved;
}

// The row interface's form: its own file in memory, then the sink.
struct TiffRowEncoding {
    TiffEncoding tiff;
    EncodedSink sink;
};

HostStatus StartTiffRowEncoding(TiffRowEncoding* rows, const HostImage& shape,
                                const ImageMetadata& metadata, const EncoderSettings& settings,
                                EncodedSink sink, std::vector<std::string>* notes) {
    rows->sink = sink;
    return StartTiffEncoding(&rows->tiff, &rows->tiff.file, &rows->sink, shape, metadata, settings,
                             notes);
}

HostStatus EncodeTiffRow(TiffRowEncoding* rows, const uint8_t* row) {
    return EncodeTiffRowIn(&rows->tiff, row);
}

HostStatus FinishTiffRowEncoding(TiffRowEncoding* rows) {
    HostStatus finished = FinishTiffEncodingIn(&rows->tiff);
    if (!StatusIsDone(finished) || rows->tiff.stream.direct)
        return finished;
    const std::vector<uint8_t>& file = rows->tiff.file;
    if (!rows->sink.take(rows->sink.target, file.data(), file.size()))
        return OutOfMemoryStatus();
    return finished;
}

const ImageRowCodec g_tiffRows =
    RowCodecOf<RowDecoderOf<TiffDecoding, OpenTiffRows, DecodeTiffRow, FinishNothing<TiffDecoding>,
                            CloseNothing<TiffDecoding>>,
               RowEncoderOf<TiffRowEncoding, StartTiffRowEncoding, EncodeTiffRow,
                            FinishTiffRowEncoding, CloseNothing<TiffRowEncoding>>>();
} // namespace

const ImageCodec g_tiffCodec = {kImageFormatTiff,
                                IsAnyTiffSignature,
                                ReadTiffHeader,
                                LoadTiff,
                                SaveTiff,
                                (1u << kMetadataIccProfile) | (1u << kMetadataExif) |
                                    (1u << kMetadataXmp),
                                1,
                                &g_tiffRows,
                                LoadTiffKeepingDepth};

// JPEG files through libjpeg-turbo: baseline and progressive, grey, colour and CMYK read (CMYK
// converted to RGB with a note); grey and colour written. EXIF and XMP travel in APP1 segments,
// the ICC profile in APP2 "ICC_PROFILE" chunks, byte for byte.
#include "codecs/JpegCodec.h"

#include "bytes/FormatSignatures.h"
#include "codecs/CodecSupport.h"
#include "codecs/ImageFile.h"
#include "metadata/ImageResolution.h"
#include "metadata/JpegMetadata.h"
#include "system/HostMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace {
// libjpeg reports through these: an error jumps back to the call that started the work, and
// a warning about damaged data is kept, so that a damaged file is not passed off as whole.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    int warning;          // the first warning's code, 0 when none
    int tooLarge;         // a limit of the host's own stopped the decoder
    uint64_t memoryLimit; // the limit the decoder's buffers came under, for the reason
    char message[JMSG_LENGTH_MAX];
};

void LeaveOnError(j_common_ptr codec) {
    auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
    (*codec->err->format_message)(codec, errors->message);
    std::longjmp(errors->escape, 1);
}

void KeepWarning(j_common_ptr codec, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
    // Level -1 is a warning; higher levels are trace messages.
    if (level >= 0 || errors->warning != 0)
        return;
    // Stray bytes between segments are common in camera files and harm nothing.
    if (codec->err->msg_code == JWRN_EXTRANEOUS_DATA)
        return;
    errors->warning = codec->err->msg_code;
    (*codec->err->format_message)(codec, errors->message);
}

void StartErrors(JpegErrors* errors) {
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnError;
    errors->manager.emit_message = KeepWarning;
    errors->warning = 0;
    errors->tooLarge = 0;
    errors->memoryLimit = 0;
    errors->message[0] = '\0';
}

// An error ended the header or the pixels: a file that ran out first is called truncated.
std::string DamageReason(const JpegErrors& errors) {
    if (errors.warning == JWRN_JPEG_EOF)
        return "truncated JPEG image";
    return std::string("corrupt JPEG image (") + errors.message + ")";
}

int32_t ChannelsOf(const jpeg_decompress_struct& codec) {
    return codec.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
}

int IsCmyk(const jpeg_decompress_struct& codec) {
    return codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
}

// The header inside the error frame; the caller owns the codec.
int ReadJpegHeaderIn(jpeg_decompress_struct* codec, JpegErrors* errors, const uint8_t* bytes,
                     size_t size, int keepMarkers) {
    if (setjmp(errors->escape) != 0)
        return 0;
    jpeg_create_decompress(codec);
    jpeg_mem_src(codec, bytes, static_cast<unsigned long>(size));
    if (keepMarkers) {
        jpeg_save_markers(codec, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(codec, JPEG_APP0 + 2, 0xFFFF);
        // IPTC listed with a byte of its data, for the note that names it; comments whole.
        jpeg_save_markers(codec, JPEG_APP0 + 13, 1);
        jpeg_save_markers(codec, JPEG_COM, 0xFFFF);
    }
    jpeg_read_header(codec, TRUE);
    return 1;
}

// The APP1 and APP2 segments the decoder kept, in file order.
std::vector<JpegSegment> SavedSegments(const jpeg_decompress_struct& codec) {
    std::vector<JpegSegment> segments;
    for (jpeg_saved_marker_ptr marker = codec.marker_list; marker; marker = marker->next)
        segments.push_back(JpegSegment{uint8_t(marker->marker), marker->data, marker->data_length});
    return segments;
}

HostStatus ReadJpegHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    jpeg_decompress_struct codec;
    JpegErrors errors;
    StartErrors(&errors);
    codec.err = &errors.manager;
    HostStatus read = DoneStatus();
    if (ReadJpegHeaderIn(&codec, &errors, bytes, size, 1))
        *header = ImageHeader{int32_t(codec.image_width), int32_t(codec.image_height),
                              ChannelsOf(codec), 8, JpegSegmentsOrientation(SavedSegments(codec))};
    else
        read = FailedStatus(DamageReason(errors));
    jpeg_destroy_decompress(&codec);
    return read;
}

// The most scans a file may have: more is a decompression bomb.
constexpr int kMostScans = 1000;

void LimitScans(j_common_ptr codec) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(codec);
    if (decoder->input_scan_number > kMostScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(codec->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMostScans);
        errors->tooLarge = 1;
        std::longjmp(errors->escape, 1);
    }
}

// An error while decoding: the decoder's own limits make the image too large, anything else
// is damage.
std::string LoadErrorReason(const JpegErrors& errors) {
    if (errors.tooLarge)
        return std::string("JPEG image refused (") + errors.message +
               ": a decompression bomb, or corrupt)";
    if (errors.manager.msg_code == JERR_NO_BACKING_STORE)
        return "JPEG image needs more memory to decode than the memory limit of " +
               std::to_string(errors.memoryLimit) +
               " bytes leaves beside its pixels (--max-memory)";
    if (errors.warning == JWRN_JPEG_EOF)
        return "truncated JPEG image";
    return std::string("corrupt JPEG image (") + errors.message + ")";
}

// Adobe's CMYK JPEGs store the inks inverted (0 = full ink); others store them plainly. The
// red of an ink pair is the product of what the cyan and the black let through.
uint8_t ChannelFromInks(uint8_t ink, uint8_t black, int inverted) {
    uint32_t through = inverted ? ink : 255u - ink;
    uint32_t blackThrough = inverted ? black : 255u - black;
    return uint8_t((through * blackThrough + 127) / 255);
}

void ConvertCmykRow(const uint8_t* cmyk, int32_t width, int inverted, uint8_t* rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* inks = cmyk + size_t(x) * 4;
        for (int k = 0; k < 3; ++k)
            rgb[size_t(x) * 3 + size_t(k)] = ChannelFromInks(inks[k], inks[3], inverted);
    }
}

// A JPEG being read: libjpeg's decoder, its error frame and its progress monitor (which the
// decoder writes its counts into, so each decoding has its own: files decode side by side).
struct JpegDecoding {
    jpeg_decompress_struct codec;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    int cmyk;
    int32_t channels;
    std::vector<uint8_t> cmykRow; // one row of inks, for CMYK files
};

// What the decoder's own buffers (a progressive file's coefficients among them) may take: the
// memory limit less the image the host will hold, within what libjpeg can count.
long DecoderMemoryBudget(const jpeg_decompress_struct& codec, int32_t channels, uint64_t limit) {
    uint64_t pixels = uint64_t(codec.image_width) * codec.image_height * uint64_t(channels);
    uint64_t budget = limit > pixels ? limit - pixels : 0;
    uint64_t largest = uint64_t(std::numeric_limits<long>::max());
    return long(budget < largest ? budget : largest);
}

// Starts the decoder inside the error frame: the metadata, then the first scans.
HostStatus StartJpegPixels(JpegDecoding* jpeg, uint64_t memoryLimit) {
    jpeg_decompress_struct* codec = &jpeg->codec;
    if (setjmp(jpeg->errors.escape) != 0)
        return FailedStatus(LoadErrorReason(jpeg->errors));
    jpeg->cmyk = IsCmyk(*codec);
    codec->out_color_space = jpeg->cmyk                ? JCS_CMYK
                             : ChannelsOf(*codec) == 1 ? JCS_GRAYSCALE
                                                       : JCS_RGB;
    // A progressive file is read whole here, into coefficient buffers of the decoder's own: their
    // size and the number of scans are bounded before the image's own buffer is sought.
    jpeg->errors.memoryLimit = memoryLimit;
    codec->mem->max_memory_to_use =
        DecoderMemoryBudget(*codec, jpeg->cmyk ? 3 : ChannelsOf(*codec), memoryLimit);
    jpeg->progress = jpeg_progress_mgr{LimitScans, 0, 0, 0, 0};
    codec->progress = &jpeg->progress;
    jpeg_start_decompress(codec);
    jpeg->channels = jpeg->cmyk ? 3 : ChannelsOf(*codec);
    if (jpeg->cmyk && !ResizeBytes(&jpeg->cmykRow, size_t(codec->image_width) * 4))
        return OutOfMemoryStatus();
    return DoneStatus();
}

// The header, the metadata and the decoder started, with the notes load gives. Every JPEG is
// read row by row, so none is left to be loaded whole.
HostStatus OpenJpegDecoding(JpegDecoding* jpeg, const uint8_t* bytes, size_t size,
                            DecodedImage* decoded, int* /*loadWhole*/) {
    StartErrors(&jpeg->errors);
    jpeg->codec.err = &jpeg->errors.manager;
    if (!ReadJpegHeaderIn(&jpeg->codec, &jpeg->errors, bytes, size, 1))
        return FailedStatus(DamageReason(jpeg->errors));
    ReadJpegMetadataSegments(SavedSegments(jpeg->codec), decoded);
    const jpeg_decompress_struct& codec = jpeg->codec;
    if (codec.saw_JFIF_marker && (codec.density_unit == 1 || codec.density_unit == 2) &&
        codec.X_density > 0 && codec.Y_density > 0)
        decoded->metadata.resolution = ImageResolution{
            double(codec.X_density), double(codec.Y_density),
            codec.density_unit == 1 ? kResolutionPerInch : kResolutionPerCentimetre};
    HostStatus started = StartJpegPixels(jpeg, decoded->memoryLimit != 0 ? decoded->memoryLimit
                                                                         : kDefaultMemoryLimit);
    if (!StatusIsDone(started))
        return started;
    if (jpeg->cmyk) {
        decoded->notes.push_back("CMYK converted to RGB");
        // A CMYK profile describes the inks, not the RGB values made from them.
        if (!decoded->metadata.blobs[kMetadataIccProfile].empty()) {
            decoded->metadata.blobs[kMetadataIccProfile].clear();
            decoded->notes.push_back("its CMYK ICC profile dropped (it cannot describe RGB)");
        }
    }
    decoded->image = HostImage{
        int32_t(jpeg->codec.image_width), int32_t(jpeg->codec.image_height), jpeg->channels, {}};
    return DoneStatus();
}

// The next row inside the error frame (CMYK through the ink row); damage fails it.
HostStatus DecodeJpegRow(JpegDecoding* jpeg, uint8_t* row) {
    if (setjmp(jpeg->errors.escape) != 0)
        return FailedStatus(LoadErrorReason(jpeg->errors));
    JSAMPROW target = jpeg->cmyk ? jpeg->cmykRow.data() : row;
    jpeg_read_scanlines(&jpeg->codec, &target, 1);
    if (jpeg->cmyk)
        ConvertCmykRow(jpeg->cmykRow.data(), int32_t(jpeg->codec.image_width),
                       jpeg->codec.saw_Adobe_marker, row);
    if (jpeg->errors.warning != 0)
        return FailedStatus(DamageReason(jpeg->errors));
    return DoneStatus();
}

// The end of the file, after the last row.
HostStatus FinishJpegPixels(JpegDecoding* jpeg) {
    if (setjmp(jpeg->errors.escape) != 0)
        return FailedStatus(LoadErrorReason(jpeg->errors));
    jpeg_finish_decompress(&jpeg->codec);
    if (jpeg->errors.warning != 0)
        return FailedStatus(DamageReason(jpeg->errors));
    return DoneStatus();
}

void CloseJpegDecoding(JpegDecoding* jpeg) {
    jpeg_destroy_decompress(&jpeg->codec);
}

// Writes the metadata segments, made before the encoder started.
void WriteJpegMetadata(j_compress_ptr codec, const std::vector<JpegSegmentBytes>& segments) {
    for (const JpegSegmentBytes& segment : segments)
        jpeg_write_marker(codec, segment.marker, segment.payload.data(),
                          unsigned(segment.payload.size()));
}

// A JPEG being written: libjpeg's encoder, its error frame, and the block it fills, handed to
// the sink each time it is full.
struct JpegEncoding {
    jpeg_compress_struct codec;
    JpegErrors errors;
    jpeg_destination_mgr destination;
    EncodedSink sink;
    int sinkFailed;
    int created;
    int32_t channels;
    std::vector<uint8_t> row; // a row without its alpha
    JOCTET block[65536];
};

JpegEncoding* EncodingOf(j_compress_ptr codec) {
    return static_cast<JpegEncoding*>(codec->client_data);
}

void StartDestination(j_compress_ptr codec) {
    JpegEncoding* jpeg = EncodingOf(codec);
    jpeg->destination.next_output_byte = jpeg->block;
    jpeg->destination.free_in_buffer = sizeof jpeg->block;
}

void HandToSink(j_compress_ptr codec, size_t used) {
    JpegEncoding* jpeg = EncodingOf(codec);
    if (!jpeg->sink.take(jpeg->sink.target, jpeg->block, used)) {
        jpeg->sinkFailed = 1;
        ERREXIT(codec, JERR_OUT_OF_MEMORY);
    }
}

boolean EmptyDestination(j_compress_ptr codec) {
    HandToSink(codec, sizeof EncodingOf(codec)->block);
    StartDestination(codec);
    return TRUE;
}

void FinishDestination(j_compress_ptr codec) {
    JpegEncoding* jpeg = EncodingOf(codec);
    HandToSink(codec, sizeof jpeg->block - jpeg->destination.free_in_buffer);
}

HostStatus EncodeFailureStatus(const JpegEncoding& jpeg) {
    return jpeg.sinkFailed
               ? OutOfMemoryStatus()
               : FailedStatus(std::string("cannot encode JPEG (") + jpeg.errors.message + ")");
}

// The encoder set up and started inside the error frame, and the metadata segments written.
HostStatus StartJpegEncoding(JpegEncoding* jpeg, const HostImage& shape,
                             const ImageMetadata& metadata, const EncoderSettings& settings,
                             EncodedSink sink, std::vector<std::string>* notes) {
    jpeg_compress_struct* codec = &jpeg->codec;
    StartErrors(&jpeg->errors);
    codec->err = &jpeg->errors.manager;
    jpeg->sink = sink;
    jpeg->sinkFailed = 0;
    jpeg->created = 0;
    jpeg->channels = shape.channels;
    std::vector<JpegSegmentBytes> segments;
    if (!ResizeBytes(&jpeg->row, size_t(shape.width) * 3) ||
        !MakeJpegMetadataSegments(metadata, &segments, notes))
        return OutOfMemoryStatus();
    if (setjmp(jpeg->errors.escape) != 0)
        return EncodeFailureStatus(*jpeg);
    jpeg_create_compress(codec);
    jpeg->created = 1;
    codec->client_data = jpeg;
    codec->image_width = JDIMENSION(shape.width);
    codec->image_height = JDIMENSION(shape.height);
    int grey = shape.channels <= 2;
    codec->input_components = grey ? 1 : 3;
    codec->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(codec);
    jpeg_set_quality(codec, settings.quality, TRUE);
    uint8_t unit;
    uint16_t across, down;
    if (JfifDensity(metadata.resolution, &unit, &across, &down)) {
        codec->density_unit = unit;
        codec->X_density = across;
        codec->Y_density = down;
    }
    jpeg->destination.init_destination = StartDestination;
    jpeg->destination.empty_output_buffer = EmptyDestination;
    jpeg->destination.term_destination = FinishDestination;
    codec->dest = &jpeg->destination;
    jpeg_start_compress(codec, TRUE);
    WriteJpegMetadata(codec, segments);
    return DoneStatus();
}

// The next row inside the error frame. Alpha is left out; every other row goes to the encoder
// as it is.
HostStatus EncodeJpegRow(JpegEncoding* jpeg, const uint8_t* row) {
    if (setjmp(jpeg->errors.escape) != 0)
        return EncodeFailureStatus(*jpeg);
    JSAMPROW target = const_cast<JSAMPROW>(row);
    if (jpeg->channels == 2 || jpeg->channels == 4) {
        size_t kept = size_t(jpeg->channels) - 1;
        for (JDIMENSION x = 0; x < jpeg->codec.image_width; ++x)
            std::memcpy(jpeg->row.data() + size_t(x) * kept,
                        row + size_t(x) * size_t(jpeg->channels), kept);
        target = jpeg->row.data();
    }
    jpeg_write_scanlines(&jpeg->codec, &target, 1);
    return DoneStatus();
}

HostStatus FinishJpegEncoding(JpegEncoding* jpeg) {
    if (setjmp(jpeg->errors.escape) != 0)
        return EncodeFailureStatus(*jpeg);
    jpeg_finish_compress(&jpeg->codec);
    return DoneStatus();
}

void CloseJpegEncoding(JpegEncoding* jpeg) {
    if (jpeg->created)
        jpeg_destroy_compress(&jpeg->codec);
}

const ImageRowCodec g_jpegRows =
    RowCodecOf<RowDecoderOf<JpegDecoding, OpenJpegDecoding, DecodeJpegRow, FinishJpegPixels,
                            CloseJpegDecoding>,
               RowEncoderOf<JpegEncoding, StartJpegEncoding, EncodeJpegRow, FinishJpegEncoding,
                            CloseJpegEncoding>>();

HostStatus LoadJpeg(const uint8_t* bytes, size_t size, DecodedImage* decoded) {
    return LoadThroughRows(g_jpegRows, bytes, size, decoded);
}

HostStatus SaveJpeg(const HostImage& image, const ImageMetadata& metadata,
                    const EncoderSettings& settings, std::vector<uint8_t>* file,
                    std::vector<std::string>* notes) {
    return SaveThroughRows(g_jpegRows, image, metadata, settings, file, notes);
}
} // namespace

const ImageCodec g_jpegCodec = {kImageFormatJpeg,
                                IsJpegSignature,
                                ReadJpegHeader,
                                LoadJpeg,
                                SaveJpeg,
                                (1u << kMetadataIccProfile) | (1u << kMetadataExif) |
                                    (1u << kMetadataXmp),
                                1,
                                &g_jpegRows};
